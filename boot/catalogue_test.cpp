/*
 * Checks that the paths named by the catalogues and the authored template files agree. The fixture
 * builds a runtime on a fake clock, defines the tags and layers, and points resources at the
 * source tree's data. One test flattens the loaded catalogues into rows and instantiates each
 * path; the next writes small model files to a temporary folder and matches the error that each
 * mismatch or faulty file raises. The last test uses no fixture and reads houses and racks as
 * plain data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "boot/catalogue_templates.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/resources/resources.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/cups/rack.h"
#include "game/data/game_assets.h"
#include "game/data/scene_names.h"
#include "game/themes/model_templates.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

class CatalogueTemplatesTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Members initialise in declaration order, so the clock has to stay declared above the runtime
  // that is given it.
  Runtime rt{RuntimeOptions{clock}};
  // Lives as long as the test, so errors logged during SetUp count towards the total checked at
  // the end of the walk.
  LogCapture log;

  void SetUp() override {
    Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
    for (const char* tag : {Core::Tags::Ball, Core::Tags::Cup, Core::Tags::Table, Core::Tags::Environment,
                            Core::Tags::LaunchPoint, Core::Tags::DizzyEffect})
      rt.Tags().DefineTag(tag);
    rt.Tags().DefineLayer(8, Core::Layers::Table);
    rt.Tags().DefineLayer(9, Core::Layers::Wall);
    Ball::DefineLayer(rt);
  }
  // The asset directory is set through a static call and outlives the fixture. Without this reset
  // the next test in the process would inherit this one's folder. It also runs when an ASSERT has
  // left the test body early.
  void TearDown() override { Resources::SetAssetDirectory(""); }
};

// What an entry's object must be, beyond existing.
enum class Expect {
  Object,     // anything (the board, which the themes paint)
  RootMesh,   // a mesh filter with a mesh on its root (cup designs, board meshes)
  CupsBelow,  // children that carry cups (racks of levels and formations)
  Looks,      // painted parts below the root (characters, environments)
};

// One path to try. The catalogue name feeds the left-out check and picks out store rows, the entry
// name serves failure messages, and expect selects the branch of the switch.
struct Entry {
  std::string catalogue;
  std::string entry;
  std::string path;
  Expect expect;
};

// Flattens the catalogues into rows in a fixed order and keeps duplicates, so a path named twice
// is instantiated twice. Levels, Formations, Store, EnemyVisuals and Themes must be non-null,
// because each is dereferenced here.
std::vector<Entry> EveryCataloguePath(const Core::Data::GameAssets& a) {
  std::vector<Entry> rows;
  for (const auto& level : a.Levels->Levels)
    rows.push_back({"LevelContainer", "Levels Id " + std::to_string(level->Id), level->TemplateDir, Expect::CupsBelow});
  for (const auto& f : a.Formations->Formations) {
    // A formation holds a level id, not a path. An id that matches no level becomes an empty path,
    // which the walk reports as a failure with the formation's label instead of dereferencing
    // null.
    auto level = a.Levels->FindLevel(f->LevelId);
    rows.push_back({"FormationContainer", "Formations LevelId " + std::to_string(f->LevelId),
                    level ? level->TemplateDir : std::string(), Expect::CupsBelow});
  }
  for (const auto& cup : a.Store->Cups)
    rows.push_back({"StoreContainer", "Cups Id " + std::to_string(cup->Id), cup->MeshDir, Expect::RootMesh});
  for (const auto& skin : a.Store->Skins)
    rows.push_back({"StoreContainer", "Skins Id " + std::to_string(skin->Id), skin->TemplateDir, Expect::Looks});
  const auto& enemies = a.EnemyVisuals->EnemyDirs();
  for (size_t i = 0; i < enemies.size(); ++i)
    rows.push_back({"EnemyVisualContainer", "EnemyDirs[" + std::to_string(i) + "]", enemies[i], Expect::Looks});
  const auto& t = *a.Themes;
  rows.push_back({"ThemeContainer", "BoardTemplateDir", t.BoardTemplateDir, Expect::Object});
  for (size_t i = 0; i < t.BoardMeshDirs.size(); ++i)
    rows.push_back(
        {"ThemeContainer", "BoardMeshDirs[" + std::to_string(i) + "]", t.BoardMeshDirs[i], Expect::RootMesh});
  for (size_t i = 0; i < t.EnvironmentDirs.size(); ++i)
    rows.push_back(
        {"ThemeContainer", "EnvironmentDirs[" + std::to_string(i) + "]", t.EnvironmentDirs[i], Expect::Looks});
  for (const auto& e : t.Environments)
    rows.push_back({"ThemeContainer", "Environments Id " + std::to_string(e.Id), e.Template.Path(), Expect::Looks});
  return rows;
}

TEST_F(CatalogueTemplatesTest, EveryObjectPathOfEveryCatalogueInstantiates) {
  auto assets = Core::Data::GameAssets::Load();
  // Has to run before the walk, which looks templates up by path. If it throws, gtest fails the
  // test here and no row is tried.
  Core::Boot::RegisterCatalogueTemplates(rt.Templates(), assets);
  std::vector<Entry> rows = EveryCataloguePath(assets);
  // Written out by hand, so a catalogue that loads with no entries, or that EveryCataloguePath
  // stops visiting, shows up as a difference from the walked set.
  std::set<std::string> expectedCatalogues = {"LevelContainer", "FormationContainer", "StoreContainer",
                                              "EnemyVisualContainer", "ThemeContainer"};
  std::set<std::string> walked;
  std::set<std::string> cupMeshNames;
  size_t storeCups = 0;

  for (const Entry& row : rows) {
    // Recorded before the path is looked at, so a catalogue with an empty path still counts as
    // walked and fails for the path alone.
    walked.insert(row.catalogue);
    std::string where = row.catalogue + " / " + row.entry + " / \"" + row.path + "\"";
    if (row.path.empty()) {
      ADD_FAILURE() << where << ": names no object";
      continue;
    }
    Core::Data::ObjectTemplate objectTemplate(row.path);
    EXPECT_TRUE(objectTemplate.IsRegistered()) << where;
    GameObject* made = objectTemplate.Instantiate();
    if (!made) {
      ADD_FAILURE() << where << ": gives no object";
      continue;
    }
    switch (row.expect) {
      case Expect::Object: break;
      case Expect::RootMesh: {
        auto* filter = made->GetComponent<MeshFilter>();
        // Fatal because the next lines dereference the filter. A failure here ends the test, so
        // the rows after it go unchecked.
        ASSERT_NE(filter, nullptr) << where << ": no mesh filter on the root";
        ASSERT_NE(filter->sharedMesh(), nullptr) << where;
        EXPECT_FALSE(filter->sharedMesh()->name().empty()) << where << ": the mesh is unnamed";
        // Compares the mesh object itself, not its contents: the instance has to share the
        // template's mesh. The census tests also recognise a dressed cup by comparing mesh
        // pointers.
        EXPECT_EQ(objectTemplate.GetRootMesh(), filter->sharedMesh()) << where << ": one shared mesh per template";
        // Board meshes reach this branch too, but from ThemeContainer, and skins take the Looks
        // branch, so the store rows counted here are the cup designs.
        if (row.catalogue == "StoreContainer") {
          ++storeCups;
          cupMeshNames.insert(filter->sharedMesh()->name());
          ASSERT_NE(made->GetComponent<MeshRenderer>(), nullptr) << where;
          EXPECT_NE(made->GetComponent<MeshRenderer>()->sharedMaterial(), nullptr) << where;
        }
        break;
      }
      case Expect::CupsBelow:
        // Passing true includes hidden children, so a rack whose cups start inactive still passes.
        EXPECT_FALSE(made->GetComponentsInChildren<Cup>(true).empty()) << where << ": no cups below the rack";
        break;
      case Expect::Looks: {
        auto renderers = made->GetComponentsInChildren<MeshRenderer>(true);
        EXPECT_FALSE(renderers.empty()) << where << ": nothing to see";
        for (auto* r : renderers) {
          EXPECT_NE(r->sharedMaterial(), nullptr) << where << ": unpainted part " << r->gameObject()->name();
          auto* filter = r->gameObject()->GetComponent<MeshFilter>();
          EXPECT_TRUE(filter && filter->sharedMesh()) << where << ": part without a mesh " << r->gameObject()->name();
        }
        break;
      }
    }
    // No frame runs in this test, so the object is destroyed on the spot and the rows do not pile
    // up in the scene.
    DestroyImmediate(made);
  }
  EXPECT_EQ(walked, expectedCatalogues) << "a catalogue was left out of the walk";
  // The set drops repeated names: three designs with two sharing a mesh name give 2 against 3 and
  // fail.
  EXPECT_EQ(cupMeshNames.size(), storeCups) << "every cup design has a mesh of its own";
  EXPECT_EQ(log.Count(LogLevel::Error), 0u)
      << (log.Lines(LogLevel::Error).empty() ? "" : log.Lines(LogLevel::Error)[0]);
}

TEST_F(CatalogueTemplatesTest, AModelFileThatLacksACataloguePathOrBreaksARuleIsReportedWithTheFile) {
  Engine::Testing::TemporaryFolder folder("cupduel-models");
  const std::filesystem::path& dir = folder.Path();
  // A bare member without outer braces, spliced into the documents below.
  const std::string figure =
      R"("Figure": [{"Name": "Torso", "Primitive": "Capsule", "Paint": "Body", "Position": [0, 1, 0], "Scale": [1, 1, 1]}])";
  const std::string character = R"({"Path": "Characters/A", "BodyColor": [1, 0, 0, 1], "AccentColor": [0, 1, 0, 1],
                                    "SkinColor": [0, 0, 1, 1], "Extras": []})";
  const std::string cup = R"({"Path": "Cups/A", "Mesh": "Cup_A", "Primitive": "Cylinder", "Color": [1, 1, 1, 1]})";
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before anything reads it.
  std::ofstream(dir / "Models.json") << "{\"Cups\": [" << cup << "], " << figure << ", \"Characters\": [" << character
                                     << "]}";
  std::ofstream(dir / "RepeatedPath.json")
      << "{\"Cups\": [" << cup << ", " << cup << "], " << figure << ", \"Characters\": [" << character << "]}";
  // Cups and Characters are empty here and in the catalogue passed with it, which leaves the
  // unknown paint as the one thing to report. FlatPart does the same with a zero in the Y scale.
  std::ofstream(dir / "BadPaint.json")
      << R"({"Cups": [], "Figure": [{"Name": "Torso", "Primitive": "Capsule", "Paint": "Gold", "Position": [0, 1, 0], "Scale": [1, 1, 1]}], "Characters": []})";
  std::ofstream(dir / "FlatPart.json")
      << R"({"Cups": [], "Figure": [{"Name": "Torso", "Primitive": "Capsule", "Paint": "Body", "Position": [0, 1, 0], "Scale": [1, 0, 1]}], "Characters": []})";
  Resources::SetAssetDirectory(dir.string());

  // Builds a store with one cup and one skin, so a case can make either path the one that the file
  // lacks.
  auto storeWith = [](std::string cupPath, std::string skinPath) {
    Core::Data::StoreContainer store;
    auto c = std::make_shared<Core::Data::CupData>();
    c->Id = 1;
    c->MeshDir = std::move(cupPath);
    store.Cups.push_back(c);
    auto s = std::make_shared<Core::Data::SkinData>();
    s->Id = 1;
    s->TemplateDir = std::move(skinPath);
    store.Skins.push_back(s);
    return store;
  };
  struct Case {
    const char* file;
    Core::Data::StoreContainer store;
    Core::Data::EnemyVisualContainer opponents;
    const char* message;
  };
  // The first three cases pair a sound file with a catalogue naming a path it lacks. In the third,
  // Characters/A is present and Characters/C is not, so the message has to name C. The last three
  // pair a faulty file with a catalogue that it satisfies.
  const Case cases[] = {
      {"Models", storeWith("Cups/B", "Characters/A"), Core::Data::EnemyVisualContainer({"Characters/A"}),
       "Models.json: member 'Cups' has no template for the catalogue path \"Cups/B\""},
      {"Models", storeWith("Cups/A", "Characters/Skins/B"), Core::Data::EnemyVisualContainer({"Characters/A"}),
       "Models.json: member 'Characters' has no template for the catalogue path \"Characters/Skins/B\""},
      {"Models", storeWith("Cups/A", "Characters/A"),
       Core::Data::EnemyVisualContainer({"Characters/A", "Characters/C"}),
       "Models.json: member 'Characters' has no template for the catalogue path \"Characters/C\""},
      {"RepeatedPath", storeWith("Cups/A", "Characters/A"), Core::Data::EnemyVisualContainer({"Characters/A"}),
       "repeats the path \"Cups/A\""},
      {"BadPaint", Core::Data::StoreContainer(), Core::Data::EnemyVisualContainer(),
       "BadPaint.json: member 'Figure[0].Paint' must be Body, Accent or Skin"},
      {"FlatPart", Core::Data::StoreContainer(), Core::Data::EnemyVisualContainer(),
       "FlatPart.json: member 'Figure[0].Scale' must be greater than 0"},
  };
  for (const Case& tc : cases) {
    try {
      Core::Themes::RegisterModelTemplates(rt.Templates(), tc.store, tc.opponents, tc.file);
      // Reached when nothing was thrown. An exception of another type passes the catch below and
      // fails the test through gtest.
      ADD_FAILURE() << "accepted: " << tc.message;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what();
    }
  }
  // The cases share one registry, and Models.json does contain both paths. Registering entries
  // while still checking the rest would have left one of them behind by now.
  EXPECT_FALSE(rt.Templates().Has("Cups/A")) << "nothing is registered from a faulty file";
  EXPECT_FALSE(rt.Templates().Has("Characters/A"));

  // The same file with a matching catalogue registers both, each character painted in its colours.
  Core::Themes::RegisterModelTemplates(rt.Templates(), storeWith("Cups/A", "Characters/A"),
                                       Core::Data::EnemyVisualContainer({"Characters/A"}), "Models");
  GameObject* a = Instantiate("Characters/A");
  ASSERT_NE(a, nullptr);
  auto* torso = a->transform()->Find("Torso");
  ASSERT_NE(torso, nullptr);
  auto material = torso->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial();
  ASSERT_NE(material, nullptr);
  // The torso's paint is Body and the character's BodyColor is [1, 0, 0, 1]. Green would mean the
  // accent was used, blue the skin.
  EXPECT_EQ(material->color(), (Color{1, 0, 0, 1})) << "the torso wears the body colour";
  DestroyImmediate(a);
}

}  // namespace

namespace {

// Past the first ten houses the houses stop repeating and their racks bring the linked cups.
TEST(AuthoredHouses, LaterHousesAreNewAndTheirRacksUseLinkedCups) {
  auto assets = Core::Data::GameAssets::Load();
  const auto& houses = assets.Levels->Houses;
  // Also guards the code below: it makes houses[9] a valid index and gives the loop at least one
  // house to check.
  ASSERT_GT(houses.size(), 10u) << "houses after index 9 are authored";
  for (size_t h = 10; h < houses.size(); ++h) {
    SCOPED_TRACE("house " + std::to_string(h));
    // Summed over the house's racks, so one linked cup in one of them is enough.
    int linked = 0;
    for (int id : houses[h]->Levels) {
      ASSERT_NE(assets.Levels->FindLevel(id), nullptr);
      // The loop binds to the member Cups, which keeps a rack returned by value alive until the
      // loop ends. An accessor returning a reference would not do so before C++23.
      for (const auto& cup : Core::Cups::LoadRack(Core::Cups::RackDataPath(id)).Cups)
        if (cup.Kind == Core::Cups::CupKind::Linked) ++linked;
    }
    EXPECT_GT(linked, 0);
    // Compared with house 9 and not with the house before. If house 9 needs 5 wins, later houses
    // needing 7 and then 6 both pass.
    EXPECT_GE(houses[h]->TotalWinCount, houses[9]->TotalWinCount) << "no easier than the last repeated house";
  }
}

}  // namespace

/*
 * Tests how a house number picks the board, theme and environment, how environments are batched,
 * and how templates are read from JSON. The fixture holds the settings, catalogues and materials
 * as shared objects; a test fills them, calls Build to wire them into a new container, and then
 * fires house signals through it. Results are read from the board's filters, the shared materials,
 * the scene's roots and the list of announced environments. The batching test on Combine and the
 * template tests work without that container.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/di/di_container.h"
#include "engine/input/touch_input.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/resources/resources.h"
#include "game/data/material_container.h"
#include "game/data/theme_container.h"
#include "game/signals/signals.h"
#include "game/themes/static_batching.h"
#include "game/themes/static_batching_controller.h"
#include "game/themes/theme_controller.h"
#include "game/themes/theme_templates.h"

using namespace Engine;
using namespace Signals::Level;
using namespace Signals::Common;
using namespace Core::Controller::Game;
using Core::Data::BindingIds;
using Core::Data::ThemeData;
namespace fs = std::filesystem;

namespace {

// A progress store in memory. Tests set house directly to choose the last played house; other
// fields read as 0 and writes are dropped.
class StoredProgress : public Core::Services::IUserProgressStore {
 public:
  int house = 0;
  int GetProgress(Core::Services::ProgressField field) const override {
    return field == Core::Services::ProgressField::LastPlayedHouseIndex ? house : 0;
  }
  void SetProgress(Core::Services::ProgressField, int) override {}
  int CurrentFormationLevelId() const override { return 0; }
  std::string Nickname() const override { return {}; }
  void Save() override {}
};

// Spreads one shade over different channels for each of the five colours, so with a shade above 0
// no two are equal and a colour written to the wrong material shows up.
std::shared_ptr<ThemeData> Theme(float shade) {
  auto t = std::make_shared<ThemeData>();
  t->TableColor01 = {shade, 0, 0, 1};
  t->TableColor02 = {0, shade, 0, 1};
  t->WallMainColor = {0, 0, shade, 1};
  t->WallCornerColor = {shade, shade, 0, 1};
  t->FloorColor = {0, shade, shade, 1};
  return t;
}

// The members are built in the order written and destroyed in reverse: the clock must exist before
// the runtime takes it, and the container is released before the runtime goes.
class ThemesTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c;
  std::shared_ptr<Core::Data::GameSettings> settings = std::make_shared<Core::Data::GameSettings>();
  std::shared_ptr<StoredProgress> progress = std::make_shared<StoredProgress>();
  std::shared_ptr<Core::Data::ThemeContainer> themes = std::make_shared<Core::Data::ThemeContainer>();
  std::shared_ptr<Core::Data::MaterialContainer> materials = std::make_shared<Core::Data::MaterialContainer>();
  std::shared_ptr<Core::Data::BoardMeshes> board = std::make_shared<Core::Data::BoardMeshes>();
  std::map<std::string, std::shared_ptr<Mesh>> meshes;
  GameObject* walls = nullptr;
  std::vector<std::string> created;  // environments announced, by name
  LogCapture log;

  void SetUp() override {
    // The tag is defined before the templates set it and before EnvironmentsInScene compares
    // against it.
    rt.Tags().DefineTag("Environment");
    // The loop walks over the addresses of the pointers, so the container's own members are filled
    // and the five materials are separate objects.
    for (auto* m :
         {&materials->Table01, &materials->Table02, &materials->WallMain, &materials->WallCorner, &materials->Floor})
      *m = std::make_shared<Material>();
    walls = GameObject::Create("Walls");
    // Two filters are the least that lets BoardName notice a board change that reached one filter
    // and missed another.
    for (const char* name : {"Top", "Side"}) {
      auto* part = GameObject::Create(name);
      board->Filters.emplace_back(part->AddComponent<MeshFilter>());
    }
  }

  // n board templates "Boards/<i>" whose root mesh is named "Board<i>".
  void Boards(int n) {
    // The list is emptied first, so a test may call this again in each round with another count.
    themes->BoardMeshDirs.clear();
    for (int i = 0; i < n; ++i) {
      std::string path = "Boards/" + std::to_string(i);
      auto mesh = std::make_shared<Mesh>("Board" + std::to_string(i));
      meshes[path] = mesh;
      rt.Templates().Register(path, [mesh](Transform* parent) {
        auto* go = GameObject::Create("BoardMesh", parent);
        go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
        return go;
      });
      themes->BoardMeshDirs.push_back(path);
    }
  }
  // n environment templates "Environments/<i>" making a root "Env<i>" with two parts.
  void Environments(int n) {
    themes->EnvironmentDirs.clear();
    for (int i = 0; i < n; ++i) {
      std::string path = "Environments/" + std::to_string(i);
      std::string name = "Env" + std::to_string(i);
      rt.Templates().Register(path, [name](Transform* parent) {
        auto* root = GameObject::Create(name, parent);
        root->SetTag("Environment");
        for (const char* partName : {"A", "B"}) {
          auto* part = GameObject::Create(partName, root->transform());
          part->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
          // Each part gets a material of its own, so the parts cannot merge into one batch; the
          // batching test counts on two batches per environment.
          part->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
        }
        return root;
      });
      themes->EnvironmentDirs.push_back(path);
    }
  }
  void ThemesOf(int n) {
    themes->Themes.clear();
    // The shades are 0.1, 0.2, 0.3 and so on, which makes neighbouring themes differ in their
    // colours.
    for (int i = 0; i < n; ++i) themes->Themes.push_back(Theme(0.1f * static_cast<float>(i + 1)));
  }

  // Makes a new container on each call, so the catalogues and settings should be filled first. It
  // stops short of Initialize, leaving each test to decide whether the stored house is applied.
  ThemeController& Build() {
    c = std::make_shared<DiContainer>(nullptr, "Game");
    c->InstallSignalBus();
    c->DeclareSignal<HouseLoadedSignal>();
    c->DeclareSignal<LevelLoadedSignal>();
    c->DeclareSignal<EnvironmentCreatedSignal>();
    c->Bind<Core::Data::GameSettings>().FromInstance(settings).AsSingle().NonLazy();
    // The cast gives FromInstance a pointer of the interface type that the binding names.
    c->Bind<Core::Services::IUserProgressStore>()
        .FromInstance(std::static_pointer_cast<Core::Services::IUserProgressStore>(progress))
        .AsSingle()
        .NonLazy();
    c->Bind<Core::Data::ThemeContainer>().FromInstance(themes).AsSingle().NonLazy();
    c->Bind<Core::Data::MaterialContainer>().FromInstance(materials).AsSingle().NonLazy();
    c->Bind<Core::Data::BoardMeshes>().FromInstance(board).AsSingle().NonLazy();
    c->Bind<Transform>().FromInstance(*walls->transform()).WithId(BindingIds::WallsTransform);
    c->BindInterfacesAndSelfTo<ThemeController>().AsSingle().NonLazy();
    c->Build();
    // Listening starts before a test can call Initialize, so the environment made at start is
    // recorded along with those of later houses.
    c->signalBus()->Subscribe<EnvironmentCreatedSignal>([this](const EnvironmentCreatedSignal& s) {
      // An announcement with an empty handle is recorded as "none", so it fails a comparison
      // instead of being dereferenced.
      created.push_back(s.Environment ? s.Environment->name() : "none");
    });
    return c->Resolve<ThemeController>();
  }
  // The second argument decides the look. The tests expect it to run one ahead of the catalogue
  // entry: index 2 gives entry 1, while 0 and 1 both give entry 0.
  void HouseLoaded(int index) { c->signalBus()->Fire(HouseLoadedSignal(100 + index, index)); }

  // Answers with a name when the filters share one mesh object, "mixed" when they differ and
  // "none" when they have no mesh. It reads the first filter, so the list must not be empty.
  std::string BoardName() const {
    auto mesh = board->Filters[0]->sharedMesh();
    for (auto& f : board->Filters)
      if (f->sharedMesh() != mesh) return "mixed";
    return mesh ? mesh->name() : "none";
  }
  // Live environment roots in the scene, by name.
  std::vector<std::string> EnvironmentsInScene() {
    std::vector<std::string> out;
    // An object whose destruction is pending can still be among the roots, so it is skipped;
    // otherwise an environment that was just replaced would be counted next to its successor.
    for (GameObject* root : rt.Scenes().GetActiveScene()->GetRootGameObjects())
      if (root->CompareTag("Environment") && !root->IsDestroyPending()) out.push_back(root->name());
    return out;
  }
  // Time moves before the frame runs, so the frame sees the new time.
  void Frame() {
    clock->Advance(0.02);
    rt.Frame();
  }
};

TEST_F(ThemesTest, EnvironmentIndexGroupsHousesIntoWorldsAndWrapsNonNegatively) {
  struct Case {
    int house, interval, count, expected;
  };
  // The expected values follow a division rounded down, then a wrap to 0..count-1. House -4 with
  // interval 3 is world -2, which wraps to 2 of 4; C++ division would round to -1 and give 3. An
  // interval of 0 or less, or a count of 0, gives 0.
  const Case cases[] = {{0, 3, 4, 0},  {2, 3, 4, 0},  {3, 3, 4, 1},  {11, 3, 4, 3}, {12, 3, 4, 0}, {7, 0, 4, 0},
                        {7, -2, 4, 0}, {-1, 3, 4, 3}, {-3, 3, 4, 3}, {-4, 3, 4, 2}, {5, 1, 4, 1},  {5, 2, 0, 0}};
  for (const Case& tc : cases)
    EXPECT_EQ(ThemeController::EnvironmentIndex(tc.house, tc.interval, tc.count), tc.expected)
        << tc.house << " / " << tc.interval << " of " << tc.count;
  // The remainder in C++ keeps the sign, so -7 % 3 is -1 and must be lifted by 3 to reach 2. A
  // count of 0 or less gives 0.
  const int wraps[][3] = {{0, 3, 0}, {4, 3, 1}, {-1, 3, 2}, {-7, 3, 2}, {5, 0, 0}, {5, -1, 0}};
  for (const auto& w : wraps) EXPECT_EQ(ThemeController::Wrap(w[0], w[1]), w[2]) << w[0] << " mod " << w[1];
}

// Checks that a house load announces one environment and leaves one in the scene, even when the
// world stays the same.
TEST_F(ThemesTest, HousesOfAWorldShareAnEnvironmentAndEachLoadReplacesIt) {
  settings->NewThemeEnabled = true;
  settings->WorldChangeInterval = 3;
  Boards(1);
  ThemesOf(1);
  Environments(4);
  Build();
  c->Initialize();
  // Env0 appears four times because indices 0 and 1 both mean entry 0. Index 4 is entry 3 and
  // opens the second world; index 13 is entry 12, world 4, which wraps back to Env0.
  const std::vector<std::string> expected = {"Env0", "Env0", "Env0", "Env0", "Env1", "Env1", "Env1",
                                             "Env2", "Env2", "Env2", "Env3", "Env3", "Env3", "Env0"};
  for (int index = 0; index < static_cast<int>(expected.size()); ++index) {
    SCOPED_TRACE(index);
    // Clearing here drops the environment announced by Initialize or by the previous house, so the
    // list holds just this load's announcement.
    created.clear();
    HouseLoaded(index);
    ASSERT_EQ(created, std::vector<std::string>{expected[static_cast<size_t>(index)]});
    EXPECT_EQ(EnvironmentsInScene(), std::vector<std::string>{expected[static_cast<size_t>(index)]})
        << "at most one environment exists";
  }
  EXPECT_FALSE(walls->activeSelf()) << "the environment replaces the fixed walls";
}

// Initialize is not called here, so the test also relies on the controller hearing house signals
// as soon as the container is built.
TEST_F(ThemesTest, AWorldIntervalOfZeroOrLessPutsEveryHouseInTheFirstEnvironment) {
  for (int interval : {0, -3}) {
    SCOPED_TRACE(interval);
    settings->NewThemeEnabled = true;
    settings->WorldChangeInterval = interval;
    Boards(1);
    ThemesOf(1);
    Environments(3);
    Build();
    // Index 40 is entry 39: divided by -3 that is -13, which would wrap to 2 of 3, so a negative
    // interval that was not handled would pick Env2.
    for (int index : {0, 1, 5, 40}) {
      created.clear();
      HouseLoaded(index);
      EXPECT_EQ(created, std::vector<std::string>{"Env0"}) << index;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // This round's container is let go before the next round changes the settings and catalogues
    // that both would share.
    c.reset();
  }
}

// Environments are registered although none is expected, so the empty lists at the end show that
// the setting kept them out, not a lack of templates.
TEST_F(ThemesTest, TheClassicLookCyclesThemesThroughTheSharedMaterials) {
  settings->NewThemeEnabled = false;
  Boards(1);
  ThemesOf(3);
  Environments(2);
  ThemeController& controller = Build();
  c->Initialize();
  EXPECT_TRUE(walls->activeSelf());
  // Three themes: index 4 is entry 3, which wraps to theme 0.
  const int expectedTheme[] = {0, 0, 1, 2, 0};  // signal index 0..4
  for (int index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    HouseLoaded(index);
    int t = expectedTheme[index];
    EXPECT_EQ(controller.CurrentThemeIndex(), t);
    EXPECT_EQ(controller.CurrentTheme(), themes->Themes[static_cast<size_t>(t)]);
    const ThemeData& theme = *themes->Themes[static_cast<size_t>(t)];
    // The colours are read from the container's own materials, because the objects that paint with
    // them see a theme change through these shared materials.
    EXPECT_EQ(materials->Table01->color(), theme.TableColor01);
    EXPECT_EQ(materials->Table02->color(), theme.TableColor02);
    EXPECT_EQ(materials->WallMain->color(), theme.WallMainColor);
    EXPECT_EQ(materials->WallCorner->color(), theme.WallCornerColor);
    EXPECT_EQ(materials->Floor->color(), theme.FloorColor);
  }
  EXPECT_TRUE(created.empty()) << "the classic look makes no environment";
  EXPECT_TRUE(EnvironmentsInScene().empty());
}

// The three lists have different lengths, so code that wrapped two of them by the same count would
// pick wrong entries.
TEST_F(ThemesTest, BoardsThemesAndEnvironmentsWrapIndependently) {
  struct Look {
    const char* board;
    int theme;
    const char* environment;
  };
  // Two boards, three themes, four environments in worlds of one house; signal indices 0..6.
  const Look looks[] = {{"Board0", 0, "Env0"}, {"Board0", 0, "Env0"}, {"Board1", 1, "Env1"}, {"Board0", 2, "Env2"},
                        {"Board1", 0, "Env3"}, {"Board0", 1, "Env0"}, {"Board1", 2, "Env1"}};
  for (bool newLook : {false, true}) {
    SCOPED_TRACE(newLook ? "new look" : "classic look");
    settings->NewThemeEnabled = newLook;
    settings->WorldChangeInterval = 1;
    Boards(2);
    ThemesOf(3);
    Environments(4);
    ThemeController& controller = Build();
    for (int index = 0; index < 7; ++index) {
      SCOPED_TRACE(index);
      created.clear();
      HouseLoaded(index);
      const Look& look = looks[index];
      EXPECT_EQ(BoardName(), look.board);
      if (newLook)
        EXPECT_EQ(created, std::vector<std::string>{look.environment});
      else
        EXPECT_EQ(controller.CurrentThemeIndex(), look.theme);
    }
    c.reset();
  }
}

// The stored house is used as an entry directly, while the signal's index is one ahead of its
// entry. House 5 therefore gives entry 5 at start and entry 4 after loading.
TEST_F(ThemesTest, AtStartTheStoredHouseIsAppliedThenTheLoadedHouseReplacesIt) {
  for (bool newLook : {false, true}) {
    SCOPED_TRACE(newLook ? "new look" : "classic look");
    settings->NewThemeEnabled = newLook;
    settings->WorldChangeInterval = 1;
    progress->house = 5;
    // Eight of each keeps entries 4 and 5 clear of wrapping, so a shift by one cannot be hidden.
    Boards(8);
    ThemesOf(8);
    Environments(8);
    ThemeController& controller = Build();
    created.clear();
    c->Initialize();
    EXPECT_EQ(BoardName(), "Board5") << "entry 5 when the container starts";
    if (newLook) {
      EXPECT_EQ(created, std::vector<std::string>{"Env5"});
    } else {
      EXPECT_EQ(controller.CurrentThemeIndex(), 5);
    }
    EXPECT_EQ(walls->activeSelf(), !newLook);
    HouseLoaded(5);  // the game start loads the stored house
    EXPECT_EQ(BoardName(), "Board4") << "then entry 4 once the house is loaded";
    if (newLook) {
      // The list is not cleared between start and load, so it shows both announcements in order,
      // while the scene check shows that the first environment was removed.
      EXPECT_EQ(created, (std::vector<std::string>{"Env5", "Env4"}));
      EXPECT_EQ(EnvironmentsInScene(), std::vector<std::string>{"Env4"});
    } else {
      EXPECT_EQ(controller.CurrentThemeIndex(), 4);
    }
    // The same house again makes its environment anew.
    created.clear();
    // The index has not changed, yet a new announcement is expected: the controller must not skip
    // a house because it is already shown.
    HouseLoaded(5);
    if (newLook) {
      EXPECT_EQ(created, std::vector<std::string>{"Env4"});
      EXPECT_EQ(EnvironmentsInScene().size(), 1u);
    }
    // Clean the scene of this round's environment.
    if (GameObject* env = controller.CurrentEnvironment()) DestroyImmediate(env);
    c.reset();
  }
}

// With a single board there is no entry 1 to switch to, so the key must leave the board as it is
// and log no error.
TEST_F(ThemesTest, TheDebugKeyPutsTheSecondBoardOnlyWhenThereIsOne) {
  struct Case {
    int boards;
    const char* after;
  };
  const Case cases[] = {{1, "Board0"}, {2, "Board1"}, {4, "Board1"}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.boards);
    Boards(tc.boards);
    ThemesOf(1);
    Build();
    c->Initialize();
    // Index 1 is entry 0, which sets a known starting board before the key is pressed.
    HouseLoaded(1);
    ASSERT_EQ(BoardName(), "Board0");
    rt.Service<TouchInput>().InjectKeyDown(KeyCode::Space);
    // Two frames pass before the check, so it does not depend on which of them sees the injected
    // key.
    Frame();
    Frame();
    EXPECT_EQ(BoardName(), tc.after);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    c.reset();
  }
}

// ---- static batching ---------------------------------------------------------------------------

TEST_F(ThemesTest, BatchingCombinesMeshesPerMaterialInTheRootsSpace) {
  auto red = std::make_shared<Material>();
  auto blue = std::make_shared<Material>();
  // Makes a cube at the given world position. Without a renderer it has a mesh but no material to
  // be grouped by.
  auto part = [](const char* name, Vector3 at, std::shared_ptr<Material> m, bool withRenderer = true) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
    if (withRenderer) go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(m));
    return go;
  };
  GameObject* a = part("A", {1, 0, 0}, red);
  GameObject* b = part("B", {0, 2, 0}, blue);
  GameObject* d = part("D", {0, 0, 3}, red);
  GameObject* bare = part("Bare", {0, 0, 0}, nullptr, false);
  GameObject* root = GameObject::Create("Root");
  // The root is moved off the origin so that combining in world space would give different bounds
  // from combining in the root's space.
  root->transform()->SetPosition({0, 0, -1});
  int cube = Mesh::CreatePrimitive(PrimitiveType::Cube)->vertexCount();
  // The list holds a repeat, a null and an object without a renderer. What remains is A and D in
  // red and B in blue: two batches, in the order their materials first appear.
  auto* batches = Core::Rendering::StaticBatching::Combine({a, b, a, nullptr, bare, d}, root);
  ASSERT_NE(batches, nullptr);
  ASSERT_EQ(batches->Batches().size(), 2u);
  const auto& first = batches->Batches()[0];
  EXPECT_EQ(first.material, red);
  ASSERT_EQ(first.members.size(), 2u) << "A once, then D";
  EXPECT_EQ(first.mesh->vertexCount(), 2 * cube);
  EXPECT_EQ(first.mesh->triangles().size(), 2 * Mesh::CreatePrimitive(PrimitiveType::Cube)->triangles().size());
  EXPECT_EQ(batches->Batches()[1].mesh->vertexCount(), cube);
  // In the root's space: A's cube centre (1, 0, 0) lies at (1, 0, 1) from the root.
  EXPECT_LT((first.mesh->bounds().min - Vector3{-0.5f, -0.5f, 0.5f}).magnitude(), 1e-4f);
  // D lies at (0, 0, 4) from the root. With half a unit around each centre, A spans x 0.5..1.5 and
  // z 0.5..1.5, and D spans x -0.5..0.5 and z 3.5..4.5; together they reach from (-0.5, -0.5, 0.5)
  // to (1.5, 0.5, 4.5).
  EXPECT_LT((first.mesh->bounds().max - Vector3{1.5f, 0.5f, 4.5f}).magnitude(), 1e-4f);
  EXPECT_TRUE(batches->Contains(d->GetComponent<MeshRenderer>()));
  EXPECT_FALSE(batches->Contains(nullptr));
  // Objects already batched under this root are not batched again.
  Core::Rendering::StaticBatching::Combine({a, b}, root);
  // This is still the pointer from the first call, so the test also expects the second call to
  // keep that component alive.
  EXPECT_EQ(batches->Batches().size(), 2u);
}

// Follows the batch count through a controller-made environment, a hand-made one, a replacement
// and the loss of the batcher itself.
TEST_F(ThemesTest, EachNewEnvironmentIsBatchedWithTheFixedSceneButNotItsInactiveParts) {
  Boards(1);
  ThemesOf(1);
  Environments(2);
  settings->NewThemeEnabled = true;
  settings->WorldChangeInterval = 1;
  Build();
  auto* fixed = GameObject::Create("FixedWall");
  auto* fixedFilter = fixed->AddComponent<MeshFilter>();
  fixedFilter->SetSharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
  auto shared = std::make_shared<Material>();
  fixed->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
  auto* batcherObject = GameObject::Create("StaticBatching");
  auto* batcher = batcherObject->AddComponent<StaticBatchingController>();
  batcher->SetBatchedObjects({Handle<MeshFilter>(fixedFilter)});
  // The component was added by hand, so the container has to inject it before it can hear about
  // environments.
  c->InjectGameObject(batcherObject);
  // A frame passes before the first house, so whatever the component does at its start is done by
  // then.
  Frame();
  HouseLoaded(1);
  auto* root = batcherObject->GetComponent<Core::Rendering::StaticBatchRoot>();
  ASSERT_NE(root, nullptr);
  // One batch for the wall and two for Env0, whose parts have different materials.
  ASSERT_EQ(root->Batches().size(), 3u) << "the fixed wall's material, then one per environment part";
  EXPECT_EQ(root->Batches()[0].material, shared);
  // The second environment with one part switched off before it is announced.
  c->signalBus()->Subscribe<EnvironmentCreatedSignal>([](const EnvironmentCreatedSignal&) {});
  GameObject* env = GameObject::Create("Hand-made");
  for (const char* n : {"On", "Off"}) {
    auto* p = GameObject::Create(n, env->transform());
    p->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::CreatePrimitive(PrimitiveType::Quad));
    p->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
    // The part is switched off before the signal is fired, since batching looks at the parts when
    // the environment is announced.
    if (std::string(n) == "Off") p->SetActive(false);
  }
  c->signalBus()->Fire(EnvironmentCreatedSignal(Handle<GameObject>(env)));
  // The controller did not make this environment, so Env0 stays: the wall, two parts of Env0 and
  // "On" make 4.
  EXPECT_EQ(root->Batches().size(), 4u) << "only the active part joined";
  EXPECT_TRUE(root->Contains(env->transform()->Find("On")->gameObject()->GetComponent<MeshRenderer>()));
  // Replacing the environment drops the batches of the one that is gone.
  DestroyImmediate(env);
  // Index 2 is entry 1, so Env1 takes the place of Env0. With the hand-made object destroyed as
  // well, the count is 1 + 2 = 3.
  HouseLoaded(2);
  EXPECT_EQ(root->Batches().size(), 3u) << "the fixed wall and the new environment's two parts";
  // Destroy takes effect when the frame runs. The root pointer belongs to this object and must not
  // be read from here on.
  Destroy(batcherObject);
  Frame();
  // The list was not cleared in this test and also holds the hand-made announcement, so the check
  // compares against the size before the load.
  size_t before = created.size();
  HouseLoaded(2);
  EXPECT_EQ(created.size(), before + 1) << "the house still loads after the batcher is gone";
}

// ---- authored templates ------------------------------------------------------------------------

TEST_F(ThemesTest, EveryCataloguePathOfTheAuthoredLooksResolves) {
  // Uses the game's own catalogue and the default template file, so a path added to the catalogue
  // without a template fails at registration.
  auto catalogue = Core::Data::LoadThemeContainer("Catalogues/ThemeContainer");
  Core::Themes::RegisterThemeTemplates(rt.Templates(), *catalogue, *materials);
  std::vector<std::string> meshNames;
  for (int i = 0; i < static_cast<int>(catalogue->BoardMeshDirs.size()); ++i) {
    auto mesh = catalogue->GetBoardMesh(i);
    ASSERT_NE(mesh, nullptr) << catalogue->BoardMeshDirs[static_cast<size_t>(i)];
    // Compares pointers: asking twice for the same board must give the same mesh object, not an
    // equal copy.
    EXPECT_EQ(mesh, catalogue->GetBoardMesh(i)) << "one shared mesh per board";
    meshNames.push_back(mesh->name());
  }
  // A set drops repeats, so equal sizes mean that no two boards share a mesh name.
  EXPECT_EQ(std::set<std::string>(meshNames.begin(), meshNames.end()).size(), meshNames.size()) << "distinct boards";
  for (int i = 0; i < static_cast<int>(catalogue->EnvironmentDirs.size()); ++i) {
    GameObject* env = catalogue->GetEnvironmentTemplate(i).Instantiate();
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(env->CompareTag("Environment"));
    EXPECT_FALSE(env->GetComponentsInChildren<MeshRenderer>().empty());
    DestroyImmediate(env);
  }
  GameObject* boardObject = catalogue->GetBoardTemplate().Instantiate();
  ASSERT_NE(boardObject, nullptr);
  auto renderers = boardObject->GetComponentsInChildren<MeshRenderer>();
  ASSERT_FALSE(renderers.empty());
  // The materials are compared as objects. A copy with the right colour would fail, because a
  // theme change would not reach it.
  for (auto* r : renderers)
    EXPECT_TRUE(r->sharedMaterial() == materials->Table01 || r->sharedMaterial() == materials->Table02)
        << "board parts paint with the themed table materials";
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ThemesTest, ACataloguePathWithoutATemplateIsReportedWithTheFile) {
  Engine::Testing::TemporaryFolder folder("cupduel-looks");
  const std::filesystem::path& dir = folder.Path();
  // This file is well formed by itself; it fails because the catalogue below also asks for
  // "Environments/Moon".
  std::ofstream(dir / "Looks.json") << R"({
    "Board": {"Name": "Board", "Parts": [{"Name": "Top", "Material": "Table01", "Position": [0, 0, 0], "Scale": [1, 1, 1]}]},
    "BoardMeshes": [{"Path": "Boards/Wood", "Mesh": "Wood", "Primitive": "Cube"}],
    "Environments": [{"Path": "Environments/Bar", "Color": [1, 1, 1],
                      "Parts": [{"Name": "Wall", "Primitive": "Cube", "Position": [0, 0, 0], "Scale": [1, 1, 1]}]}]})";
  // The environments asked for are absent here too, yet the primitive is what gets reported,
  // because the file is read before the catalogue is compared with it.
  std::ofstream(dir / "BadPrimitive.json") << R"({
    "Board": {"Name": "Board", "Parts": [{"Name": "Top", "Material": "Table02", "Position": [0, 0, 0], "Scale": [1, 1, 1]}]},
    "BoardMeshes": [{"Path": "Boards/Wood", "Mesh": "Wood", "Primitive": "Teapot"}],
    "Environments": []})";
  Resources::SetAssetDirectory(dir.string());
  Core::Data::ThemeContainer catalogue;
  catalogue.BoardMeshDirs = {"Boards/Wood"};
  catalogue.EnvironmentDirs = {"Environments/Bar", "Environments/Moon"};
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"Looks", "Looks.json: member 'Environments' has no template for the catalogue path \"Environments/Moon\""},
      {"BadPrimitive", "BadPrimitive.json: member 'BoardMeshes[0].Primitive' must name a primitive"}};
  for (const Case& tc : cases) {
    try {
      Core::Themes::RegisterThemeTemplates(rt.Templates(), catalogue, *materials, tc.file);
      // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << tc.message;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what();
    }
  }
  // "Boards/Wood" was read without error from Looks.json before the missing environment was found,
  // so its absence shows that registration waits for the checks to end.
  EXPECT_FALSE(rt.Templates().Has("Boards/Wood")) << "nothing is registered from a faulty file";
  Resources::SetAssetDirectory("");
}

}  // namespace

/*
 * Tests the authored assets, their loaders and the data types the loaders fill. Three ways of
 * feeding the code are used: the real data folder, a copy of it broken one file at a time, and
 * objects or small JSON files made inside a test. Loading goes through Engine::Resources, whose
 * asset directory is shared by all tests in the process, so a test that sets it must also reset
 * it. Tests that build objects from templates create their own Runtime first, because the
 * factories are registered on it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/core/time.h"
#include "engine/rendering/mesh_renderer.h"
#include "game/data/binding_ids.h"
#include "game/data/competitor_data.h"
#include "game/data/environment_container.h"
#include "game/data/game_assets.h"
#include "game/data/game_mode.h"
#include "game/data/system_language.h"
#include "game/data/testing/broken_assets.h"

using namespace Core::Data;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Points into the source tree, so an edit to an authored asset there is what the next run checks,
// with no copy step between.
const fs::path kAuthoredData = fs::path(CUPDUEL_SOURCE_DIR) / "data";

// The directory is reset in TearDown rather than at the end of each test body, because a failed
// ASSERT returns from the body early while TearDown still runs.
class AuthoredData : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Resources::SetAssetDirectory(kAuthoredData.string()); }
  void TearDown() override { Engine::Resources::SetAssetDirectory(""); }
};

// Load already applies the validation rules and throws when one is broken. The body then checks
// relations between assets and a sample of plain values, so a wrong but valid edit is noticed too.
TEST_F(AuthoredData, EveryAssetLoadsAndPassesValidation) {
  GameAssets a = GameAssets::Load();

  // An ASSERT, because the code further down indexes Houses[0] and would read outside an empty
  // list if the test went on.
  ASSERT_GE(a.Levels->Houses.size(), 2u);
  // Houses hold level ids, not levels. FindLevel answers null for an id that no level has, and the
  // id is printed so the failing entry can be found.
  for (const auto& house : a.Levels->Houses)
    for (int id : house->Levels) EXPECT_NE(a.Levels->FindLevel(id), nullptr) << id;
  // A formation borrows its rack from the level it names. The ASSERT on the lookup guards the
  // dereference in the check after it.
  for (const auto& f : a.Formations->Formations) {
    auto level = a.Levels->FindLevel(f->LevelId);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->CupCount(), 6) << "every formation is a six-cup rack, so both sides face the same hits";
  }
  // Gift ids are looked up among the formations and not among the levels, although both are plain
  // ints and would compile either way.
  for (int id : a.Rewards->GiftFormationIds) EXPECT_NE(a.Formations->GetFormation(id), nullptr) << id;
  // The reserved id stands for "no item", so a cup or skin using it could not be told apart from
  // nothing being chosen. The faulty case further down that gives a cup the id 101 is refused for
  // this rule.
  EXPECT_FALSE(a.Store->FindCup(StoreContainer::ReservedNoItemId));
  EXPECT_FALSE(a.Store->FindSkin(StoreContainer::ReservedNoItemId));
  EXPECT_FALSE(a.Ranks->TournamentRanks.empty());
  EXPECT_FALSE(a.Themes->Themes.empty());
  // at() throws if English is unmapped, and IndexOf gives -1 if the mapped flag is not in the flag
  // list, so this one line covers both. English matters most because unmapped languages fall back
  // to it.
  EXPECT_GE(a.Flags->IndexOf(a.Flags->LanguageFlags.at("English")), 0);
  EXPECT_EQ(a.Materials->Floor->name(), "Floor");
  EXPECT_EQ(a.Materials->BallTrail->shader(), "Trail");
  // The same colour is authored in two files, in the material and in the first theme. Changing one
  // without the other fails here.
  EXPECT_EQ(a.Materials->Table01->color(), a.Themes->Themes[0]->TableColor01) << "the first theme's look";
  EXPECT_FALSE(a.EnemyVisuals->EnemyDirs().empty());
  // The nicknames are kept as a raw JSON asset and parsed on request. The file name is passed
  // along as the second argument.
  EXPECT_GT(ParseNicknames(a.NicknameJson, "Nicknames.json").size(), 20u);

  // Values reach the objects as authored.
  EXPECT_EQ(a.Settings->WorldChangeInterval, 3);
  // These expectations repeat authored values by hand, so a deliberate change to one of these
  // assets needs the matching change here.
  EXPECT_TRUE(a.Settings->IsSafeMode);
  EXPECT_EQ(a.Settings->LauncherPosition, Engine::Vector3(0.0f, 1.6f, -3.0f));
  EXPECT_EQ(a.Levels->Houses[0]->Id, 0);
  EXPECT_EQ(a.Levels->FindLevel(1001)->GetTemplate().Path(), "Racks/Rack1001");
  EXPECT_EQ(a.Store->FindCup(2)->MeshDir, "Cups/Striped");
  EXPECT_EQ(a.Ai->MaxPoint, 100);

  // The authored force tuning is the tuning the throw code was balanced with.
  ForceCalculationSettings initial;
  // Compares the loaded settings with a default-constructed object, which holds the initial values
  // written in the type. Tuning the asset alone or the type alone therefore fails the test.
  const auto& f = *a.Force;
  EXPECT_EQ(f.MinForceAmount, initial.MinForceAmount);
  EXPECT_EQ(f.MaxForceAmount, initial.MaxForceAmount);
  // The lob angles are calibrated to the authored table and cups: flatter lobs, so a lob the aim
  // assist puts half a unit beyond a cup crosses the rim over the opening.
  EXPECT_EQ(f.MinForceAngleByX, 30.0f);
  // The initial angles are 60 and 85, against 30 and 50 in the asset, which is why these two are
  // compared with literals and not with `initial`.
  EXPECT_EQ(f.MaxForceAngleByX, 50.0f);
  EXPECT_EQ(f.ForceSliderFillSpeed, initial.ForceSliderFillSpeed);
  EXPECT_EQ(f.AngleStepCount, initial.AngleStepCount);
}

// A remote override changes the loaded object in memory. Holders of the same pointer must see it,
// while a later load must start again from the authored file.
TEST_F(AuthoredData, RemoteConfigurationWritesReachTheSharedObjectsOnly) {
  GameAssets a = GameAssets::Load();
  // Copies the pointer and not the settings, as a consumer bound to them would, so the 7 written
  // through `a.Settings` shows up here.
  std::shared_ptr<GameSettings> boundElsewhere = a.Settings;
  a.Settings->WorldChangeInterval = 7;
  EXPECT_EQ(boundElsewhere->WorldChangeInterval, 7);
  // The second Load builds a new settings object from the file, so it has the authored 3 again
  // while the first object keeps its 7.
  EXPECT_EQ(GameAssets::Load().Settings->WorldChangeInterval, 3) << "the file is never written";
}

// Broken copies of the authored assets: each case changes one file and must be refused with an
// error that names that file and the member.
class BrokenData : public Core::Data::Testing::AuthoredDataCopy {};

// Cases cover both rules within one member and rules across files. Formation 4242 or gift 609, for
// instance, can only be refused by comparing one catalogue with another, so the whole asset set is
// loaded for each case.
TEST_F(BrokenData, EachFaultNamesTheFileAndTheMember) {
  // Each case gives a label, the file, an edit to its parsed JSON and a piece of the expected
  // message. Several messages depend on the authored contents: pushing 4711 is reported as
  // TournamentLevels[6] only while six entries are authored, and Levels[3] repeats 601 only while
  // Levels[2] has that id. MaxForceAmount is set to 6.5, exactly the minimum, to show that the
  // range must not be empty. 10000000000 is written as int64_t because it exceeds the int maximum
  // of 2147483647.
  const std::vector<BrokenAsset> cases = {
      {"missing member", "Settings/GameSettings.json", [](json& j) { j.erase("BallRadius"); },
       "missing member 'BallRadius'"},
      {"bool as text", "Settings/GameSettings.json", [](json& j) { j["IsSafeMode"] = "yes"; },
       "'IsSafeMode' has the wrong type"},
      {"int as fraction", "Settings/GameSettings.json", [](json& j) { j["BonusLevelThrowCount"] = 5.5; },
       "'BonusLevelThrowCount' has the wrong type"},
      {"int out of range", "Settings/GameSettings.json",
       [](json& j) { j["HouseBaseCoinReward"] = int64_t{10000000000}; }, "'HouseBaseCoinReward' is out of the range"},
      {"world interval 0", "Settings/GameSettings.json", [](json& j) { j["WorldChangeInterval"] = 0; },
       "'WorldChangeInterval' must be at least 1"},
      {"misspelt member", "Settings/GameSettings.json", [](json& j) { j["EnemyMaxHeatlh"] = 100; },
       "'EnemyMaxHeatlh' is not a member"},
      {"health too low for the racks", "Settings/GameSettings.json", [](json& j) { j["EnemyMaxHealth"] = 10; },
       "'EnemyMaxHealth' must be more than the largest rack"},
      {"probability above 1", "Settings/GameSettings.json", [](json& j) { j["PlayerTurnStartPercentage"] = 1.5; },
       "'PlayerTurnStartPercentage' must be between 0 and 1"},
      {"vector of two", "Settings/GameSettings.json",
       [](json& j) {
         // nlohmann::json turns this list into the array [0, 1], since its elements are not name
         // and value pairs. That is one component short of the three a vector needs.
         j["LauncherPosition"] = {0, 1};
       },
       "'LauncherPosition' has the wrong type"},
      {"max point 0", "Settings/AiSettings.json", [](json& j) { j["MaxPoint"] = 0; },
       "'MaxPoint' must be between 1 and 1000000"},
      {"endless ai points", "Settings/AiSettings.json", [](json& j) { j["PointIncreaseAmountAtWin"] = INT32_MAX; },
       "'PointIncreaseAmountAtWin' must be between 0 and 1000000"},
      {"house without a ball", "Catalogues/LevelContainer.json", [](json& j) { j["Houses"][1]["TotalThrowCount"] = 0; },
       "'Houses[1].TotalThrowCount' must be between 1 and 1000"},
      {"house of 10000 levels", "Catalogues/LevelContainer.json",
       [](json& j) { j["Houses"][1]["Levels"] = json(std::vector<int>(10000, 601)); },
       "'Houses[1].Levels' holds 10000 levels; the count must be between 1 and 1000"},
      {"endless league house", "Catalogues/LevelContainer.json",
       [](json& j) { j["Houses"][1]["TotalMatchCount"] = 2000000000; },
       "'Houses[1].TotalMatchCount' must be between 1 and 100000"},
      {"margins crossed", "Settings/AiSettings.json", [](json& j) { j["MaxAimMarginOfError"] = 0.1; },
       "'MaxAimMarginOfError' must be at least"},
      {"empty force range", "Settings/ForceCalculationSettings.json", [](json& j) { j["MaxForceAmount"] = 6.5; },
       "'MaxForceAmount' must be greater than 6.5"},
      {"vertical pitch", "Settings/ForceCalculationSettings.json", [](json& j) { j["MaxForceAngleByX"] = 90; },
       "'MaxForceAngleByX' must be less than 90"},
      {"no coin gifts", "Settings/RewardSettings.json", [](json& j) { j["GiftCoinAmounts"] = json::array(); },
       "'GiftCoinAmounts' must not be empty"},
      {"gift that is no formation", "Settings/RewardSettings.json", [](json& j) { j["GiftFormationIds"][0] = 609; },
       "'GiftFormationIds[0]' refers to formation 609"},
      {"empty bonus list", "Catalogues/LevelContainer.json", [](json& j) { j["BonusLevels"] = json::array(); },
       "'BonusLevels' must not be empty"},
      {"unknown house level", "Catalogues/LevelContainer.json", [](json& j) { j["Houses"][1]["Levels"][0] = 999; },
       "'Houses[1].Levels[0]' refers to level 999"},
      {"unknown tournament level", "Catalogues/LevelContainer.json",
       [](json& j) { j["TournamentLevels"].push_back(4711); }, "'TournamentLevels[6]' refers to level 4711"},
      {"rack without cups", "Catalogues/LevelContainer.json", [](json& j) { j["Levels"][0]["Id"] = 99; },
       "'Levels[0].Id' must be at least 100"},
      {"repeated level id", "Catalogues/LevelContainer.json", [](json& j) { j["Levels"][3]["Id"] = 601; },
       "'Levels[3].Id' repeats the level id 601 of 'Levels[2].Id'"},
      {"training house only", "Catalogues/LevelContainer.json",
       [](json& j) { j["Houses"] = json::array({j["Houses"][0]}); }, "'Houses' must hold the training house"},
      {"more wins than matches", "Catalogues/LevelContainer.json", [](json& j) { j["Houses"][2]["TotalWinCount"] = 9; },
       "'Houses[2].TotalWinCount' must not exceed"},
      {"path leaving the assets", "Catalogues/LevelContainer.json",
       [](json& j) { j["Levels"][1]["TemplateDir"] = "../Racks/x"; }, "'Levels[1].TemplateDir'"},
      {"formation of no level", "Catalogues/FormationContainer.json",
       [](json& j) { j["Formations"][2]["LevelId"] = 4242; }, "'Formations[2].LevelId' refers to level 4242"},
      {"reserved cup id", "Catalogues/StoreContainer.json", [](json& j) { j["Cups"][1]["Id"] = 101; },
       "'Cups[1].Id' must not be 101"},
      {"repeated skin id", "Catalogues/StoreContainer.json", [](json& j) { j["Skins"][1]["Id"] = 1; },
       "'Skins[1].Id' repeats the skin id 1"},
      {"no skins", "Catalogues/StoreContainer.json", [](json& j) { j["Skins"] = json::array(); },
       "'Skins' must not be empty"},
      {"no tournament ranks", "Catalogues/RankContainer.json", [](json& j) { j["TournamentRanks"] = json::array(); },
       "'TournamentRanks' must not be empty"},
      {"colour out of range", "Catalogues/RankContainer.json", [](json& j) { j["HouseRanks"][0]["Color"][1] = 2; },
       "'HouseRanks[0].Color[1]' must be between 0 and 1"},
      {"no environments", "Catalogues/ThemeContainer.json", [](json& j) { j["EnvironmentDirs"] = json::array(); },
       "'EnvironmentDirs' must not be empty"},
      {"English unmapped", "Catalogues/FlagContainer.json", [](json& j) { j["LanguageFlags"].erase("English"); },
       "'LanguageFlags' must map \"English\""},
      {"mapped flag not listed", "Catalogues/FlagContainer.json",
       [](json& j) { j["LanguageFlags"]["German"] = "Sprites/Flags/XX"; }, "'LanguageFlags.German' names the flag"},
      {"language name misspelt", "Catalogues/FlagContainer.json",
       [](json& j) { j["LanguageFlags"]["Germn"] = "Sprites/Flags/DE"; },
       "'LanguageFlags.Germn' is not a system language"},
      {"missing material", "Catalogues/MaterialContainer.json", [](json& j) { j.erase("Floor"); },
       "missing member 'Floor'"},
      {"material without shader", "Catalogues/MaterialContainer.json", [](json& j) { j["Ball"].erase("Shader"); },
       "missing member 'Ball.Shader'"},
      {"no opponent models", "Catalogues/EnemyVisualContainer.json", [](json& j) { j["EnemyDirs"] = json::array(); },
       "'EnemyDirs' must not be empty"},
      {"no nicknames", "Catalogues/Nicknames.json", [](json& j) { j = json::array(); }, "'(root)' must not be empty"},
      {"empty nickname", "Catalogues/Nicknames.json", [](json& j) { j[3] = ""; }, "'[3]' must not be empty"},
  };
  // The load is passed as a callable so that the helper can run it once per case, after that
  // case's edit.
  ExpectEachRefused(cases, [] { GameAssets::Load(); });
}

// Covers failures that come before any member is read: a file that does not exist and one that
// cannot be parsed. Both must surface as DataError with the file name, not as an error of the JSON
// library.
TEST_F(BrokenData, MissingAndUnparsableFilesAreNamed) {
  fs::remove(dir / "Catalogues/RankContainer.json");
  // The inner catch checks the text and then rethrows, so that EXPECT_THROW still sees the
  // exception and its type. Without the rethrow the block would end normally and the expectation
  // would fail.
  EXPECT_THROW(
      {
        try {
          GameAssets::Load();
        } catch (const Engine::DataError& e) {
          EXPECT_NE(std::string(e.what()).find("RankContainer.json: missing data asset"), std::string::npos);
          throw;
        }
      },
      Engine::DataError);
  // Recreates the file removed above with JSON cut off inside an array. The stream is a temporary,
  // so it is flushed and closed at the end of this statement, before Load opens the file.
  std::ofstream(dir / "Catalogues/RankContainer.json") << "{ \"TournamentRanks\": [";
  try {
    GameAssets::Load();
    // Reached only when Load returns normally, which means the truncated file was accepted.
    ADD_FAILURE();
  } catch (const Engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("RankContainer.json: not valid JSON"), std::string::npos) << e.what();
  }
}

// Pins the values an object has when no asset fills it. Loaders require every member, so these
// values matter for objects built directly in code, as several tests here do.
TEST(DataTypes, ObjectsMadeInCodeHoldTheInitialValues) {
  ForceCalculationSettings f;
  // Pairs each field with its expected value, with the two step counts cast to float so that one
  // list can hold them all. The comparison is exact, which works because both sides are plain
  // float values with no arithmetic between them.
  const std::vector<std::pair<float, float>> force = {{f.MaxForceSnapValueByX, 1},
                                                      {f.MaxForceSnapValueByZ, 1},
                                                      {f.MinForceSnapValueByX, 1},
                                                      {f.MinForceSnapValueByZ, 1},
                                                      {f.SnapActivationAngleGap, 1.5f},
                                                      {f.SnapAngleNormalizer, 0.5f},
                                                      {f.ForceAmountMultiplierByY, 0.0025f},
                                                      {f.ForceSliderFillSpeed, 0.0025f},
                                                      {f.MinForceAngleByX, 60},
                                                      {f.MaxForceAngleByX, 85},
                                                      {f.MinForceAmount, 6.5f},
                                                      {f.MaxForceAmount, 9.5f},
                                                      {static_cast<float>(f.ForceStepCount), 20},
                                                      {f.MinAngleByY, -45},
                                                      {f.MaxAngleByY, 45},
                                                      {static_cast<float>(f.AngleStepCount), 30}};
  // The list carries no field names, so the printed index is the position in the list above,
  // counted from 0.
  for (size_t i = 0; i < force.size(); ++i) EXPECT_EQ(force[i].first, force[i].second) << "field " << i;

  GameSettings g;
  // Safe mode is checked apart from the others because it is the setting here that starts as true.
  // The rest start at zero or false.
  EXPECT_TRUE(g.IsSafeMode);
  // Bools, ints and enums are cast explicitly, since a braced list refuses narrowing conversions
  // to float. A field added to GameSettings is not covered until it is added to this list as well.
  const std::vector<float> rest = {float(g.IsColaThemeEnabled),
                                   float(g.NewThemeEnabled),
                                   float(g.WorldChangeInterval),
                                   float(g.SteppedWinFlowEnabled),
                                   g.SupporterCharIdlePercentage,
                                   float(g.SupporterCharEnabled),
                                   float(g.LeagueModeEnabled),
                                   float(g.ReviveEnabled),
                                   float(g.GiftEnabled),
                                   float(g.FormationEnabled),
                                   float(g.CameraAnimationEnabled),
                                   float(g.MatchUpScreenEnabled),
                                   g.MatchUpFoundDuration,
                                   g.MatchUpEndDuration,
                                   g.NextMatchButtonEnableDuration,
                                   float(g.InputType),
                                   float(g.GameMode),
                                   float(g.TournamentModeUnlockLevelIndex),
                                   float(g.TotalThrowCountForTurnChange),
                                   float(g.TrainingLevelCount),
                                   g.PlayerTurnStartPercentage,
                                   g.EnemyMaxHealth,
                                   g.BallRadius,
                                   g.LauncherPosition.x,
                                   g.LauncherPosition.y,
                                   g.LauncherPosition.z,
                                   g.ForceFieldMultiplier,
                                   g.ComboEffectMultiplier,
                                   float(g.ShowHighlightedSlider),
                                   float(g.EnableExtraBallForPerfectShot),
                                   float(g.CoinRewardAmountForVideoWatch),
                                   float(g.WinMoreCoinMultiplier),
                                   float(g.HouseBaseCoinReward),
                                   float(g.HouseIndexCoinMultiplier),
                                   float(g.BonusIndexCoinMultiplier),
                                   float(g.BonusLevelShowInterval),
                                   float(g.BonusLevelThrowCount),
                                   float(g.HouseBaseTrophyReward),
                                   float(g.TrophyIncreaseAmountAtWin),
                                   g.TrophyDecreasePercentageAtLose};
  // Zero stands for false, for a count or amount of 0 and for the enumerator with value 0, so one
  // comparison serves all the kinds of field gathered above.
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i], 0.0f) << "value " << i;

  // The numbers behind these enumerators are fixed values. Inserting or reordering entries so that
  // they shift is caught here.
  EXPECT_EQ(static_cast<int>(GameMode::Tournament), 2);
  EXPECT_EQ(static_cast<int>(BindingIds::WallsTransform), 12);
  EXPECT_EQ(static_cast<int>(BindingIds::NicknameJsonFile), 6);
}

TEST(DataTypes, RecordsAndSellables) {
  // The constructor taking only a nickname leaves the picture null and the trophies at 0, so code
  // that shows a competitor must cope with a missing picture.
  CompetitorData quick("Ace");
  EXPECT_EQ(quick.Nickname, "Ace");
  EXPECT_TRUE(quick.ProfilePicture.IsNull());
  EXPECT_EQ(quick.TrophyCount, 0);
  auto full = std::make_shared<CompetitorData>("Bee", Sprite{"Sprites/Flags/DE"}, 42);
  // `quick` is copied into a new shared record, while `full` is the same record the pairing points
  // to. Later changes to `full` would show in the pairing, changes to `quick` would not.
  MatchUpData pairing(std::make_shared<CompetitorData>(quick), full);
  // False is also the starting value, so before the winner is decided it must not be read as a win
  // for the second competitor.
  EXPECT_FALSE(pairing.IsFirstWon);
  EXPECT_EQ(pairing.SecondCompetitor->TrophyCount, 42);

  CupData cup;
  cup.Price = 250;
  cup.Icon = Sprite{"Sprites/Cups/Striped"};
  SkinData skin;
  skin.Price = 900;
  skin.Icon = Sprite{"Sprites/Skins/Chef"};
  // Both kinds of item are read through the interface, the way a shop listing can treat them
  // alike. The pointers refer to locals of this test and own nothing.
  const ISellable* items[] = {&cup, &skin};
  EXPECT_EQ(items[0]->GetPrice(), 250);
  EXPECT_EQ(items[0]->GetIcon(), Sprite{"Sprites/Cups/Striped"});
  EXPECT_EQ(items[1]->GetPrice(), 900);
  EXPECT_EQ(items[1]->GetIcon().Path, "Sprites/Skins/Chef");

  // A level is given only an id and a path, so the cup count has to come from those: 1004 means 10
  // cups. An id of 99 would leave no cups, which matches the refusal of ids below 100 in the
  // faulty cases.
  LevelData level{1004, "Racks/Rack1004"};
  EXPECT_EQ(level.CupCount(), 10);
}

TEST(DataTypes, EnemyVisualsOutsideTheListAreNothing) {
  EnemyVisualContainer empty;
  // With no entries there is nothing valid to draw, and the random pick must answer null instead
  // of indexing the empty list.
  EXPECT_TRUE(empty.GetRandomEnemy().IsNull());
  EXPECT_TRUE(empty.GetEnemyVisual(0).IsNull());

  EnemyVisualContainer three({"Characters/A", "Characters/B", "Characters/C"});
  // Three entries allow indexes 0 to 2. Testing -1 and 3 covers the nearest value outside each
  // end.
  EXPECT_TRUE(three.GetEnemyVisual(-1).IsNull());
  EXPECT_TRUE(three.GetEnemyVisual(3).IsNull());
  EXPECT_EQ(three.GetEnemyVisual(0).Path(), "Characters/A");
  // With three equally likely entries, the chance that 200 draws miss one of them is about 3 *
  // (2/3)^200, roughly 2e-35, so the test does not need a fixed seed.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(three.GetRandomEnemy().Path());
  EXPECT_EQ(seen, (std::set<std::string>{"Characters/A", "Characters/B", "Characters/C"}));
}

// A template is a path looked up when it is used, not a resolved object. `rack` is made before its
// factory is registered and must start working once that has happened, without being fetched
// again.
TEST(DataTypes, TemplatesResolveOnEveryUse) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  LevelData level{601, "Racks/Rack601"};
  ObjectTemplate rack = level.GetTemplate();
  EXPECT_FALSE(rack.IsRegistered());
  {
    // The capture lives in its own block so that it covers only the failed attempt. Instantiating
    // an unregistered path gives null and logs the path, and does not throw.
    Engine::LogCapture log;
    EXPECT_EQ(rack.Instantiate(), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Racks/Rack601"));
  }
  int built = 0;
  // The counter is captured by reference and goes up once per factory run, which lets the test
  // tell a fresh build from a reused object.
  rt.Templates().Register("Racks/Rack601", [&built](Engine::Transform* parent) {
    ++built;
    return Engine::GameObject::Create("Rack601", parent);
  });
  EXPECT_TRUE(rack.IsRegistered());
  // Two calls must give two different objects and two factory runs, so callers can change or
  // destroy one instance without touching the other.
  Engine::GameObject* first = rack.Instantiate();
  Engine::GameObject* second = rack.Instantiate();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(first->name(), "Rack601");
  // A default-made template names no path and also answers null, so a caller has to check the
  // result in this case too.
  EXPECT_EQ(ObjectTemplate().Instantiate(), nullptr);
}

// Reading a mesh means building the template's object for a moment. The test checks that the mesh
// comes back and that the temporary object is gone, both on success and when there is no mesh.
TEST(DataTypes, MeshesComeFromTheRootOfTheirObjectAndLeaveNothingBehind) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  // Exists mainly to reach the scene, whose root objects are counted before and after each read.
  Engine::GameObject* anchor = Engine::GameObject::Create("Anchor");
  // The factory hands out this one mesh, so comparing pointers later proves that the reader
  // returns the shared mesh itself and not a copy.
  auto striped = std::make_shared<Engine::Mesh>("Striped");
  rt.Templates().Register("Cups/Striped", [striped](Engine::Transform* parent) {
    auto* go = Engine::GameObject::Create("Striped", parent);
    go->AddComponent<Engine::MeshFilter>()->SetSharedMesh(striped);
    return go;
  });
  // A template that builds properly but carries no MeshFilter, for the failing read at the end.
  rt.Templates().Register("Boards/Bare",
                          [](Engine::Transform* parent) { return Engine::GameObject::Create("Bare", parent); });
  // Counted after the anchor is created and before the first mesh is read, so any rise later is an
  // object that a read left behind.
  size_t roots = anchor->scene()->roots().size();

  CupData cup;
  cup.MeshDir = "Cups/Striped";
  EXPECT_EQ(cup.GetMesh(), striped);
  // No frame is advanced between the read and this check, so the temporary object has to leave the
  // scene during the call itself.
  EXPECT_EQ(anchor->scene()->roots().size(), roots) << "the object built to read the mesh is gone";

  ThemeContainer themes;
  themes.BoardMeshDirs = {"Cups/Striped", "Boards/Bare"};
  EXPECT_EQ(themes.GetBoardMesh(0), striped);
  // Two directories allow indexes 0 and 1, so 2 and -1 fall just outside and give null.
  EXPECT_EQ(themes.GetBoardMesh(2), nullptr);
  EXPECT_EQ(themes.GetBoardMesh(-1), nullptr);
  // Capturing starts after the index checks, so the message found below belongs to the template
  // without a mesh filter.
  Engine::LogCapture log;
  EXPECT_EQ(themes.GetBoardMesh(1), nullptr);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "'Boards/Bare' has no mesh filter"));
  EXPECT_EQ(anchor->scene()->roots().size(), roots);
}

TEST(DataTypes, FlagsFollowTheSystemLanguage) {
  FlagContainer flags;
  flags.Flags = {Sprite{"F/US"}, Sprite{"F/DE"}, Sprite{"F/FR"}};
  flags.LanguageFlags = {{"English", Sprite{"F/US"}}, {"German", Sprite{"F/DE"}}};
  // The lookup takes two steps: German maps to the sprite F/DE, and that sprite is at position 1
  // of the list. Finnish has no mapping, takes F/US and so gives 0.
  EXPECT_EQ(flags.IndexOf(flags.FlagForLanguage("German")), 1);
  EXPECT_EQ(flags.IndexOf(flags.FlagForLanguage("Finnish")), 0) << "unmapped languages take the English flag";
  // A flag that is not listed gives -1, so the result has to be checked before it is used as an
  // index.
  EXPECT_EQ(flags.IndexOf(Sprite{"F/XX"}), -1);

  // The samples cover '-' and '_' as separators, an encoding suffix, a bare upper-case code and
  // Chinese, where the region decides between the two scripts. Unrecognised, empty and "C"
  // cultures give "Unknown" instead of failing.
  const std::vector<std::pair<std::string, std::string>> cultures = {{"en-US", "English"},
                                                                     {"de_DE.UTF-8", "German"},
                                                                     {"pt-BR", "Portuguese"},
                                                                     {"zh-CN", "ChineseSimplified"},
                                                                     {"zh-TW", "ChineseTraditional"},
                                                                     {"nb-NO", "Norwegian"},
                                                                     {"TR", "Turkish"},
                                                                     {"xx-YY", "Unknown"},
                                                                     {"", "Unknown"},
                                                                     {"C", "Unknown"}};
  for (const auto& [culture, language] : cultures) {
    EXPECT_EQ(SystemLanguageFromCulture(culture), language) << culture;
    // Whatever the conversion returns, "Unknown" included, must itself count as a language name,
    // or the two functions would disagree about the set of names.
    EXPECT_TRUE(IsSystemLanguageName(language));
  }
}

// Uses small files written on the spot, so the rules for environments and cities are tested apart
// from the authored catalogues.
TEST(DataTypes, ReaderRefusesWhatTheGameCannotUse) {
  Engine::Testing::TemporaryFolder folder("cupduel-reader");
  const std::filesystem::path& dir = folder.Path();
  Engine::Resources::SetAssetDirectory(dir.string());
  std::ofstream(dir / "Env.json") << R"({"Environments": [{"Id": 1, "Template": "Environments/Bar"},
                                                          {"Id": 1, "Template": "Environments/Beach"}]})";
  // The first city is an empty object and is accepted. The error must therefore point to index 1,
  // where "Name" is a member that cities do not declare.
  std::ofstream(dir / "Cities.json") << R"({"Cities": [{}, {"Name": "Oslo"}]})";
  std::ofstream(dir / "Env2.json") << R"({"Environments": []})";
  // An empty environment list is allowed here, unlike the lists whose emptiness is refused in the
  // cases above. The asset is named without its extension, which the loader adds.
  EXPECT_TRUE(LoadEnvironmentContainer("Env2")->Environments.empty());
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[] { LoadEnvironmentContainer("Env"); }, "Env.json: member 'Environments[1].Id' repeats"},
      {[] { LoadCityContainer("Cities"); }, "Cities.json: member 'Cities[1].Name' is not a member"},
  };
  for (const auto& [load, message] : cases) {
    try {
      load();
      // Runs only if the load returned, and prints the expected message because the cases have no
      // label of their own.
      ADD_FAILURE() << message;
    } catch (const Engine::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // A plain TEST has no TearDown, so the directory is reset by hand, before `folder` goes out of
  // scope and later tests run.
  Engine::Resources::SetAssetDirectory("");
}

}  // namespace

/*
 * Plays the match flow on a fake clock: houses and levels, bonus levels, throw turns, the match-up
 * search and the tournament bracket. Build wires the controllers over one signal bus with progress
 * kept in memory and a small catalogue. Tests choose settings and ranks before Build, write stored
 * indices before level->Initialize, which picks the house and level from them, then drive the
 * level controller and fire the signals gameplay would send. Delayed steps, such as a turn change
 * or the end of a bonus level, need Frames to come due.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "game/data/game_assets.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "game/flow/throw_turn_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/signals/signals.h"
#include "game/throwing/testing/fake_thrower.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Services::ProgressField;

namespace {

// Holds the progress in two copies: values is the live record and stored is what the last Save
// wrote, so a test can tell a value that was set from one that was saved. A field that was not set
// reads as 0.
class MemoryProgress : public Core::Services::IUserProgressStore {
 public:
  int GetProgress(ProgressField field) const override {
    auto it = values.find(field);
    return it == values.end() ? 0 : it->second;
  }
  void SetProgress(ProgressField field, int value) override { values[field] = value; }
  int CurrentFormationLevelId() const override { return formationId; }
  std::string Nickname() const override { return "Me"; }
  void Save() override {
    ++saves;
    stored = values;
  }
  std::map<ProgressField, int> values;
  std::map<ProgressField, int> stored;  // the record as last written
  int formationId = 0;
  int saves = 0;
};

// Builds a catalogue with one house per list of level ids. The seven racks are fixed, so the lists
// should use their ids alone. Each house needs as many wins as it has levels, which a test may
// lower afterwards.
std::shared_ptr<LevelContainer> MakeCatalogue(const std::vector<std::vector<int>>& houses) {
  auto c = std::make_shared<LevelContainer>();
  for (int id : {300, 301, 302, 600, 601, 1000, 1001})
    c->Levels.push_back(std::make_shared<LevelData>(LevelData{id, "Racks/Rack" + std::to_string(id)}));
  // House ids count from 1 while house indices count from 0, so the house at index 1 has id 2.
  int hid = 1;
  for (const auto& levels : houses) {
    auto h = std::make_shared<HouseData>();
    h->Id = hid++;
    h->Levels = levels;
    h->TotalMatchCount = static_cast<int>(levels.size()) + 2;
    h->TotalWinCount = static_cast<int>(levels.size());
    h->TotalThrowCount = 3;
    c->Houses.push_back(h);
  }
  // Three entries, so that a stored bonus index past the end can be seen to wrap. Level 600 is
  // also an ordinary house level, so a level id alone does not make a level a bonus level.
  c->BonusLevels = {1000, 1001, 600};
  c->TournamentLevels = {601, 302};
  return c;
}

// The services of a match's flow over one signal bus, on a fake clock.
class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The preferences are global and outlive a test, so a bonus flag left by one test would change
    // the next one's first level.
    Engine::PlayerPrefs::DeleteAll();
    // Signal types cannot be looped over directly. Each declaration is wrapped in a lambda without
    // captures, which converts to a plain function pointer and fits one list.
    for (auto declare : std::vector<void (*)(Engine::SignalBus&)>{
             [](Engine::SignalBus& b) { b.DeclareSignal<Signals::GameStartedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<Signals::Common::CoinAmountChangedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<HouseLoadedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<HouseEndedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<HouseRestartedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<LevelLoadedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<LevelStartedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<LevelQuitSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<LevelEndedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<BonusLevelStartedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<BonusLevelEndedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<BonusLevelPassedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<EnemyDefeatedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<PlayerDefeatedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<PlayerGaveUpSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<PlayerRevivedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<BallThrewSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<BallsFinishedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<ThrowTurnChangedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<ThrowTurnUsedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<MatchUpSearchStartedSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<MatchUpFoundSignal>(); },
             [](Engine::SignalBus& b) { b.DeclareSignal<MatchUpSearchEndedSignal>(); }})
      declare(bus);
  }

  // The default catalogue has a training house of two levels, an ordinary house of three and one
  // with a single level. Calling it again replaces the controllers but keeps progress and
  // settings.
  void Build(const std::vector<std::vector<int>>& houses = {{300, 301}, {300, 301, 302}, {600}}) {
    // The old controllers go in the reverse of the order they are built in, since later ones were
    // handed references to earlier ones. The catalogue is replaced after its users are gone.
    turns.reset();
    matchUp.reset();
    tournament.reset();
    nicknames.reset();
    level.reset();
    bonus.reset();
    catalogue = MakeCatalogue(houses);
    // The bonus controller comes first because the level controller takes it in its constructor.
    bonus = std::make_unique<BonusLevelController>(bus, settings, *catalogue, progress);
    level = std::make_unique<LevelController>(bus, settings, progress, *catalogue, *bonus);
    nicknames = std::make_unique<NicknameGenerator>(nicknameJson);
    tournament = std::make_unique<TournamentController>(bus, ranks, progress, *level, *catalogue, *nicknames);
    matchUp = std::make_unique<MatchUpController>(bus, settings, *level, *bonus, *tournament, *nicknames);
    turns = std::make_unique<ThrowTurnController>(bus, settings, *level);
  }

  void Frames(double seconds, double dt = 0.01) {
    // The small slack absorbs rounding in the sum, so Frames(1.6, 0.1) takes sixteen steps and not
    // seventeen.
    for (double t = 0; t < seconds - 1e-9; t += dt) {
      clock->Advance(dt);
      rt.Frame();
    }
  }

  // Plays one quick match to its end.
  void Play(bool win) {
    level->LoadQuickMatchLevel();
    level->StartLevel();
    // A bonus level has no winner, so win is ignored here. Finished balls end it after 1.5 s,
    // which the 1.6 s wait covers; then it is quit and closed as the game would, so that the next
    // call plays a house level.
    if (level->IsInBonusLevel()) {
      bus.Fire<BallsFinishedSignal>();
      Frames(1.6, 0.1);
      level->QuitLevel();
      bonus->EndBonusLevel();
      return;
    }
    if (win)
      bus.Fire(EnemyDefeatedSignal(nullptr));
    else
      bus.Fire<PlayerGaveUpSignal>();
  }

  int House() const { return progress.GetProgress(ProgressField::LastPlayedHouseIndex); }
  int LevelIndex() const { return progress.GetProgress(ProgressField::LastPlayedHouseLevelIndex); }

  // The order of the members matters: the controllers stand below all that they refer to and are
  // therefore destroyed before it.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  GameSettings settings;
  RankContainer ranks;
  MemoryProgress progress;
  std::string nicknameJson = R"(["Ada","Bo","Cy","Di"])";
  std::shared_ptr<LevelContainer> catalogue;
  std::unique_ptr<BonusLevelController> bonus;
  std::unique_ptr<LevelController> level;
  std::unique_ptr<NicknameGenerator> nicknames;
  std::unique_ptr<TournamentController> tournament;
  std::unique_ptr<MatchUpController> matchUp;
  std::unique_ptr<ThrowTurnController> turns;
};

// House 0 is training and is played once; later indices cycle over the others. With three houses,
// index h above 0 maps to 1 + (h - 1) % 2, so 3 gives 1 and 4 gives 2. The level index wraps
// within the house: 7 in a house of three levels is 7 % 3 = 1, level 301.
TEST_F(FlowTest, HouseIndicesMapOntoTheCatalogueWithTrainingPlayedOnce) {
  Build();
  struct Case {
    int houseIndex, levelIndex, house, levelId;
  } cases[] = {{0, 0, 0, 300}, {0, 1, 0, 301}, {1, 0, 1, 300}, {2, 0, 2, 600},
               {3, 2, 1, 302}, {4, 0, 2, 600}, {1, 7, 1, 301}, {5, 4, 1, 301}};
  for (const auto& c : cases) {
    SCOPED_TRACE("house index " + std::to_string(c.houseIndex) + " level index " + std::to_string(c.levelIndex));
    progress.SetProgress(ProgressField::LastPlayedHouseIndex, c.houseIndex);
    progress.SetProgress(ProgressField::LastPlayedHouseLevelIndex, c.levelIndex);
    EXPECT_EQ(level->NormalizedHouseIndex(), c.house);
    level->Initialize();
    EXPECT_EQ(level->CurrentHouse->Id, catalogue->Houses[c.house]->Id);
    EXPECT_EQ(level->CurrentLevelId, c.levelId);
  }
  // The plain modulo over every house, training included.
  EXPECT_EQ(level->GetTotalLevelCountInHouse(3), 2);
  // Index 1 is the same in both mappings, whereas 3 above wraps to 0, the training house with its
  // two levels, though NormalizedHouseIndex turns 3 into 1.
  EXPECT_EQ(level->GetTotalLevelCountInHouse(1), 3);
}

TEST_F(FlowTest, ATrainingHouseAloneIsPlayedAgainInsteadOfDividingByZero) {
  // With the training house alone there are no ordinary houses to cycle over, so the count to
  // divide by would be 0.
  Build({{300, 301}});
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 4);
  EXPECT_EQ(level->NormalizedHouseIndex(), 0);
  level->LoadQuickMatchLevel();
  EXPECT_EQ(level->CurrentLevelId, 300);
}

// A win moves to the next level and a loss stays on the same one. Each row holds a result and the
// stored house index, level index and win count after it. The win count starts again at 0 with a
// new house.
TEST_F(FlowTest, DefaultModeAdvancesThroughTheHouse) {
  Build();
  struct Step {
    bool win;
    int house, levelIndex, wins;
  } steps[] = {
      {true, 0, 1, 1},  {true, 1, 0, 0},  // training house of two levels
      {false, 1, 0, 0}, {true, 1, 1, 1}, {false, 1, 1, 1},
      {true, 1, 2, 2},  {true, 2, 0, 0}, {true, 3, 0, 0},  // a one-level house
      {true, 3, 1, 1},                                     // house index 3 plays the first ordinary house again
  };
  level->Initialize();
  std::vector<int> endedHouses;
  bus.Subscribe<HouseEndedSignal>([&](const HouseEndedSignal& s) { endedHouses.push_back(s.Index); });
  for (const auto& s : steps) {
    SCOPED_TRACE("step to house " + std::to_string(s.house) + " level " + std::to_string(s.levelIndex));
    Play(s.win);
    EXPECT_EQ(House(), s.house);
    EXPECT_EQ(LevelIndex(), s.levelIndex);
    EXPECT_EQ(progress.GetProgress(ProgressField::TotalWinCountInCurrentHouse), s.wins);
  }
  // House index 3 has been entered but not finished, so it is not in the list.
  EXPECT_EQ(endedHouses, (std::vector<int>{0, 1, 2}));
}

// In league mode a loss moves the level index on as well, but the house ends by wins. Three are
// needed and the third comes with the fifth match, so the house index stays 1 until then and both
// indices change after the last result.
TEST_F(FlowTest, LeagueModeMovesOnEveryResultAndCompletesOnWins) {
  settings.LeagueModeEnabled = true;
  Build({{300}, {300, 301, 302, 600, 601}});
  // The helper asked for five wins, one per level; with two losses that could not be reached here.
  catalogue->Houses[1]->TotalWinCount = 3;
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 1);
  level->Initialize();
  bool results[] = {true, false, true, false, true};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    EXPECT_EQ(House(), 1);
    EXPECT_EQ(LevelIndex(), i);
    Play(results[i]);
  }
  EXPECT_EQ(House(), 2);
  EXPECT_EQ(LevelIndex(), 0);
}

// Checks the order of signals and stored changes around a house's end: the level's end comes
// first, then the house's end, and the new house is announced when the next level is loaded.
TEST_F(FlowTest, LevelEndHandlersSeeTheIndicesOfTheLevelJustEnded) {
  Build();
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 1);
  progress.SetProgress(ProgressField::LastPlayedHouseLevelIndex, 2);
  level->Initialize();
  std::vector<std::string> events;
  bus.Subscribe<LevelLoadedSignal>(
      [&](const LevelLoadedSignal& s) { events.push_back("loaded " + std::to_string(s.LevelId)); });
  bus.Subscribe<LevelStartedSignal>(
      [&](const LevelStartedSignal& s) { events.push_back("started " + std::to_string(s.LevelId)); });
  // Asks the controller from inside the handler. It must still name house 1 and level 2, although
  // this win then moves the store on to house 2, level 0.
  bus.Subscribe<LevelEndedSignal>([&](const LevelEndedSignal& s) {
    events.push_back("ended " + std::to_string(s.LevelId) + " house " + std::to_string(level->CurrentHouseIndex()) +
                     " level " + std::to_string(level->CurrentHouseLevelIndex()));
  });
  bus.Subscribe<HouseEndedSignal>(
      [&](const HouseEndedSignal& s) { events.push_back("house ended " + std::to_string(s.Index)); });
  bus.Subscribe<HouseLoadedSignal>(
      [&](const HouseLoadedSignal& s) { events.push_back("house loaded " + std::to_string(s.Index)); });
  level->LoadQuickMatchLevel();
  level->StartLevel();
  // These 40 s of play are what CompletionDuration must report after the win.
  clock->Advance(40);
  rt.Frame();
  bus.Fire(EnemyDefeatedSignal(nullptr));
  EXPECT_NEAR(level->CompletionDuration, 40, 1e-3);
  // Loads the single level of house 2 and loses it, so no second house end is expected in the
  // list.
  Play(false);
  EXPECT_EQ(events,
            (std::vector<std::string>{"loaded 302", "started 302", "ended 302 house 1 level 2", "house ended 1",
                                      "house loaded 2", "loaded 600", "started 600", "ended 600 house 2 level 0"}));
}

TEST_F(FlowTest, LevelsStartAndEndOnce) {
  Build();
  level->Initialize();
  int started = 0, ended = 0;
  bus.Subscribe<LevelStartedSignal>([&] { ++started; });
  bus.Subscribe<LevelEndedSignal>([&] { ++ended; });
  level->LoadQuickMatchLevel();
  level->StartLevel();
  clock->Advance(5);
  rt.Frame();
  // Starting a level that is already running must do nothing: no second signal, and the timer
  // keeps its origin, so the duration below is still 5 s.
  level->StartLevel();
  bus.Fire(EnemyDefeatedSignal(nullptr));
  // The first defeat ended the level; the second one and the surrender find no running level and
  // change nothing.
  bus.Fire(EnemyDefeatedSignal(nullptr));
  bus.Fire<PlayerGaveUpSignal>();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_NEAR(level->CompletionDuration, 5, 1e-3);
  EXPECT_EQ(LevelIndex(), 1);
  // A quit and a restart keep the level and counters.
  level->LoadQuickMatchLevel();
  level->StartLevel();
  level->QuitLevel();
  // After a quit the same level can be started again without loading it anew. Neither step moves
  // the index, which the one win above set to 1.
  level->StartLevel();
  EXPECT_EQ(LevelIndex(), 1);
  EXPECT_EQ(level->CurrentLevelId, 301);
}

TEST_F(FlowTest, TournamentLevelsChangeNoIndexButCountAsPlayed) {
  ranks.TournamentRanks = {std::make_shared<RankData>(), std::make_shared<RankData>()};
  Build();
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 1);
  level->Initialize();
  std::vector<GameMode> modes;
  bus.Subscribe<LevelEndedSignal>([&](const LevelEndedSignal& s) { modes.push_back(s.GameMode); });
  // A won and a lost round are played, each with its own Setup, so the second does not depend on
  // how the first one left the bracket.
  for (bool win : {true, false}) {
    tournament->Setup();
    tournament->LoadRound();
    tournament->StartRound();
    if (win)
      bus.Fire(EnemyDefeatedSignal(nullptr));
    else
      bus.Fire<PlayerGaveUpSignal>();
  }
  EXPECT_EQ(modes, (std::vector<GameMode>{GameMode::Tournament, GameMode::Tournament}));
  EXPECT_EQ(House(), 1);
  EXPECT_EQ(LevelIndex(), 0);
  // Both tournament rounds count as played matches in the house although its indices stay where
  // they were.
  EXPECT_EQ(level->GetPlayedMatchCountInCurrentHouse(), 2);
}

TEST_F(FlowTest, MissingLookupsFallBackWithAnErrorLine) {
  settings.FormationEnabled = true;
  Build();
  // An id that no rack in the catalogue has, so the player's formation cannot be found either.
  progress.formationId = 4242;
  Engine::LogCapture log;
  std::shared_ptr<const LevelData> playerRack;
  int requested = 0;
  bus.Subscribe<LevelLoadedSignal>([&](const LevelLoadedSignal& s) {
    playerRack = s.PlayerLevelData;
    requested = s.LevelId;
  });
  level->LoadLevel(9999, GameMode::QuickMatch);
  // The signal passes on the id that was asked for, while CurrentLevelId names the level that is
  // really used, the first of the catalogue.
  EXPECT_EQ(requested, 9999);
  EXPECT_EQ(level->CurrentLevelId, 300);
  ASSERT_TRUE(playerRack);
  EXPECT_EQ(playerRack->Id, 300);
  level->LoadHouse(77);
  EXPECT_EQ(level->CurrentHouseId, 1);
  // One line for each failed lookup: level 9999, formation 4242 and house 77.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 3u);
  progress.formationId = 601;
  level->LoadLevel(300, GameMode::QuickMatch);
  // A known formation gives the player a rack of his own, 601, while the level loaded is 300.
  EXPECT_EQ(playerRack->Id, 601);
}

// Fires the end of houses 0 to 9 and collects those that make a bonus level due. House 0 stays out
// even at interval 1, and an interval of 0 switches bonus levels off.
TEST_F(FlowTest, BonusLevelsFollowHousesAtTheirInterval) {
  struct Case {
    int interval;
    std::vector<int> houses;  // house indices whose end schedules a bonus level
  } cases[] = {{3, {3, 6, 9}}, {2, {2, 4, 6, 8}}, {0, {}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("interval " + std::to_string(c.interval));
    settings.BonusLevelShowInterval = c.interval;
    Build();
    std::vector<int> got;
    for (int house = 0; house <= 9; ++house) {
      bus.Fire(HouseEndedSignal(1, house, true));
      if (bonus->ShouldPlayBonusLevel()) got.push_back(house);
      // No bonus level is played here to clear the flag, so it is reset by hand; otherwise all
      // houses after the first match would be collected.
      Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, 0);
    }
    EXPECT_EQ(got, c.houses);
  }
}

// Follows one bonus level from the house that earns it to the house after it. House 1 is won in
// three matches, the bonus level comes next, and the level of house 2 is loaded once the bonus
// level is closed.
TEST_F(FlowTest, ABonusLevelIsPlayedAfterAQualifyingHouseThenTheNewHouse) {
  settings.BonusLevelShowInterval = 1;
  Build();
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 1);
  progress.SetProgress(ProgressField::LastPlayedBonusLevelIndex, 4);
  level->Initialize();
  std::vector<int> loaded;
  bus.Subscribe<LevelLoadedSignal>([&](const LevelLoadedSignal& s) { loaded.push_back(s.LevelId); });
  int bonusStarts = 0, bonusEnds = 0, passed = 0;
  bus.Subscribe<BonusLevelStartedSignal>([&] { ++bonusStarts; });
  bus.Subscribe<BonusLevelEndedSignal>([&] { ++bonusEnds; });
  bus.Subscribe<BonusLevelPassedSignal>([&] { ++passed; });
  for (int i = 0; i < 3; ++i) Play(true);
  ASSERT_TRUE(bonus->ShouldPlayBonusLevel());
  std::vector<std::string> starts;
  // These two handlers are there for a single start, to record the order of the two signals, and
  // are removed right after it.
  auto s1 = bus.Subscribe<LevelStartedSignal>([&] { starts.push_back("level"); });
  auto s2 = bus.Subscribe<BonusLevelStartedSignal>([&] { starts.push_back("bonus"); });
  level->LoadQuickMatchLevel();
  level->StartLevel();
  bus.Unsubscribe(s1);
  bus.Unsubscribe(s2);
  EXPECT_EQ(starts, (std::vector<std::string>{"level", "bonus"}));
  EXPECT_TRUE(level->IsInBonusLevel());
  EXPECT_TRUE(bonus->IsDuringBonusLevel);
  // Neither defeat ends a bonus level.
  bus.Fire(EnemyDefeatedSignal(nullptr));
  bus.Fire<PlayerGaveUpSignal>();
  EXPECT_TRUE(level->IsDuringLevel);
  // Coins earned and spent are tallied.
  bus.Fire(Signals::Common::CoinAmountChangedSignal(50, 30));
  // The second argument is the change, the first is not added up: 30 - 10 = 20.
  bus.Fire(Signals::Common::CoinAmountChangedSignal(40, -10));
  EXPECT_EQ(bonus->TotalGainedCoinAmountInBonusLevel, 20);
  // A bounce shot on the last ball finishes the balls twice: the level still ends once.
  bus.Fire<BallsFinishedSignal>();
  // The first finish sets the end at 1.5 s. The second comes at 1.0 s and would set one at 2.5 s.
  // No end may be seen at 1.4 s, one at 1.6 s, and still one at 3.6 s.
  Frames(1.0, 0.1);
  bus.Fire<BallsFinishedSignal>();
  Frames(0.4, 0.1);
  EXPECT_EQ(bonusEnds, 0);
  Frames(0.2, 0.1);
  EXPECT_EQ(bonusEnds, 1);
  Frames(2.0, 0.1);
  EXPECT_EQ(bonusEnds, 1);
  level->QuitLevel();
  bonus->EndBonusLevel();
  EXPECT_EQ(passed, 1);
  EXPECT_FALSE(bonus->ShouldPlayBonusLevel());
  // The stored index goes from 4 to 5 and is not wrapped; the wrap is applied when a level is
  // chosen.
  EXPECT_EQ(progress.GetProgress(ProgressField::LastPlayedBonusLevelIndex), 5);
  Play(true);
  // Bonus index 4 of three bonus levels plays BonusLevels[1]; then the pending house 2 loads.
  EXPECT_EQ(loaded, (std::vector<int>{300, 301, 302, 1001, 600}));
  EXPECT_EQ(bonusStarts, 1);
  // A level that is no bonus level resets the tally and never adds to it.
  bus.Fire(Signals::Common::CoinAmountChangedSignal(40, 10));
  EXPECT_EQ(bonus->TotalGainedCoinAmountInBonusLevel, 0);
}

TEST_F(FlowTest, ThePassedBonusLevelIsStoredAtOnce) {
  settings.BonusLevelShowInterval = 1;
  Build();
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 2);
  progress.SetProgress(ProgressField::LastPlayedBonusLevelIndex, 1);
  level->Initialize();
  // The flag is set directly, which spares playing a whole house to earn the bonus level.
  Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, 1);
  level->LoadQuickMatchLevel();
  level->StartLevel();
  bus.Fire<BallsFinishedSignal>();
  Frames(1.6, 0.1);
  level->QuitLevel();
  // Nothing else in the test saves afterwards, so the check on the stored copy rests on a save
  // made by this call or earlier.
  bonus->EndBonusLevel();
  // Were the run to end here, the next one reads the stored record: the next bonus level.
  EXPECT_EQ(progress.stored[ProgressField::LastPlayedBonusLevelIndex], 2);
}

// The flag is compared with exactly 1, so other nonzero values do not count as set.
TEST_F(FlowTest, OnlyAStoredOneMeansABonusLevelIsDue) {
  Build();
  struct Case {
    int stored;
    bool due;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored));
    Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, c.stored);
    EXPECT_EQ(bonus->ShouldPlayBonusLevel(), c.due);
    EXPECT_EQ(bonus->IsInBonusLevel(), c.due);
  }
  Engine::PlayerPrefs::DeleteAll();
  // With the key deleted the default of 0 is read, so no bonus level is due on a fresh install.
  EXPECT_FALSE(bonus->IsInBonusLevel());
}

TEST_F(FlowTest, AReplacedBonusModeStillEndsItsBonusLevel) {
  Build();
  Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, 1);
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 2);
  level->Initialize();
  level->LoadQuickMatchLevel();
  level->StartLevel();
  ASSERT_TRUE(level->IsInBonusLevel());
  int ends = 0;
  bus.Subscribe<BonusLevelEndedSignal>([&] { ++ends; });
  bus.Fire<BallsFinishedSignal>();
  // Leaves 1.0 s of the 1.5 s wait to run when the level is quit.
  Frames(0.5, 0.1);
  // The level is left and the mode replaced within the 1.5 s: the end still comes, once.
  level->QuitLevel();
  level->SetGameMode(level->MakeHouseGameMode());
  // 0.5 + 1.2 = 1.7 s, just past the moment the end is due.
  Frames(1.2, 0.1);
  EXPECT_EQ(ends, 1);
  Frames(2.0, 0.1);
  EXPECT_EQ(ends, 1);
  // With the level flow gone nothing is fired into its bus.
  level->SetGameMode(level->MakeBonusGameMode());
  // Starts another 1.5 s wait, which is still open when the level controller is destroyed.
  bus.Fire<BallsFinishedSignal>();
  // These three were built with a reference to the level controller, so they have to go before it
  // does.
  turns.reset();
  matchUp.reset();
  tournament.reset();
  level.reset();
  Frames(2.0, 0.1);
  EXPECT_EQ(ends, 1);
}

TEST_F(FlowTest, ATournamentStartedWhileABonusLevelIsPendingIsAnOrdinaryMatch) {
  Build();
  Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, 1);
  progress.SetProgress(ProgressField::LastPlayedHouseIndex, 2);
  level->Initialize();
  level->LoadQuickMatchLevel();  // the bonus level, with its mode
  int bonusStarts = 0, ended = 0;
  bus.Subscribe<BonusLevelStartedSignal>([&] { ++bonusStarts; });
  bus.Subscribe<LevelEndedSignal>([&] { ++ended; });
  tournament->Setup();
  tournament->LoadRound();
  tournament->StartRound();
  // The stored flag is still set, but the running mode decides: the level controller does not take
  // a tournament round for a bonus level, and the bonus controller follows its answer.
  EXPECT_FALSE(level->IsInBonusLevel());
  EXPECT_FALSE(bonus->IsDuringBonusLevel);
  bus.Fire(EnemyDefeatedSignal(nullptr));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(bonusStarts, 0);
  // The tournament leaves the flag alone, so the bonus level is still due afterwards.
  EXPECT_TRUE(bonus->ShouldPlayBonusLevel());
}

using Core::Throwing::Testing::FakePlayerSide;
using Core::Throwing::Testing::FakeThrower;

// Adds one thrower per side to the flow and records each announced turn. The tests hand out balls,
// throw them and step the clock past the 2 s check and the short delay before the turn is
// announced.
class TurnTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    auto* p = Engine::GameObject::Create("Player");
    // Just the player's object carries this component, and it is in place before the thrower is
    // added.
    p->AddComponent<FakePlayerSide>();
    player = p->AddComponent<FakeThrower>();
    enemy = Engine::GameObject::Create("Enemy")->AddComponent<FakeThrower>();
    bus.Subscribe<ThrowTurnChangedSignal>(
        [this](const ThrowTurnChangedSignal& s) { turns_.push_back(s.IsPlayerTurn); });
  }
  // House 1 by default, since house 0 is training, where the turn does not change. The frames at
  // the end let the first turn be announced before the test goes on.
  void StartMatch(int houseIndex = 1) {
    progress.SetProgress(ProgressField::LastPlayedHouseIndex, houseIndex);
    level->Initialize();
    level->LoadQuickMatchLevel();
    level->StartLevel();
    Frames(0.05);
  }
  // Gives the thrower three balls and throws them all within one frame, so the wait for the turn
  // change starts at the time of the call.
  void ThrowAll(FakeThrower* t) {
    t->Initialize(3);
    for (int i = 0; i < 3; ++i) t->Throw({});
  }
  FakeThrower* player = nullptr;
  FakeThrower* enemy = nullptr;
  // The announced turns in order, true for the player. Not to be confused with turns, the
  // controller under test.
  std::vector<bool> turns_;
};

// The setting is the chance that the player starts, tested at its ends, 0 and 1, where no luck is
// involved. In training and in a bonus level the player starts even at 0.
TEST_F(TurnTest, TheStartingSideFollowsTheSettingOutsideTraining) {
  struct Case {
    float percentage;
    int house;
    bool bonus;
    bool playerStarts;
  } cases[] = {{1.0f, 1, false, true}, {0.0f, 1, false, false}, {0.0f, 0, false, true}, {0.0f, 2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("percentage " + std::to_string(c.percentage) + " house " + std::to_string(c.house));
    settings.PlayerTurnStartPercentage = c.percentage;
    Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, c.bonus ? 1 : 0);
    Build();
    turns_.clear();
    StartMatch(c.house);
    ASSERT_EQ(turns_.size(), 1u);
    EXPECT_EQ(turns_[0], c.playerStarts);
    EXPECT_EQ(player->canThrow, c.playerStarts);
    EXPECT_EQ(enemy->canThrow, !c.playerStarts);
    // Ends the running level, so the next case builds its controllers with no match in progress.
    level->QuitLevel();
  }
}

TEST_F(TurnTest, TurnsAlternateAfterTheBallsAreUsed) {
  settings.PlayerTurnStartPercentage = 1;
  Build();
  std::vector<int> used;
  bus.Subscribe<ThrowTurnUsedSignal>([&](const ThrowTurnUsedSignal& s) { used.push_back(s.Index); });
  StartMatch();
  ThrowAll(player);
  // The check comes 2 s after the last ball and the change a little later, so nothing may have
  // happened after 1.9 s and the opponent must be on turn after 2.25 s.
  Frames(1.9);
  EXPECT_EQ(turns_.size(), 1u);
  Frames(0.35);
  ASSERT_EQ(turns_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(enemy->canThrow);
  EXPECT_FALSE(player->canThrow);
  ThrowAll(enemy);
  Frames(2.3);
  EXPECT_EQ(turns_, (std::vector<bool>{true, false, true}));
  // Each of the three balls reports the number of the turn it was thrown in: 0 for the player's
  // first turn, 1 for the opponent's.
  EXPECT_EQ(used, (std::vector<int>{0, 0, 0, 1, 1, 1}));
}

TEST_F(TurnTest, AnExtraBallThrownLateDoesNotPushBackTheFirstCheck) {
  settings.PlayerTurnStartPercentage = 1;
  Build();
  StartMatch();
  ThrowAll(player);  // balls finished: the turn is checked 2 s from here
  Frames(1.0);
  // A bounce shot granted one more ball, thrown at once: its own 2 s wait starts now.
  player->IncreaseBallAmount(1);
  player->Throw({});
  // Passes the first check at 2.0 s; the next 0.25 s leave room for the delay before the change.
  // The second check is due at 3.0 s.
  Frames(1.05);
  Frames(0.25);
  // The first wait found no ball left and passed the turn; the second finds the opponent's turn
  // with balls and keeps it.
  ASSERT_EQ(turns_, (std::vector<bool>{true, false}));
  // The opponent needs balls of his own, or the second check would find none left and pass the
  // turn on. The following 1.5 s run from 2.3 to 3.8 s, past that check.
  enemy->Initialize(3);
  Frames(1.5);
  EXPECT_EQ(turns_, (std::vector<bool>{true, false}));
}

TEST_F(TurnTest, AnExtraBallLeftAtTheCheckKeepsTheTurn) {
  settings.PlayerTurnStartPercentage = 1;
  Build();
  StartMatch();
  ThrowAll(player);
  Frames(1.0);
  player->IncreaseBallAmount(1);  // not thrown yet when the 2 s are up
  // Ends 2.5 s after the last ball of the first three, so the check has run and found one ball.
  Frames(1.5);
  EXPECT_EQ(turns_, (std::vector<bool>{true}));
  // The extra ball starts a new 2 s wait, so the turn changes between 1.9 and 2.25 s from here.
  player->Throw({});
  Frames(1.9);
  EXPECT_EQ(turns_, (std::vector<bool>{true}));
  Frames(0.35);
  EXPECT_EQ(turns_, (std::vector<bool>{true, false}));
}

TEST_F(TurnTest, TrainingKeepsThePlayerOnTurn) {
  Build();
  StartMatch(0);
  ThrowAll(player);
  // Three seconds are well past the 2 s check, so a turn change would have been recorded by now.
  Frames(3);
  EXPECT_EQ(turns_, (std::vector<bool>{true}));
}

TEST_F(TurnTest, ADefeatFreezesTheTurnAndARevivePassesItToThePlayer) {
  settings.PlayerTurnStartPercentage = 0;
  Build();
  StartMatch();
  ASSERT_EQ(turns_, (std::vector<bool>{false}));
  ThrowAll(enemy);
  Frames(0.5);
  // The opponent's balls were used up 0.5 s ago. The pending check would fall within the next 2 s,
  // but the defeat must hold it back.
  bus.Fire<PlayerDefeatedSignal>();
  Frames(2.0);
  EXPECT_EQ(turns_.size(), 1u);
  bus.Fire<PlayerRevivedSignal>();
  Frames(0.25);
  EXPECT_EQ(turns_, (std::vector<bool>{false, true}));
  // A revive within the turn-change delay keeps the player's turn.
  ThrowAll(player);
  Frames(0.5);
  bus.Fire<PlayerDefeatedSignal>();
  bus.Fire<PlayerRevivedSignal>();
  Frames(3.0);
  // The second revive announces the player's turn once more. The wait from his own three balls
  // must not add a change to the opponent within the 3 s.
  EXPECT_EQ(turns_, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(player->canThrow);
}

TEST_F(TurnTest, AQuitOrEndStopsThePendingTurnSignals) {
  settings.PlayerTurnStartPercentage = 1;
  Build();
  StartMatch();
  ThrowAll(player);
  // Falls between the check at 2.0 s and the delayed announcement, so the quit has to cancel a
  // turn change that is already on its way.
  Frames(2.05);
  level->QuitLevel();
  Frames(1.0);
  EXPECT_EQ(turns_, (std::vector<bool>{true}));
  // The last ball wins the level: the turn change finds no running level.
  level->StartLevel();
  Frames(0.05);
  ThrowAll(player);
  bus.Fire(EnemyDefeatedSignal(nullptr));
  Frames(3.0);
  EXPECT_EQ(turns_, (std::vector<bool>{true, true}));
  // After the level's end no listener may be left on the thrower, or a later match would hear each
  // throw twice.
  EXPECT_EQ(player->OnThrew.Count(), 0);
}

// The time to the find varies by up to 0.25 s around the setting and is not below zero: 2 gives
// 1.75 to 2.25 s, 0.1 gives 0 to 0.35 s and -1 gives 0. The end then follows after its own fixed
// duration.
TEST_F(FlowTest, MatchUpSearchTimes) {
  struct Case {
    float found, end;
    float minFound, maxFound;
  } cases[] = {{2, 1, 1.75f, 2.25f}, {0.1f, 0.5f, 0, 0.35f}, {0, 0, 0, 0.25f}, {-1, 0.5f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("found " + std::to_string(c.found));
    settings.MatchUpScreenEnabled = true;
    settings.MatchUpFoundDuration = c.found;
    settings.MatchUpEndDuration = c.end;
    Build();
    progress.SetProgress(ProgressField::LastPlayedHouseIndex, 1);
    level->Initialize();
    for (int seed = 1; seed <= 5; ++seed) {
      // Five fixed seeds sample the variation while keeping a failure repeatable.
      Engine::Random::InitState(static_cast<uint32_t>(seed));
      double start = rt.TimeData().unscaledTime;
      double foundAt = -1, endedAt = -1;
      int continuations = 0;
      std::string opponent;
      auto f = bus.Subscribe<MatchUpFoundSignal>([&](const MatchUpFoundSignal& s) {
        foundAt = rt.TimeData().unscaledTime;
        opponent = s.Opponent->Nickname;
      });
      auto e = bus.Subscribe<MatchUpSearchEndedSignal>([&] { endedAt = rt.TimeData().unscaledTime; });
      // Both listeners capture locals of this pass, so they are added anew for each seed and must
      // not be kept after the search. Each is expected to be called once.
      matchUp->MatchUpSearchEndListener([&] {
        ++continuations;
        EXPECT_GE(endedAt, 0);  // after the end signal
      });
      matchUp->MatchUpSearchEndListener([&] { ++continuations; });
      std::vector<float> progressAtFound, progress_;
      int progressToken = matchUp->OnDuringSearch.Add([&](float p) {
        progress_.push_back(p);
        // Keeps the first progress reported once the find signal has come, which has to be full.
        if (foundAt >= 0 && progressAtFound.empty()) progressAtFound.push_back(p);
      });
      matchUp->StartMatchUp(GameMode::QuickMatch);
      EXPECT_TRUE(matchUp->IsDuringSearch);
      for (double t = 0; t < c.maxFound + c.end + 0.1; t += 0.01) {
        clock->Advance(0.01);
        rt.Frame();
        // No container drives the controller here, so the test calls its Tick after each frame.
        matchUp->Tick();
      }
      // The handler refers to vectors of this pass, so it must be removed before they go out of
      // scope.
      matchUp->OnDuringSearch.Remove(progressToken);
      ASSERT_FALSE(progress_.empty());
      // A found time of zero must not lead to a division by zero, which would show up as an
      // infinite or undefined progress.
      for (float p : progress_) EXPECT_TRUE(std::isfinite(p));
      EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
      ASSERT_FALSE(progressAtFound.empty());
      EXPECT_GE(progressAtFound[0], 1.0f - 1e-3f) << "full once the opponent is found";
      bus.Unsubscribe(f);
      bus.Unsubscribe(e);
      ASSERT_GE(foundAt, 0);
      // The slack of 0.011 is one frame of 0.01 s and a little for rounding, as signals are seen
      // on frames only.
      EXPECT_GE(foundAt - start, c.minFound - 0.011);
      EXPECT_LE(foundAt - start, c.maxFound + 0.011);
      EXPECT_NEAR(endedAt - foundAt, c.end, 0.011);
      EXPECT_EQ(continuations, 2);
      EXPECT_NE(nicknames->Nicknames().end(),
                std::find(nicknames->Nicknames().begin(), nicknames->Nicknames().end(), opponent));
      EXPECT_FALSE(matchUp->IsDuringSearch);
    }
  }
}

// Without a search the listener is called at once from StartMatchUp; with one it waits for the
// end. The setting that switches the screen off applies to quick matches, not to the tournament.
TEST_F(FlowTest, MatchUpIsSkippedInTrainingBonusOrWhenSwitchedOffButNotForTheTournament) {
  struct Case {
    const char* name;
    int house;
    bool bonus, enabled;
    GameMode mode;
    bool searches;
  } cases[] = {{"training", 0, false, true, GameMode::QuickMatch, false},
               {"bonus", 2, true, true, GameMode::QuickMatch, false},
               {"switched off", 2, false, false, GameMode::QuickMatch, false},
               {"tournament switched off", 2, false, false, GameMode::Tournament, true},
               {"quick", 2, false, true, GameMode::QuickMatch, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.MatchUpScreenEnabled = c.enabled;
    settings.MatchUpFoundDuration = 1;
    Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, c.bonus ? 1 : 0);
    Build();
    progress.SetProgress(ProgressField::LastPlayedHouseIndex, c.house);
    level->Initialize();
    tournament->Setup();
    int started = 0, continued = 0;
    auto s = bus.Subscribe<MatchUpSearchStartedSignal>([&] { ++started; });
    matchUp->MatchUpSearchEndListener([&] { ++continued; });
    matchUp->StartMatchUp(c.mode);
    EXPECT_EQ(started, c.searches ? 1 : 0);
    EXPECT_EQ(continued, c.searches ? 0 : 1);
    // Long enough for the search to end, so a searching case has continued by now too, and a
    // skipped one must not continue a second time.
    Frames(2);
    EXPECT_EQ(continued, 1);
    if (c.mode == GameMode::Tournament) {
      // A tournament search does not draw a random opponent: it shows the one the bracket has set.
      EXPECT_EQ(matchUp->CurrentCompetitor, tournament->CurrentOpponent());
    }
    bus.Unsubscribe(s);
  }
}

// Eight competitors give rounds of four, two and one match, with the player first throughout. The
// winners of matches 0 and 1 meet in the next round's match 0, those of 2 and 3 in its match 1.
// Several seeds vary who wins the other matches.
TEST_F(FlowTest, TheBracketIsDrawnRoundByRound) {
  ranks.TournamentRanks = {std::make_shared<RankData>(), std::make_shared<RankData>(), std::make_shared<RankData>(),
                           std::make_shared<RankData>()};
  Build();
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Engine::Random::InitState(seed);
    tournament->Clear();
    tournament->Setup();
    // A reference, so the results filled in when the round closes can be read through it further
    // down.
    const auto& r1 = tournament->GetRoundMatchUps(1);
    ASSERT_EQ(r1.size(), 4u);
    EXPECT_EQ(r1[0].FirstCompetitor->Nickname, "Me");
    for (const auto& m : r1) EXPECT_FALSE(m.IsFirstWon);
    EXPECT_EQ(tournament->CurrentOpponent(), r1[0].SecondCompetitor);
    // Moving on counts the player's own match as won and decides the others.
    tournament->MoveToNextRound();
    const auto& r2 = tournament->GetRoundMatchUps(2);
    ASSERT_EQ(r2.size(), 2u);
    EXPECT_TRUE(r1[0].IsFirstWon);
    auto winner = [](const MatchUpData& m) { return m.IsFirstWon ? m.FirstCompetitor : m.SecondCompetitor; };
    EXPECT_EQ(r2[0].FirstCompetitor->Nickname, "Me");
    EXPECT_EQ(r2[0].SecondCompetitor, winner(r1[1]));
    EXPECT_EQ(r2[1].FirstCompetitor, winner(r1[2]));
    EXPECT_EQ(r2[1].SecondCompetitor, winner(r1[3]));
    tournament->EndRound(true);
    const auto& r3 = tournament->GetRoundMatchUps(3);
    ASSERT_EQ(r3.size(), 1u);
    EXPECT_TRUE(r2[0].IsFirstWon);
    EXPECT_EQ(r3[0].SecondCompetitor, winner(r2[1]));
    EXPECT_EQ(tournament->CurrentOpponent(), r3[0].SecondCompetitor);
  }
  // A lost round ends the whole tournament: the round goes back to 0 and the bracket is emptied.
  tournament->EndRound(false);
  EXPECT_EQ(tournament->CurrentRound, 0);
  EXPECT_TRUE(tournament->GetRoundMatchUps(1).empty());
  Engine::LogCapture log;
  // With no bracket there is no opponent; the null answer comes with one error line.
  EXPECT_EQ(tournament->CurrentOpponent(), nullptr);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
}

// The rank moves up after a won final, round 3, in tournament mode, and wraps at the end of the
// ladder: (3 + 1) % 4 = 0. A stored 9 comes out at 2, the same as (9 + 1) % 4. In the other cases
// it stays where it was.
TEST_F(FlowTest, OnlyAWonFinalMovesUpTheRankLadder) {
  ranks.TournamentRanks = {std::make_shared<RankData>(), std::make_shared<RankData>(), std::make_shared<RankData>(),
                           std::make_shared<RankData>()};
  Build();
  struct Case {
    const char* name;
    int storedIndex, round;
    bool win;
    GameMode mode;
    int expectedIndex;
  } cases[] = {{"final won at the top", 3, 3, true, GameMode::Tournament, 0},
               {"final won", 1, 3, true, GameMode::Tournament, 2},
               {"round two won", 1, 2, true, GameMode::Tournament, 1},
               {"final lost", 1, 3, false, GameMode::Tournament, 1},
               {"quick match won", 1, 3, true, GameMode::QuickMatch, 1},
               {"index past the ladder", 9, 3, true, GameMode::Tournament, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress.SetProgress(ProgressField::TournamentRankIndex, c.storedIndex);
    tournament->FinishedRank = nullptr;
    tournament->CurrentRound = c.round;
    // The signal alone is enough to trigger the change of rank; no level has to be loaded or
    // started.
    bus.Fire(LevelEndedSignal(c.win, 601, c.mode));
    EXPECT_EQ(progress.GetProgress(ProgressField::TournamentRankIndex), c.expectedIndex);
    // FinishedRank is the rank that was just completed, the one before the step. A stored index
    // past the ladder names no entry to compare with.
    if (c.expectedIndex != c.storedIndex && c.storedIndex < 4) {
      EXPECT_EQ(tournament->FinishedRank, ranks.TournamentRanks[static_cast<size_t>(c.storedIndex)]);
    }
  }
}

TEST_F(FlowTest, AStoredRankPastTheLadderIsReportedOnceNotAtEveryRead) {
  ranks.TournamentRanks = {std::make_shared<RankData>(), std::make_shared<RankData>()};
  Build();
  progress.SetProgress(ProgressField::TournamentRankIndex, 7);
  Engine::LogCapture log;
  // 7 is beyond the two ranks, so the last one is used each time, while the error is written on
  // the first read alone.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(tournament->CurrentRank(), ranks.TournamentRanks[1]);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "stored rank index 7 lies outside the ladder of 2"));
  // A negative value falls back to the first rank. As it differs from the last bad value, it is
  // reported again, once.
  progress.SetProgress(ProgressField::TournamentRankIndex, -4);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(tournament->CurrentRank(), ranks.TournamentRanks[0]);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 2u) << "another bad value is told once too";
}

TEST_F(FlowTest, AnUnreadableNicknameListFallsBack) {
  // An empty list, JSON of the wrong shape and text that is no JSON: all three must end in the
  // fallback name.
  for (const char* json : {"[]", "{\"a\":1}", "not json"}) {
    SCOPED_TRACE(json);
    nicknameJson = json;
    // In place before Build, so that errors from reading the list in the constructor are caught
    // too.
    Engine::LogCapture log;
    Build();
    EXPECT_EQ(nicknames->GetRandomNickname(), NicknameGenerator::FallbackNickname);
    EXPECT_GE(log.Count(Engine::LogLevel::Error), 1u);
  }
}

// The authored progression: training first, a bonus level within about twenty matches, and
// houses that grow harder from world to world.
TEST_F(FlowTest, TheAuthoredProgressionReachesABonusLevelEarly) {
  // Loads the real game data from the source tree. The directory is a global setting, so it is set
  // again as soon as the assets are loaded.
  Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
  GameAssets assets = GameAssets::Load();
  Engine::Resources::SetAssetDirectory("");
  settings = *assets.Settings;
  const auto& houses = assets.Levels->Houses;
  ASSERT_GE(houses.size(), 7u);
  // At least 1, because this is the step of the loop over the worlds and a step of 0 would not end
  // it.
  int worldSize = std::max(1, settings.WorldChangeInterval);
  // The mean number of cups per level over the houses from first up to, but not including, last.
  // The last world may be cut short by the end of the list, and no levels at all give 0. Each
  // level id must exist, since the result of FindLevel is used unchecked.
  auto averageCups = [&](size_t first, size_t last) {
    double cups = 0;
    int n = 0;
    for (size_t i = first; i < last && i < houses.size(); ++i)
      for (int id : houses[i]->Levels) cups += assets.Levels->FindLevel(id)->CupCount(), ++n;
    return n ? cups / n : 0;
  };
  // Starts at house 1 to leave out training and compares each world with the one after it: the
  // average cups must not fall, and the throws of the first house must not rise.
  for (size_t w = 1; w + worldSize < houses.size(); w += worldSize) {
    SCOPED_TRACE("world from house " + std::to_string(w));
    EXPECT_LE(averageCups(w, w + worldSize), averageCups(w + worldSize, w + 2 * worldSize));
    EXPECT_GE(houses[w]->TotalThrowCount, houses[w + worldSize]->TotalThrowCount);
  }
  struct Case {
    const char* pattern;  // results in turn, repeated
    bool league;
  } cases[] = {{"W", false}, {"WWL", false}, {"WL", false}, {"W", true}, {"WWL", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.league ? " league" : " default"));
    Engine::PlayerPrefs::DeleteAll();
    // Each pattern starts as a new player, with no progress and no bonus flag.
    progress.values.clear();
    settings.LeagueModeEnabled = c.league;
    turns.reset();
    matchUp.reset();
    tournament.reset();
    nicknames.reset();
    level.reset();
    bonus.reset();
    // Built by hand instead of through Build, which would put the small test catalogue in place of
    // the authored one. The other controllers are not needed for counting matches.
    bonus = std::make_unique<BonusLevelController>(bus, settings, *assets.Levels, progress);
    level = std::make_unique<LevelController>(bus, settings, progress, *assets.Levels, *bonus);
    level->Initialize();
    EXPECT_TRUE(level->IsInTrainingLevel());
    int matches = 0;
    std::string pattern = c.pattern;
    // The limit of 100 ends the loop if no bonus level ever becomes due; the check for 20 below
    // then reports it.
    while (!bonus->ShouldPlayBonusLevel() && matches < 100) {
      level->LoadQuickMatchLevel();
      level->StartLevel();
      // Results repeat with the pattern's length: with WWL, matches 2, 5 and 8, counted from 0,
      // are lost.
      if (pattern[static_cast<size_t>(matches) % pattern.size()] == 'W')
        bus.Fire(EnemyDefeatedSignal(nullptr));
      else
        bus.Fire<PlayerGaveUpSignal>();
      ++matches;
    }
    EXPECT_LE(matches, 20);
    std::vector<int> loaded;
    auto token = bus.Subscribe<LevelLoadedSignal>([&](const LevelLoadedSignal& s) { loaded.push_back(s.LevelId); });
    level->LoadQuickMatchLevel();
    bus.Unsubscribe(token);
    ASSERT_EQ(loaded.size(), 1u);
    // The progress was cleared, so the stored bonus index is 0 and the first bonus level is
    // loaded.
    EXPECT_EQ(loaded[0], assets.Levels->BonusLevels[0]);
  }
  // Both refer to the catalogue held by the local assets, while the fixture that owns them
  // outlives this function. They must be gone before it returns.
  level.reset();
  bonus.reset();
}

}  // namespace

/*
 * Runs the whole game headlessly on a simulated clock and checks which screens a ScreenDriver
 * walks through, which buttons it presses and how the coins move. Each played test writes a stored
 * player first and boots a Game on that store, because the driver and the scripted outcomes work
 * on the container the booted game provides. From then on the condition passed to FramesUntil does
 * the work: it steps the driver, then Outcomes where matches must end, and reports whether the
 * goal is reached. Driver and Outcomes meet only through the game itself, one acting on its
 * screens, the other firing signals on its bus.
 */
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "autoplay/screen_driver.h"
#include "autoplay/stored_player_test_support.h"
#include "boot/headless_game.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_builder.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/scene_names.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/signals/signals.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/screens.h"
#include "meta/user/user_data_controller.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/orv_ads.h"

using Core::Autoplay::MatchScreens;
using Core::Autoplay::ScreenDriver;
using Core::Controller::Game::BonusLevelController;
using Core::Controller::Game::CurrencyController;
using Core::Controller::Game::LevelController;
using Core::Controller::Game::TournamentController;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

constexpr double kFrame = 1.0 / 60.0;
// The stored player of the full run: the tournament is unlocked, its fee is not there yet.
constexpr int kHouse = 2;
constexpr int kCoins = 60;

// The whole game on a simulated clock over one preferences store.
class Game {
 public:
  Game(std::shared_ptr<Engine::PreferencesStore> store, unsigned seed)
      : _game({seed, std::move(store), std::string(CUPDUEL_SOURCE_DIR) + "/data"}) {}
  bool Boot() { return _game.Boot(); }
  void Frame() { _game.Frame(); }
  // A false result means maxFrames ran out first. The condition has side effects in these tests,
  // since it also steps the driver and the outcomes.
  bool FramesUntil(const std::function<bool()>& condition, long maxFrames) {
    return _game.FramesUntil(condition, maxFrames);
  }
  // Meaningful only after Boot; PlayRun treats a null here as a game scene that did not come up.
  Engine::DiContainer* Container() const { return _game.Game(); }
  double Now() { return _game.Clock().Now(); }

 private:
  Core::Boot::HeadlessGame _game;
};

// Stands in for the thrower: once the in-game screen has been up for a while it settles the level
// with the next scripted outcome, as the last hit of a match would; a bonus level runs out of balls.
class Outcomes {
 public:
  // The subscription captures this, so the object has to stay where it was built. It must also go
  // before the game whose bus it keeps; callers get that by declaring it after their Game.
  Outcomes(Engine::DiContainer& game, std::deque<bool> wins) : _game(game), _wins(std::move(wins)) {
    auto& bus = game.Resolve<Engine::SignalBus>();
    _bus = &bus;
    // Re-arms the script for each level: one level takes at most one outcome, however long its
    // in-game screen stays up or however often it returns.
    _started = bus.Subscribe<Signals::Level::LevelStartedSignal>([this] {
      _settled = false;
      _inGameSince = -1;
    });
  }
  ~Outcomes() { _bus->Unsubscribe(_started); }

  void Step(double now) {
    auto* popups = _game.TryResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
    auto& level = _game.Resolve<LevelController>();
    // With no popup up and no in-game screen created, both sides of the comparison may be null and
    // equal, hence the separate null check before IsOpening is called.
    bool inGame = popups && popups->CurrentPopup() == popups->Get<Core::UI::Screen::InGameScreen>() &&
                  popups->CurrentPopup() && !popups->CurrentPopup()->IsOpening();
    // Leaving the screen also resets the wait, so the two seconds have to pass without a break.
    if (_settled || !level.IsDuringLevel || !inGame) {
      _inGameSince = -1;
      return;
    }
    // A negative value means not waiting. If the screen is first seen open at 10.0, steps before
    // 12.0 return and the first one at or after 12.0 settles the level.
    if (_inGameSince < 0) _inGameSince = now;
    if (now - _inGameSince < 2.0) return;
    // Set before anything is fired: if a handler starts the next level inside the Fire, its reset
    // to false must not be overwritten afterwards.
    _settled = true;
    // A bonus level uses up no scripted outcome, which is why four outcomes cover five matches in
    // PlayRun.
    if (_game.Resolve<BonusLevelController>().IsDuringBonusLevel) {
      _bus->Fire(Signals::Logic::BallsFinishedSignal());
      return;
    }
    // Once the script is used up, further levels are left running.
    if (_wins.empty()) return;
    bool win = _wins.front();
    _wins.pop_front();
    if (win)
      _bus->Fire(Signals::Logic::EnemyDefeatedSignal(nullptr));
    else
      _bus->Fire(Signals::Logic::PlayerDefeatedSignal());
  }
  // Turns true when the last outcome is taken, before its result screen is up, so callers combine
  // it with a check for that screen.
  bool Done() const { return _wins.empty(); }

 private:
  Engine::DiContainer& _game;
  Engine::SignalBus* _bus = nullptr;
  std::deque<bool> _wins;
  Engine::SignalSubscription _started;
  bool _settled = false;
  double _inGameSince = -1;
};

// A stored player in house `house` with `coins`, a bonus level pending: written by a first run.
std::shared_ptr<Engine::PreferencesStore> StoredPlayer(int house, int coins) {
  auto store = Core::Autoplay::Testing::StoreWithPlayer([house, coins](nlohmann::json& record) {
    record["UserProgress"]["LastPlayedHouseIndex"] = house;
    record["UserEarning"]["CoinAmount"] = coins;
  });
  // Makes the bonus level the first match, ahead of whatever the start screen would choose.
  store->SetInt(BonusLevelController::ShouldPlayBonusKey, 1);
  return store;
}

// What one run leaves behind, copied out so it can be compared after the game is gone. The fee
// stays 0 if there is no current rank; coinChanges holds signed amounts in the order they were
// signalled.
struct RunResult {
  std::vector<MatchScreens> matches;
  std::vector<std::string> presses;
  std::vector<int> coinChanges;
  int coinsBefore = 0, coinsAfter = 0, fee = 0, winReward = 0;
  std::vector<std::string> errors;
};

// Plays from the start screen until every scripted outcome is used and the last result is up.
RunResult PlayRun(unsigned seed) {
  RunResult run;
  // Created before the game, so errors logged during boot are captured too.
  Engine::LogCapture log;
  auto store = StoredPlayer(kHouse, kCoins);
  Game game(store, seed);
  // The fatal ASSERT macros need a function returning void, so this only records the failure; the
  // null check on the container below is what stops the run.
  EXPECT_TRUE(game.Boot());
  Engine::DiContainer* container = game.Container();
  if (!container) {
    ADD_FAILURE() << "no game scene";
    return run;
  }
  auto& coins = container->Resolve<CurrencyController>();
  run.coinsBefore = coins.CurrentCoinAmount();
  // A won level pays for the house it finished.
  auto& settings = container->Resolve<Core::Data::GameSettings>();
  run.winReward = settings.HouseBaseCoinReward + kHouse * settings.HouseIndexCoinMultiplier;
  if (auto rank = container->Resolve<TournamentController>().CurrentRank()) run.fee = rank->TournamentEnterFee;
  auto& bus = container->Resolve<Engine::SignalBus>();
  // Subscribed after boot, so only changes made during play are recorded. The handler writes into
  // the local run, so it is removed before the function returns.
  auto token = bus.Subscribe<Signals::Common::CoinAmountChangedSignal>(
      [&](const Signals::Common::CoinAmountChangedSignal& s) { run.coinChanges.push_back(s.ChangeAmount); });

  ScreenDriver driver(*container, ScreenDriver::Plain());
  // Quick match won, tournament round won, next round lost, quick match lost.
  Outcomes outcomes(*container, {true, true, false, false});
  auto* popups = container->TryResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
  // The limit is 36000 frames, ten minutes at sixty frames a second. The driver has four finished
  // matches at this point (bonus, quick and two tournament rounds); the fifth is still open while
  // the fail screen shows.
  bool finished = game.FramesUntil(
      [&] {
        driver.Step();
        outcomes.Step(game.Now());
        return outcomes.Done() && driver.Matches().size() == 4 && popups &&
               popups->Get<Core::UI::Screen::FailScreen>() != nullptr;
      },
      60 * 60 * 10);
  EXPECT_TRUE(finished) << "screens so far: " << ::testing::PrintToString(driver.CurrentScreens())
                        << " presses: " << ::testing::PrintToString(driver.Presses());
  // Closes the match still in progress. Without it Matches() would hold four entries and not the
  // five the test expects.
  driver.Flush();
  bus.Unsubscribe(token);
  run.matches = driver.Matches();
  run.presses = driver.Presses();
  run.coinsAfter = coins.CurrentCoinAmount();
  run.errors = log.Lines(Engine::LogLevel::Error);
  return run;
}

using Screens = std::vector<std::string>;

TEST(ScreenDriver, PlaysFromTheStartScreenThroughBonusQuickAndTournamentMatches) {
  RunResult run = PlayRun(7);
  struct Expected {
    const char* mode;
    bool won;
    Screens screens;
  };
  const std::vector<Expected> expected = {
      {"bonus", true, {"StartScreen", "BonusEntryScreen", "InGameScreen", "BonusScreen"}},
      {"quick", true, {"MatchUpScreen", "InGameScreen", "WinScreen", "GiftScreen"}},
      {"tournament", true, {"StartScreen", "TournamentScreen", "MatchUpScreen", "InGameScreen", "RoundWinScreen"}},
      {"tournament", false, {"TournamentScreen", "MatchUpScreen", "InGameScreen", "ReviveScreen", "RoundLoseScreen"}},
      {"quick", false, {"StartScreen", "MatchUpScreen", "InGameScreen", "ReviveScreen", "FailScreen"}},
  };
  // Fatal on purpose: the loop indexes run.matches by the expected size and would read past the
  // end of a shorter list.
  ASSERT_EQ(run.matches.size(), expected.size()) << ::testing::PrintToString(run.presses);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.matches[i].mode, expected[i].mode);
    EXPECT_EQ(run.matches[i].won, expected[i].won);
    EXPECT_EQ(run.matches[i].screens, expected[i].screens);
  }
  // The win pays before the tournament is entered; the bonus level scored nothing; the gift
  // was let go and the lost round paid nothing back.
  EXPECT_EQ(run.coinsBefore, kCoins);
  EXPECT_LT(kCoins, run.fee) << "the tournament waits for the win";
  // Comparing the whole list fixes the amounts, their order and the absence of any other change,
  // which the final balance alone could not show.
  EXPECT_EQ(run.coinChanges, (std::vector<int>{run.winReward, -run.fee}));
  EXPECT_EQ(run.coinsAfter, kCoins + run.winReward - run.fee);
  EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
}

// Each call writes its own store and boots its own game, and the first is torn down before the
// second starts, so the runs share only the seed and the starting values.
TEST(ScreenDriver, TheSameSeedAndStoredPlayerGiveTheSameRun) {
  RunResult a = PlayRun(11);
  RunResult b = PlayRun(11);
  ASSERT_EQ(a.matches.size(), b.matches.size());
  for (size_t i = 0; i < a.matches.size(); ++i) {
    EXPECT_EQ(a.matches[i].mode, b.matches[i].mode);
    EXPECT_EQ(a.matches[i].screens, b.matches[i].screens);
  }
  EXPECT_EQ(a.presses, b.presses);
  EXPECT_EQ(a.coinChanges, b.coinChanges);
}

TEST(ScreenDriver, TheStartScreenOffersTheTournamentOnlyWhenUnlockedAndAffordable) {
  struct Case {
    const char* name;
    int house;
    int coins;  // the first rank's fee is read from the catalogue
    // Added to the fee to step just across the limit. For a fee of 100 the cases would start with
    // 100, 99 and 1100 coins.
    int feeOffset;
    const char* pressed;
  };
  for (const Case& c : {
           Case{"unlocked and exactly affordable", 2, 0, 0, "StartScreen/TournamentButton"},
           Case{"unlocked, one coin short", 2, 0, -1, "StartScreen/PlayButton"},
           Case{"affordable but locked", 1, 1000, 0, "StartScreen/PlayButton"},
       }) {
    SCOPED_TRACE(c.name);
    int fee = 0;
    {
      // The fee of the rank a stored player starts at.
      auto store = StoredPlayer(c.house, 0);
      // Lives in an inner scope so that this game is gone before the one under test is built.
      Game probe(store, 3);
      ASSERT_TRUE(probe.Boot());
      auto rank = probe.Container()->Resolve<TournamentController>().CurrentRank();
      ASSERT_TRUE(rank);
      fee = rank->TournamentEnterFee;
    }
    // A fresh store, so nothing the probe may have saved carries over.
    auto store = StoredPlayer(c.house, c.coins + fee + c.feeOffset);
    Game game(store, 3);
    ASSERT_TRUE(game.Boot());
    ScreenDriver driver(*game.Container(), ScreenDriver::Plain());
    ASSERT_TRUE(game.FramesUntil(
        [&] {
          driver.Step();
          return !driver.Presses().empty();
        },
        600));
    // Only the first press shows the choice made on the start screen.
    EXPECT_EQ(driver.Presses().front(), c.pressed);
  }
}

TEST(ScreenDriver, PressesOnlyWhatAClickOnTheScreenReaches) {
  auto store = StoredPlayer(0, 0);
  Game game(store, 5);
  ASSERT_TRUE(game.Boot());
  auto* popups = game.Container()->TryResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
  ASSERT_TRUE(popups);
  // The driver is not stepped while waiting, so nothing can be pressed before the cover is in
  // place.
  ASSERT_TRUE(game.FramesUntil([&] { return popups->Get<Core::UI::Screen::StartScreen>() != nullptr; }, 600));
  // A full-screen picture over the start screen's buttons takes every click.
  Engine::GameObject* cover = Engine::UI::Build::Child(
      "Cover", popups->Get<Core::UI::Screen::StartScreen>()->gameObject(), {0, 0}, {1080, 1920});
  cover->AddComponent<Engine::UI::Image>();
  ScreenDriver driver(*game.Container(), ScreenDriver::Plain());
  // Gives the driver 120 frames under the cover, the same number it gets once the cover is gone,
  // so the missing presses can be put down to the cover.
  for (int i = 0; i < 120; ++i) {
    driver.Step();
    game.Frame();
  }
  EXPECT_TRUE(driver.Presses().empty()) << ::testing::PrintToString(driver.Presses());
  // Rules out that nothing was pressed merely because the start screen had closed.
  EXPECT_NE(popups->Get<Core::UI::Screen::StartScreen>(), nullptr);
  Engine::Destroy(cover);
  ASSERT_TRUE(game.FramesUntil(
      [&] {
        driver.Step();
        return !driver.Presses().empty();
      },
      120));
  EXPECT_EQ(driver.Presses(), (std::vector<std::string>{"StartScreen/PlayButton"}));
}

TEST(ScreenDriver, ANewcomerLooksRoundEveryMenuItHasNotSeenOneAfterEachResult) {
  Engine::LogCapture log;
  auto store = StoredPlayer(kHouse, 700);
  Game game(store, 9);
  ASSERT_TRUE(game.Boot());
  ScreenDriver::Options options = ScreenDriver::Plain();
  // House 2 has the tournament unlocked, so it is switched off here to keep the matches to bonus
  // and quick ones.
  options.playTournaments = false;
  options.habits.newcomer = true;
  ScreenDriver driver(*game.Container(), options);
  Outcomes outcomes(*game.Container(), {false, false, false, false, false});
  ASSERT_TRUE(game.FramesUntil(
      [&] {
        driver.Step();
        outcomes.Step(game.Now());
        // Using up the losses is not enough: the flag menu is the last errand expected and may be
        // opened after the final result.
        return outcomes.Done() && driver.ScreensSeen().count("FlagScreen");
      },
      60 * 60 * 10))
      << ::testing::PrintToString(driver.Presses());
  // The menus in turn, the formations straight from the fail screen; a never-watching player
  // takes no video even as a newcomer.
  std::vector<std::string> errands;
  for (const std::string& press : driver.Presses()) {
    if (press.find("Video") != std::string::npos || press.find("Revive") != std::string::npos) ADD_FAILURE() << press;
    // StartScreen/FormationButton is collected though it is not expected, so a detour to the
    // formations from the wrong screen shows up as a mismatch.
    if (press == "StartScreen/StoreButton" || press == "FailScreen/FormationButton" ||
        press == "StartScreen/FormationButton" || press == "StartScreen/SettingsButton" ||
        press == "StartScreen/FlagButton")
      errands.push_back(press);
  }
  EXPECT_EQ(errands, (std::vector<std::string>{"StartScreen/StoreButton", "FailScreen/FormationButton",
                                               "StartScreen/SettingsButton", "StartScreen/FlagButton"}))
      << ::testing::PrintToString(driver.Presses());
  EXPECT_TRUE(log.Lines(Engine::LogLevel::Error).empty())
      << ::testing::PrintToString(log.Lines(Engine::LogLevel::Error));
}

// The name is the bare class name, without its namespaces; the screen lists and the part of each
// press before the slash are compared in this form.
TEST(ScreenDriver, NamesScreensByTheirClass) {
  EXPECT_EQ(Core::Autoplay::ScreenName(typeid(Core::UI::Screen::WinScreen)), "WinScreen");
  EXPECT_EQ(Core::Autoplay::ScreenName(typeid(Core::UI::Screen::RoundLoseScreen)), "RoundLoseScreen");
}

}  // namespace

/*
 * Plays whole matches through HeadlessGame and checks which screens each one passed. Play() drives
 * one run to its end and copies out its lines, records and errors, so the tests judge plain data
 * after the game is gone. ResultScreen() gives the screen that a record's mode and result call
 * for. One test starts without a store, one from a stored player with a bonus pending, and one
 * compares two runs of the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include "autoplay/screen_autoplay.h"
#include "autoplay/stored_player_test_support.h"
#include "boot/headless_game.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "game/flow/bonus_level_controller.h"
#include "meta/user/user_data_controller.h"

using Core::Autoplay::MatchLine;
using Core::Autoplay::MatchRecord;
using Core::Autoplay::ScreenAutoplay;
using Core::Autoplay::ScriptedPlayer;
using Core::Boot::HeadlessGame;

namespace {

// lines grows by one for each match reported, so an unfinished run still shows the matches it got
// through.
struct Played {
  std::vector<std::string> lines;
  std::vector<MatchRecord> records;
  std::vector<std::string> errors;
  bool finished = false;
  std::string stuck;  // where an unfinished run stood
};

Played Play(unsigned seed, int matches, std::shared_ptr<Engine::PreferencesStore> store = nullptr) {
  Played out;
  // Made before the game, so it is there while the game starts and is destroyed after it.
  Engine::LogCapture log;
  HeadlessGame::Options options;
  options.seed = seed;
  options.store = store;
  options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
  HeadlessGame game(options);
  ScriptedPlayer::Options play;
  play.matches = matches;
  ScreenAutoplay autoplay(game.Runtime(), play);
  autoplay.OnMatchFinished = [&](const MatchRecord& r) { out.lines.push_back(MatchLine(r)); };
  // The limit is 14,400 frames a match, 86,400 for six: a run that stalls ends there with finished
  // false instead of hanging the test.
  out.finished = game.FramesUntil(
      [&] {
        autoplay.Step();
        return autoplay.Finished();
      },
      60L * 60 * 4 * matches);
  // Copied because autoplay ends with this function. The few matches played here stay far below
  // the 200 at which old records are dropped, so the list is complete.
  out.records = autoplay.Records();
  if (!out.finished && autoplay.Driver())
    out.stuck = "screens " + ::testing::PrintToString(autoplay.Driver()->CurrentScreens()) + " presses " +
                ::testing::PrintToString(autoplay.Driver()->Presses());
  out.errors = log.Lines(Engine::LogLevel::Error);
  return out;
}

// The screen a match's results must show, by mode and result (a won final shows the tournament's win).
std::string ResultScreen(const MatchRecord& r) {
  if (r.mode == "bonus") return "BonusScreen";
  if (r.mode == "tournament") {
    // A lost match needs no look at the screens; a won one is taken for the final only if
    // TournamentWinScreen is among those it passed.
    if (!r.won) return "RoundLoseScreen";
    // The final's win ends the tournament on its own screen.
    bool final = std::find(r.screens.begin(), r.screens.end(), "TournamentWinScreen") != r.screens.end();
    return final ? "TournamentWinScreen" : "RoundWinScreen";
  }
  return r.won ? "WinScreen" : "FailScreen";
}

TEST(ScreenAutoplay, ThrowsInTheMatchesAndReportsTheScreensEachPassed) {
  Played run = Play(5, 6);
  ASSERT_TRUE(run.finished) << ::testing::PrintToString(run.lines) << run.stuck;
  // Stops the test on a wrong count, since records[0] is read next.
  ASSERT_EQ(run.records.size(), 6u);
  // A new player's first match is a training level: Play leads straight into it, no search.
  EXPECT_EQ(run.records[0].house, 0);
  EXPECT_EQ(run.records[0].screens,
            (std::vector<std::string>{"StartScreen", "InGameScreen", ResultScreen(run.records[0])}));
  for (const MatchRecord& r : run.records) {
    SCOPED_TRACE(MatchLine(r));
    EXPECT_GT(r.throws, 0) << "the scripted player threw";
    const auto& s = r.screens;
    EXPECT_NE(std::find(s.begin(), s.end(), "InGameScreen"), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), ResultScreen(r)), s.end());
    // For a match that began at StartScreen the text sought is "screens":["StartScreen", so the
    // printed list must open with the first screen passed.
    EXPECT_NE(MatchLine(r).find("\"screens\":[\"" + s.front() + "\""), std::string::npos);
  }
  int won = static_cast<int>(std::count_if(run.records.begin(), run.records.end(), [](auto& r) { return r.won; }));
  EXPECT_GT(won, 0);
  EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
}

// A stored player in house 2 (the tournament unlocked) with 60 coins and a bonus level pending.
std::shared_ptr<Engine::PreferencesStore> StoredPlayer() {
  auto store = Core::Autoplay::Testing::StoreWithPlayer([](nlohmann::json& record) {
    record["UserProgress"]["LastPlayedHouseIndex"] = 2;
    record["UserEarning"]["CoinAmount"] = 60;
  });
  // The pending bonus is a key of its own in the store, not part of the player's record edited
  // above.
  store->SetInt(Core::Controller::Game::BonusLevelController::ShouldPlayBonusKey, 1);
  return store;
}

TEST(ScreenAutoplay, ABonusLevelQuickMatchesAndATournamentMatchOnTheScreens) {
  Played run = Play(4, 6, StoredPlayer());
  ASSERT_TRUE(run.finished) << ::testing::PrintToString(run.lines) << run.stuck;
  std::vector<std::string> modes;
  for (const auto& r : run.records) modes.push_back(r.mode);
  ASSERT_GE(run.records.size(), 3u);
  // The pending bonus level first, then a quick match whose win pays the tournament's fee.
  EXPECT_EQ(run.records[0].mode, "bonus");
  EXPECT_EQ(run.records[0].screens,
            (std::vector<std::string>{"StartScreen", "BonusEntryScreen", "InGameScreen", "BonusScreen"}));
  // The tournament match may stand anywhere in the list; only its presence is checked.
  EXPECT_NE(std::find(modes.begin(), modes.end(), "tournament"), modes.end()) << ::testing::PrintToString(run.lines);
  for (const MatchRecord& r : run.records) {
    SCOPED_TRACE(MatchLine(r));
    const auto& s = r.screens;
    // A won final ends the tournament on its own screen instead of a round's.
    bool wonFinal = r.mode == "tournament" && r.won && std::find(s.begin(), s.end(), "TournamentWinScreen") != s.end();
    EXPECT_TRUE(wonFinal || std::find(s.begin(), s.end(), ResultScreen(r)) != s.end())
        << ::testing::PrintToString(run.lines);
    if (r.mode == "tournament") {
      EXPECT_NE(std::find(s.begin(), s.end(), "MatchUpScreen"), s.end());
    }
  }
  EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
}

TEST(ScreenAutoplay, TheSameSeedGivesTheSameLines) {
  Played a = Play(9, 3);
  Played b = Play(9, 3);
  ASSERT_TRUE(a.finished);
  // Equal lines also show that b reported three matches, as a did, so b.finished needs no check of
  // its own.
  EXPECT_EQ(a.lines, b.lines);
}

}  // namespace

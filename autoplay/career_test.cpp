#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autoplay/screen_autoplay.h"
#include "autoplay/stored_player_test_support.h"
#include "boot/headless_game.h"
#include "engine/core/log.h"
#include "engine/di/di_container.h"
#include "engine/prefs/preferences_store.h"
#include "game/data/formation_container.h"
#include "game/data/game_settings.h"
#include "game/data/rank_container.h"
#include "game/data/reward_settings.h"
#include "game/data/store_container.h"
#include "game/flow/bonus_level_controller.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "meta/progression/currency_controller.h"
#include "meta/user/user_data_controller.h"

using Core::Autoplay::CoinEntry;
using Core::Autoplay::MatchLine;
using Core::Autoplay::MatchRecord;
using Core::Autoplay::ScreenAutoplay;
using Core::Autoplay::ScreenDriver;
using Core::Autoplay::ScriptedPlayer;
using Core::Boot::HeadlessGame;

namespace {

constexpr int kHouse = 2;
constexpr int kCoins = 700;

// A stored player at the first level of house 2 with 700 coins, a bonus level pending and a strong
// opponent: written by a first run. House 2 gives a coin gift for its first level (always the coin
// gift: the store gifts start a house later) and a formation for its second; the tournament is open.
std::shared_ptr<Engine::PreferencesStore> StoredPlayer() {
  auto store = Core::Autoplay::Testing::StoreWithPlayer([](nlohmann::json& record) {
    record["UserProgress"]["LastPlayedHouseIndex"] = kHouse;
    record["UserProgress"]["LastPlayedHouseLevelIndex"] = 0;
    record["UserEarning"]["CoinAmount"] = kCoins;
  });
  store->SetInt(Core::Controller::Game::BonusLevelController::ShouldPlayBonusKey, 1);
  // An opponent at the top of its points, so that matches are lost (and revived) too.
  store->SetInt(Core::Ai::DefaultEnemyAiStrategy::TotalAiPointKey, 100);
  return store;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The price the catalogues give "cup 3", "skin 2" or "formation 603"; -1 when unknown.
int PriceOf(Engine::DiContainer& game, const std::string& item) {
  auto& store = game.Resolve<Core::Data::StoreContainer>();
  auto& formations = game.Resolve<Core::Data::FormationContainer>();
  size_t space = item.find(' ');
  if (space == std::string::npos) return -1;
  std::string kind = item.substr(0, space);
  int id = std::stoi(item.substr(space + 1));
  if (kind == "cup")
    if (auto cup = store.FindCup(id)) return cup->Price;
  if (kind == "skin")
    if (auto skin = store.FindSkin(id)) return skin->Price;
  if (kind == "formation")
    if (auto formation = formations.GetFormation(id)) return formation->Price;
  return -1;
}

// A career on the shipped habits, but a newcomer's: it takes every offer the first time (the gift's
// video, a revive) and looks round the menus it has not seen after its first results, where the
// store sells it something it can afford. It wanders off to a menu after every result and keeps out
// of tournaments (the screen tests play those). So the first win (house 2's first level) claims a
// coin gift, and in ten matches every menu, a purchase and a revive happen whatever the draws.
TEST(Career, SpendsWatchesClaimsAndVisitsTheScreensWithEveryCoinAPaymentOrAPrize) {
  Engine::LogCapture log;
  HeadlessGame::Options options;
  const unsigned seed = 1;
  options.seed = seed;
  options.store = StoredPlayer();
  options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
  HeadlessGame game(options);
  ScriptedPlayer::Options play;
  play.matches = 10;
  ScreenDriver::Options habits;
  habits.seed = seed;
  habits.habits.newcomer = true;
  habits.habits.wander = 1.0;
  habits.habits.reserve = 1000000;
  ScreenAutoplay autoplay(game.Runtime(), play, habits);
  std::vector<std::string> lines;
  autoplay.OnMatchFinished = [&](const MatchRecord& r) { lines.push_back(MatchLine(r)); };

  // Every change of the balance as the bus tells it, and what is equipped just after a purchase.
  std::vector<int> changes;
  int coinsAtStart = -1;
  std::vector<std::pair<std::string, bool>> boughtAndEquipped;
  size_t ledgerSeen = 0;
  bool subscribed = false;
  Engine::SignalSubscription token;
  bool finished = game.FramesUntil(
      [&] {
        autoplay.Step();
        Engine::DiContainer* container = game.Game();
        if (container && !subscribed) {
          subscribed = true;
          coinsAtStart = container->Resolve<Core::Controller::Game::CurrencyController>().CurrentCoinAmount();
          token = container->Resolve<Engine::SignalBus>().Subscribe<Signals::Common::CoinAmountChangedSignal>(
              [&](const Signals::Common::CoinAmountChangedSignal& s) { changes.push_back(s.ChangeAmount); });
        }
        if (const ScreenDriver* driver = autoplay.Driver(); driver && container) {
          const auto& earning = container->Resolve<Core::Data::User::UserDataController>().Record().UserEarning;
          for (; ledgerSeen < driver->Ledger().size(); ++ledgerSeen) {
            const CoinEntry& e = driver->Ledger()[ledgerSeen];
            if (e.reason != "bought") continue;
            int id = std::stoi(e.item.substr(e.item.find(' ') + 1));
            bool equipped = e.item.rfind("cup", 0) == 0    ? earning.CurrentCupId == id
                            : e.item.rfind("skin", 0) == 0 ? earning.CurrentSkinId == id
                                                           : earning.CurrentFormationLevelId == id;
            boughtAndEquipped.emplace_back(e.item, equipped);
          }
        }
        return autoplay.Finished();
      },
      60L * 60 * 5 * play.matches);
  ASSERT_TRUE(finished) << ::testing::PrintToString(lines)
                        << (autoplay.Driver() ? ::testing::PrintToString(autoplay.Driver()->Presses()) : "");
  const ScreenDriver& driver = *autoplay.Driver();
  Engine::DiContainer& container = *game.Game();
  container.Resolve<Engine::SignalBus>().Unsubscribe(token);
  SCOPED_TRACE(::testing::PrintToString(lines));

  // Every screen a career on the shipped settings reaches in these matches.
  for (const char* screen :
       {"StartScreen", "MatchUpScreen", "InGameScreen", "WinScreen", "FailScreen", "ReviveScreen", "GiftScreen",
        "BonusEntryScreen", "BonusScreen", "StoreScreen", "FormationScreen", "SettingsScreen", "FlagScreen"})
    EXPECT_TRUE(driver.ScreensSeen().count(screen)) << screen;

  // Coins are conserved: the ledger is every change the bus told, and they add up to the balance.
  ASSERT_EQ(coinsAtStart, kCoins);
  std::vector<int> ledgerAmounts;
  int sum = 0;
  for (const CoinEntry& e : driver.Ledger()) {
    ledgerAmounts.push_back(e.amount);
    sum += e.amount;
  }
  EXPECT_EQ(ledgerAmounts, changes);
  EXPECT_EQ(kCoins + sum, container.Resolve<Core::Controller::Game::CurrencyController>().CurrentCoinAmount());

  // Each change is a payment or a prize of the game's data, of the amount the data gives.
  auto& settings = container.Resolve<Core::Data::GameSettings>();
  auto& rewards = container.Resolve<Core::Data::RewardSettings>();
  auto& ranks = container.Resolve<Core::Data::RankContainer>();
  auto houseReward = [&](int amount, int base, int perHouse) {
    for (int h = 0; h <= 20; ++h)
      if (amount == base + h * perHouse) return true;
    return false;
  };
  int lastWin = 0, bonusCups = 0;
  std::map<std::string, int> reasons;
  for (const CoinEntry& e : driver.Ledger()) {
    SCOPED_TRACE(e.reason + " " + std::to_string(e.amount) + " on " + e.screen + " " + e.item);
    ++reasons[e.reason];
    if (e.reason == "win") {
      EXPECT_TRUE(houseReward(e.amount, settings.HouseBaseCoinReward, settings.HouseIndexCoinMultiplier));
      lastWin = e.amount;
    } else if (e.reason == "win more") {
      EXPECT_EQ(e.amount, lastWin * (settings.WinMoreCoinMultiplier - 1));
    } else if (e.reason == "gift") {
      bool known = false;
      for (int a : rewards.GiftCoinAmounts)
        for (int h = 1; h <= 20; ++h) known = known || e.amount == a * h;
      EXPECT_TRUE(known);
    } else if (e.reason == "bonus cup") {
      EXPECT_GT(e.amount, 0);
      bonusCups += e.amount;
    } else if (e.reason == "bonus win more") {
      EXPECT_EQ(e.amount, 2 * bonusCups);
    } else if (e.reason == "fee" || e.reason == "tournament prize") {
      bool known = false;
      for (const auto& rank : ranks.TournamentRanks)
        known =
            known || (e.reason == "fee" ? -e.amount == rank->TournamentEnterFee : e.amount == rank->TournamentPrize);
      EXPECT_TRUE(known);
    } else if (e.reason == "video") {
      EXPECT_TRUE(
          houseReward(e.amount, settings.CoinRewardAmountForVideoWatch, settings.CoinRewardAmountForVideoWatch));
    } else if (e.reason == "bought") {
      EXPECT_EQ(-e.amount, PriceOf(container, e.item));
    } else {
      ADD_FAILURE() << "a change of the coins that is neither a payment nor a prize";
    }
    if (e.reason != "bonus cup" && e.reason != "bonus win more") bonusCups = 0;
  }
  EXPECT_GT(reasons["win"], 0);

  // Something from the store was bought, and the new look is the equipped one.
  bool storeItem = false;
  for (const auto& [item, equipped] : boughtAndEquipped) {
    SCOPED_TRACE(item);
    EXPECT_TRUE(equipped);
    storeItem = storeItem || item.rfind("cup", 0) == 0 || item.rfind("skin", 0) == 0;
  }
  EXPECT_TRUE(storeItem) << ::testing::PrintToString(driver.Presses());

  // A gift claimed by its video, and a revive by a video.
  EXPECT_TRUE(Has(driver.Presses(), "GiftScreen/ClaimButton"));
  EXPECT_GT(reasons["gift"], 0);
  EXPECT_TRUE(Has(driver.Presses(), "ReviveScreen/ReviveButton"));
  EXPECT_GT(driver.Revives(), 0);
  bool revivedInALine = false;
  for (const auto& line : lines) revivedInALine = revivedInALine || line.find("\"revive\"") != std::string::npos;
  EXPECT_TRUE(revivedInALine);
  EXPECT_TRUE(log.Lines(Engine::LogLevel::Error).empty())
      << ::testing::PrintToString(log.Lines(Engine::LogLevel::Error));
}

}  // namespace

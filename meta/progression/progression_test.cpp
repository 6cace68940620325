/*
 * Checks the house mapping and its sums, coins, trophies, rank names and stored level results on a
 * world with the level flow and an in-memory store. The fixtures rebuild the world first and then
 * the controller; some controllers read the record or the store while they are constructed, so
 * settings and stored values are set before Make. Tests then play levels through the flow or fire
 * a level end straight on the bus, and compare the controller, the record or the stored text.
 * Small rewards keep the expected numbers easy to work out by hand, and INT_MAX reaches the ends
 * of the int range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "engine/core/log.h"
#include "framework/prefs/preference_extensions.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/house_index.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/progression/rank_controller.h"
#include "meta/progression/stats_controller.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using Engine::PlayerPrefs;
using Signals::Common::CoinAmountChangedSignal;
using Signals::Level::LevelEndedSignal;

namespace {

TEST(HouseIndex, TrainingOnceThenCycle) {
  struct Case {
    int house, count, expected;
  };
  // With four houses the cycle is 1, 2, 3: index 4 and index 7 both come back to house 1, and 8
  // gives 2. A negative index, or a catalogue of one house or none, gives 0.
  for (const Case& c : {Case{0, 4, 0}, Case{1, 4, 1}, Case{3, 4, 3}, Case{4, 4, 1}, Case{7, 4, 1}, Case{8, 4, 2},
                        Case{-2, 4, 0}, Case{5, 1, 0}, Case{5, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.house) + " of " + std::to_string(c.count));
    EXPECT_EQ(NormalizedHouseIndex(c.house, c.count), c.expected);
  }
}

TEST(HouseIndex, SumOverHousesMatchesTheSumHouseByHouseAndSaturates) {
  // The catalogues include a single house, which has no cycle, and uneven sizes, where a wrong
  // cycle position would change the sum.
  for (const std::vector<int>& counts : {std::vector<int>{1}, {1, 2, 6}, {3, 3, 3, 3}, {2, 5}, {4, 1, 7, 2, 9}}) {
    auto levels = MetaTest::MakeLevels(counts);
    for (auto [base, step] : {std::pair{10, 5}, {0, 0}, {7, 0}, {0, 3}, {100, -2}}) {
      // Starts at -1 to cover a negative and an empty range, and runs to 40 so that even the
      // five-house catalogue goes round its cycle several times.
      for (int end = -1; end <= 40; ++end) {
        long long expected = 0;
        // The plain loop over the houses is the reference for the closed form.
        for (int k = 0; k < end; ++k)
          expected += static_cast<long long>(LevelCountOfHouse(*levels, k)) * (base + k * step);
        ASSERT_EQ(SumOverHouses(*levels, end, base, step), expected)
            << counts.size() << " houses, end " << end << ", base " << base << ", step " << step;
      }
    }
    // A stored index that large would take minutes house by house and overflow any int.
    EXPECT_EQ(SumOverHouses(*levels, INT_MAX, 10, 5), INT_MAX);
    // The falling step makes later houses cost trophies, so the sum runs past the lower end of the
    // range instead.
    EXPECT_EQ(SumOverHouses(*levels, INT_MAX, 10, -5), INT_MIN);
    // Even one house with one level sums to about 2 to the power 92 here, far past 64 bits, which
    // is why the sum is held in 128 bits.
    EXPECT_EQ(SumOverHouses(*levels, INT_MAX, INT_MAX, INT_MAX), INT_MAX);
  }
  EXPECT_EQ(SumOverHouses(LevelContainer{}, 5, 10, 5), 0) << "no catalogue, no trophies";
}

TEST(HouseIndex, AStoredLevelIndexPastItsHouseIsWrappedOutsideLeagueMode) {
  MetaTest::World world({2, 3, 5});
  struct Case {
    int house, level;
    bool league;
    int expected;
    bool said;
  };
  // House 1 has three levels, so level 3 wraps to 0, and 1000000 wraps to 0 in the five levels of
  // house 2. House 3 plays house 1 again, so level 4 becomes 1. In league mode 7 stays, though it
  // lies past the house.
  for (const Case& c : {Case{1, 2, false, 2, false}, Case{1, 3, false, 0, true}, Case{2, 1000000, false, 0, true},
                        Case{3, 4, false, 1, true}, Case{0, 1, false, 1, false}, Case{1, 7, true, 7, false}}) {
    SCOPED_TRACE(std::to_string(c.house) + "/" + std::to_string(c.level) + (c.league ? " league" : ""));
    world.Build(c.house, c.level);
    // The capture starts after Build, so only lines from the call under test are counted.
    Engine::LogCapture log;
    EXPECT_EQ(NormalizeStoredLevelIndex(*world.user, *world.levels, c.league), c.said);
    EXPECT_EQ(world.user->Progress().LastPlayedHouseLevelIndex, c.expected);
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), c.said ? 1u : 0u);
    // Reads the stored text as well, since a wrap that changed only the record in memory would
    // come back on the next run.
    auto stored = nlohmann::json::parse(PlayerPrefs::GetString("UserDataKey"));
    EXPECT_EQ(stored["UserProgress"]["LastPlayedHouseLevelIndex"].get<int>(), c.expected);
  }
}

class Coins : public ::testing::Test {
 protected:
  // Build replaces the record and the level flow the controller refers to, so the controller is
  // made anew each time.
  void Make(int house) {
    world.Build(house);
    coins = std::make_unique<CurrencyController>(world.bus, world.settings, *world.user, *world.level);
  }
  // Declared before coins, so the controller is destroyed while the bus and the record still
  // exist.
  MetaTest::World world;
  std::unique_ptr<CurrencyController> coins;
};

TEST_F(Coins, BonusCupRewardBySizeAndHouse) {
  world.settings.BonusIndexCoinMultiplier = 10;
  struct Case {
    int house;
    float size;
    int expected;
  };
  // The expected coins fit (house - 1) * 10 times a factor that falls evenly from 5 at size 0 to 1
  // at size 1. House 3 at size 0.5 gives 2 * 10 * 3 = 60, and house 2 at 0.25 gives 1 * 10 * 4 =
  // 40. House 1 pays nothing at either size.
  for (const Case& c : {Case{3, 0.0f, 100}, Case{3, 1.0f, 20}, Case{3, 0.5f, 60}, Case{1, 0.0f, 0}, Case{1, 1.0f, 0},
                        Case{2, 0.25f, 40}}) {
    SCOPED_TRACE(std::to_string(c.house) + " / " + std::to_string(c.size));
    Make(c.house);
    EXPECT_EQ(coins->GetBonusLevelCupCoinReward(c.size), c.expected);
  }
}

TEST_F(Coins, LevelRewardUsesTheHouseOfTheEndedLevel) {
  world.settings.HouseBaseCoinReward = 50;
  world.settings.HouseIndexCoinMultiplier = 25;
  Make(2);
  world.level->SetCurrentHouseLevelIndex(2);  // last of three levels
  world.PlayQuickMatch(true);
  EXPECT_EQ(world.level->CurrentHouseIndex(), 3) << "the flow moved on";
  // The reward is for house 2, where the level was played, and so 100; house 3 would give 125.
  EXPECT_EQ(coins->GetCurrentLevelCoinReward(), 50 + 2 * 25);
}

TEST_F(Coins, BalancesAndRewardsHoldTheIntRange) {
  world.settings.HouseBaseCoinReward = 50;
  world.settings.HouseIndexCoinMultiplier = 25;
  world.settings.BonusIndexCoinMultiplier = 1000;
  Make(INT_MAX);
  // Only 10 below the top, so adding 30 can't be held in an int.
  coins->SetCurrentCoinAmount(INT_MAX - 10);
  coins->IncreaseCoin(30);
  EXPECT_EQ(coins->CurrentCoinAmount(), INT_MAX) << "never wraps to a debt";
  coins->SetCurrentCoinAmount(INT_MIN + 1);
  coins->DecreaseCoin(5);
  EXPECT_EQ(coins->CurrentCoinAmount(), INT_MIN);
  coins->SetCurrentCoinAmount(0);
  // The negative of INT_MIN doesn't fit an int, so taking it off a balance of 0 has to end at the
  // top of the range.
  coins->DecreaseCoin(INT_MIN);
  EXPECT_EQ(coins->CurrentCoinAmount(), INT_MAX);
  EXPECT_EQ(coins->GetBonusLevelCupCoinReward(0.0f), INT_MAX);
  // The level reward reads the house noted at a level end, so one is fired before it is asked for.
  world.bus.Fire(LevelEndedSignal(true, 300, GameMode::QuickMatch));
  EXPECT_EQ(coins->GetCurrentLevelCoinReward(), INT_MAX);
}

TEST_F(Coins, EveryChangeSavesThenFiresOnce) {
  Make(1);
  std::vector<std::pair<int, int>> fired;
  // The handler reads the stored text while the signal is being delivered, so a save made after
  // the announcement would fail here.
  world.bus.Subscribe<CoinAmountChangedSignal>([&](const CoinAmountChangedSignal& s) {
    // The record is stored before anyone hears of the change.
    auto stored = nlohmann::json::parse(PlayerPrefs::GetString("UserDataKey"));
    EXPECT_EQ(stored["UserEarning"]["CoinAmount"].get<int>(), s.CoinAmount);
    fired.emplace_back(s.CoinAmount, s.ChangeAmount);
  });
  coins->IncreaseCoin(30);
  coins->DecreaseCoin(45);
  // The second value is the signed change. DecreaseCoin doesn't check the balance, so 30 - 45
  // leaves -15, and the affordability checks below use that debt.
  EXPECT_EQ(fired, (std::vector<std::pair<int, int>>{{30, 30}, {-15, -45}}));
  EXPECT_FALSE(coins->CanAfford(1));
  EXPECT_TRUE(coins->CanAfford(-15));
}

// Three levels per house, base 10, step +5.
class Trophies : public ::testing::Test {
 protected:
  void SetUp() override {
    world.settings.HouseBaseTrophyReward = 10;
    world.settings.TrophyIncreaseAmountAtWin = 5;
    world.settings.TrophyDecreasePercentageAtLose = 0.5f;
  }
  // The mode and the stored trophies are set before Build, and the board is made last, because its
  // constructor already reads the mode and works out the starting count and the bounds.
  void Make(int house, int level, bool league = false, int storedTrophies = 0) {
    world.settings.LeagueModeEnabled = league;
    world.defaults.UserEarning.TrophyAmount = storedTrophies;
    world.Build(house, level);
    board = std::make_unique<LeaderboardController>(world.bus, world.settings, world.flags, *world.levels, world.ranks,
                                                    *world.user, *world.level, world.nicknames);
  }
  int Stored() const { return world.user->Record().UserEarning.TrophyAmount; }
  MetaTest::World world;
  std::unique_ptr<LeaderboardController> board;
};

TEST_F(Trophies, DefaultModeStepsAndBounds) {
  Make(2, 1);
  struct Case {
    int house, step, lowest, highest;
  };
  // Each house adds three times its step: 3 * 10 = 30, then 30 + 3 * 15 = 75, then 75 + 3 * 20 =
  // 135. House -1 still has a step, 10 - 5 = 5, but no house lies below it, so both bounds are 0.
  for (const Case& c : {Case{0, 10, 0, 30}, Case{1, 15, 30, 75}, Case{2, 20, 75, 135}, Case{-1, 5, 0, 0}}) {
    SCOPED_TRACE(c.house);
    EXPECT_EQ(board->GetHouseTrophyIncreaseAmount(c.house), c.step);
    EXPECT_EQ(board->GetLowestTrophyCountInHouse(c.house), c.lowest);
    EXPECT_EQ(board->GetHighestTrophyCountInHouse(c.house), c.highest);
  }
  EXPECT_EQ(Stored(), 95) << "recomputed from the position at start";
  world.PlayQuickMatch(true);
  EXPECT_EQ(Stored(), 115);
  // Sets the same position up again, which puts the count back to 95. A default-mode loss then
  // takes nothing off.
  Make(2, 1);
  world.PlayQuickMatch(false);
  EXPECT_EQ(Stored(), 95);
}

TEST_F(Trophies, BoundsPastTheCatalogueUseThePlayedHouse) {
  // Training house of 1 level, then houses of 2 and 6 levels, cycling: house 3 plays the 2-level one.
  world.levels = MetaTest::MakeLevels({1, 2, 6});
  Make(0, 0);
  // Houses 0 to 3 play 1, 2, 6 and 2 levels, which gives 10 + 30 + 120 + 50 = 210. House 4 plays
  // the six-level house at its own step of 30, so its upper bound is 210 + 180 = 390.
  int lowest4 = 1 * 10 + 2 * 15 + 6 * 20 + 2 * 25;
  EXPECT_EQ(board->GetLowestTrophyCountInHouse(4), lowest4);
  EXPECT_EQ(board->GetHighestTrophyCountInHouse(4), lowest4 + 6 * 30);
  EXPECT_EQ(board->GetTotalTrophyCountInHouse(3), 2 * 25);
}

TEST_F(Trophies, AHugeHouseIndexStartsAtOnceAndHoldsTheIntRange) {
  for (bool league : {false, true}) {
    SCOPED_TRACE(league ? "league" : "default");
    world.settings.TrophyIncreaseAmountAtWin = 1000;
    // The constructor works out the count and the bounds for this index, so a loop over the houses
    // would show here as a very long run.
    Make(INT_MAX, INT_MAX, league, INT_MAX);
    EXPECT_EQ(board->GetHouseTrophyIncreaseAmount(INT_MAX), INT_MAX);
    EXPECT_EQ(board->GetHighestTrophyCountInHouse(INT_MAX), INT_MAX);
    // In both modes the lower bound is already INT_MAX, so the upper one less its offset falls
    // below it and the middle opponents take the lower end.
    auto& entries = board->GetHouseLeaderboard(INT_MAX);
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) EXPECT_GE(e->TrophyCount, 0) << "nothing wrapped to a negative count";
    board->TrophyCountBeforeMatch = INT_MAX;
    world.bus.Fire(LevelEndedSignal(true, 300, GameMode::QuickMatch));
    EXPECT_EQ(Stored(), INT_MAX);
  }
}

TEST_F(Trophies, LeagueRunningCount) {
  // After three matches of house 2, two of them won, with 95 trophies: the house began at 65.
  Make(2, 0, true, 95);
  world.level->LoadQuickMatchLevel();
  for (bool won : {true, false, true}) {
    world.level->StartLevel();
    world.level->EndLevel(won);
    world.level->LoadQuickMatchLevel();
  }
  // Fixes the present count, so that the expected start follows only from the matches played: 95 +
  // 1 * 10 - 2 * 20 = 65.
  world.user->Earning().TrophyAmount = 95;
  EXPECT_EQ(board->GetHouseTrophyDecreaseAmount(2), 10);
  EXPECT_EQ(board->GetLowestTrophyCountInHouse(2), 65);

  struct Case {
    const char* name;
    int before;
    bool won;
    int expected;
  };
  Make(2, 0, true, 0);
  world.level->LoadQuickMatchLevel();
  // House 2 has a step of 20 and a loss of 10, so 40 becomes 60 or 30, and 4 stops at 0. One win
  // in three matches doesn't complete the house, so the upper bound plays no part.
  for (const Case& c : {Case{"win", 40, true, 60}, Case{"loss", 40, false, 30}, Case{"loss below zero", 4, false, 0}}) {
    SCOPED_TRACE(c.name);
    // Has to be set before StartLevel, because the board notes the count to add to when the level
    // starts.
    world.user->Earning().TrophyAmount = c.before;
    world.level->StartLevel();
    world.level->EndLevel(c.won);
    EXPECT_EQ(Stored(), c.expected);
    world.level->LoadQuickMatchLevel();
  }
}

TEST_F(Trophies, LeagueWinThatCompletesTheHouseGivesTheHighestBound) {
  Make(1, 0, true, 500);
  world.level->LoadQuickMatchLevel();
  int highest = board->StoredHighestTrophyCount();
  // With no match played yet, the house begins at the stored 500, and three wins at a step of 15
  // give an upper bound of 545.
  EXPECT_EQ(highest, board->StoredLowestTrophyCount() + 3 * 15);
  for (int i = 0; i < 3; ++i) {
    world.level->StartLevel();
    world.user->Earning().TrophyAmount = 7;  // whatever the running count
    // The second start makes the board note 7 as the count before the match, so the win alone
    // would give 7 + 15 = 22. Only the rule for a completed house brings the count to 545.
    world.level->StartLevel();
    world.level->EndLevel(true);
    if (i < 2) world.level->LoadQuickMatchLevel();
  }
  EXPECT_EQ(Stored(), highest);
}

TEST_F(Trophies, TournamentWinUnderDefaultModeAddsTheStep) {
  Make(2, 1);
  world.level->LoadLevel(601, GameMode::Tournament);
  world.level->StartLevel();
  world.level->EndLevel(true);
  // The board goes by the level controller's game mode, not by the mode in the signal, so a
  // tournament level won at house 2 adds that house's step.
  EXPECT_EQ(Stored(), 95 + 20);
}

TEST_F(Trophies, LeaderboardGenerationAndReRank) {
  Make(2, 1);
  auto& list = board->GetHouseLeaderboard(2);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(board->Player->Nickname, "Me");
  EXPECT_EQ(board->Player->TrophyCount, 95);
  EXPECT_EQ(board->Player->ProfilePicture.Path, "Flags/US");
  int low = board->StoredLowestTrophyCount(), high = board->StoredHighestTrophyCount();
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(list[i - 1]->TrophyCount, list[i]->TrophyCount);
    }
    if (list[i] == board->Player) continue;
    // Both ends are strict: the lowest opponent stands 1 to 4 above the lower bound, the highest 1
    // to 4 below the upper one, and the rest are drawn between them.
    EXPECT_GT(list[i]->TrophyCount, low);
    EXPECT_LT(list[i]->TrophyCount, high);
    EXPECT_FALSE(list[i]->ProfilePicture.IsNull());
  }
  // The same house gives the same list object with the same opponents.
  auto first = list;
  EXPECT_EQ(&board->GetHouseLeaderboard(2), &list);
  EXPECT_EQ(board->GetHouseLeaderboard(2), first);

  // Changing the count doesn't move the entry; the rank changes only once the list is reordered. A
  // count above the upper bound leads the list, and -1 puts the player last, at 19.
  board->Player->TrophyCount = high + 100;
  board->ReorderCurrentLeaderboard();
  EXPECT_EQ(board->IndexOfPlayer(), 0);
  board->Player->TrophyCount = -1;
  board->ReorderCurrentLeaderboard();
  EXPECT_EQ(board->IndexOfPlayer(), 19);

  // The restart empties the cached list, so the next call for the same house builds a new one.
  world.level->RestartHouse();
  auto& fresh = board->GetHouseLeaderboard(2);
  bool allSame = true;
  for (size_t i = 0; i < fresh.size(); ++i) allSame = allSame && fresh[i] == first[i];
  EXPECT_FALSE(allSame) << "a restart makes new opponents";
}

TEST_F(Trophies, StableOrderKeepsThePlayerAboveEqualCounts) {
  // One-level houses with no step: every bound is 0 and the range of the middle draw is inverted.
  world.levels = MetaTest::MakeLevels({1, 1});
  world.settings.HouseBaseTrophyReward = 0;
  world.settings.TrophyIncreaseAmountAtWin = 0;
  Make(1, 0);
  auto& list = board->GetHouseLeaderboard(1);
  ASSERT_EQ(list.size(), 20u);
  int above = 0, middle = 0;
  for (auto& entry : list) {
    if (entry == board->Player) continue;
    EXPECT_GE(entry->TrophyCount, -4);
    EXPECT_LE(entry->TrophyCount, 4);
    if (entry->TrophyCount > 0) ++above;
    if (entry->TrophyCount == list.front()->TrophyCount) ++middle;
  }
  // The lowest opponent and the 17 middle ones share one count from 1 to 4, and the highest has
  // one from -4 to -1. The player, at 0, stands below the 18 and above the last.
  EXPECT_EQ(board->IndexOfPlayer(), above) << "the player sits right below the higher counts";
  EXPECT_EQ(middle, 18) << "the empty range gives its lower end";
}

TEST_F(Trophies, FlagIndexOutsideTheListShowsNoFlag) {
  // The world has two flags, so -1 and 2 lie just outside either end of the list.
  for (int flag : {-1, 2}) {
    SCOPED_TRACE(flag);
    world.defaults.UserEarning.FlagIndex = flag;
    // The index is written to the preference as well as the defaults, so both places name the same
    // flag when the record is made.
    PlayerPrefs::SetInt("SelectedFlagKey", flag);
    Make(1, 0);
    board->GetHouseLeaderboard(5);
    EXPECT_TRUE(board->Player->ProfilePicture.IsNull());
  }
}

TEST(RankNames, RomanNumeralsPastTheList) {
  MetaTest::World world;
  world.Build();
  for (const char* name : {"N0", "N1", "N2"})
    world.ranks.HouseRanks.push_back(std::make_shared<RankData>(RankData{name}));
  RankController ranks(world.bus, world.settings, world.flags, world.ranks, *world.level, world.nicknames);
  struct Case {
    int house;
    const char* expected;
  };
  // With three names, the numeral counts houses past index 2: 11 gives 9, IX. House 4001 gives
  // 3999, the largest number plain Roman numerals write, and higher houses keep it. A negative
  // index takes the first name.
  for (const Case& c : {Case{0, "N0"}, Case{2, "N2"}, Case{3, "N2 I"}, Case{4, "N2 II"}, Case{11, "N2 IX"},
                        Case{12, "N2 X"}, Case{4001, "N2 MMMCMXCIX"}, Case{100000, "N2 MMMCMXCIX"}, Case{-1, "N0"}}) {
    SCOPED_TRACE(c.house);
    EXPECT_EQ(ranks.GetHouseRankName(c.house), c.expected);
  }
  world.ranks.HouseRanks.clear();
  Engine::LogCapture log;
  EXPECT_EQ(ranks.GetHouseRankName(1), "");
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no house rank"));
}

class Stats : public ::testing::Test {
 protected:
  std::vector<int> Results() const {
    std::vector<int> r;
    for (int i = 0; i < stats->GetCachedLevelResultCount(); ++i) r.push_back(stats->GetCachedLevelResult(i));
    return r;
  }
  // Make leaves the store alone, so a result list stored beforehand is what the new controller
  // reads.
  void Make() {
    world.Build();
    stats = std::make_unique<StatsController>(world.bus, *world.level);
  }
  // Fires the end straight on the bus, so results can be given in any order without playing
  // levels.
  void End(bool won, GameMode mode = GameMode::QuickMatch) { world.bus.Fire(LevelEndedSignal(won, 300, mode)); }
  MetaTest::World world;
  std::unique_ptr<StatsController> stats;
};

TEST_F(Stats, FirstRunWinLossAndTournament) {
  Make();
  // The first run writes its list while the controller is constructed, before a level has ended.
  EXPECT_EQ(PlayerPrefs::GetString("LevelResultKey"), "Af//////////////////////////");
  int changed = 0;
  world.bus.Subscribe<Signals::Common::StatsChangedSignal>([&] { ++changed; });
  End(true);
  End(false);
  EXPECT_EQ(Results(), (std::vector<int>{-1, -1, -1, 1, 0}));
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(Vennik::Utilities::PreferenceExtensions::GetIntArray("LevelResultKey"),
            (std::vector<int32_t>{-1, -1, -1, 1, 0}));
  // A tournament end neither enters the list nor fires a change.
  End(true, GameMode::Tournament);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(Results(), (std::vector<int>{-1, -1, -1, 1, 0}));
  for (bool won : {true, true, false, true}) End(won);
  // The newest result is last and the oldest drops out: -1, -1, -1, 1, 0 followed by 1, 1, 0, 1
  // leaves 0, 1, 1, 0, 1.
  EXPECT_EQ(Results(), (std::vector<int>{0, 1, 1, 0, 1}));
  // A later run reads the stored five back.
  stats = std::make_unique<StatsController>(world.bus, *world.level);
  EXPECT_EQ(Results(), (std::vector<int>{0, 1, 1, 0, 1}));
}

TEST_F(Stats, StoredResultsOtherThanLossWinOrNoneReadAsNoneWithOneLine) {
  Vennik::Utilities::PreferenceExtensions::SetIntArray(StatsController::LevelResultKey, {7, 1, -5, 0, 2147483647});
  // The capture has to start before Make, because the stored list is checked while the controller
  // is constructed.
  Engine::LogCapture log;
  Make();
  // Only -1, 0 and 1 are kept; the other values become -1 in their own places, so the order of the
  // good ones holds. One line names the three bad values together.
  EXPECT_EQ(Results(), (std::vector<int>{-1, 1, -1, 0, -1}));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "stored level results 7, -5, 2147483647"));
}

TEST_F(Stats, StoredArraysOfOtherShapesAreNormalisedToFive) {
  struct Case {
    const char* name;
    const char* stored;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"documented text", "AQEAAAAAAAAA////////////////", {1, 0, -1, -1, -1}},
      {"empty array", "AQ==", {-1, -1, -1, -1, -1}},
      {"corrupt", "not base64!", {-1, -1, -1, -1, -1}},
      {"two results", "AQEAAAAAAAAA", {-1, -1, -1, 1, 0}},
  };
  // A short list is filled with -1 at the front, so its results stay the newest; an empty or
  // unreadable one gives five times -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own store, so the win recorded at the end of one case doesn't reach the
    // next.
    PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
    PlayerPrefs::SetString("LevelResultKey", c.stored);
    Make();
    EXPECT_EQ(Results(), c.expected);
    End(true);
    auto expected = c.expected;
    // The expected list moves as the queue does: the oldest result leaves the front and the win
    // joins the end.
    expected.erase(expected.begin());
    expected.push_back(1);
    EXPECT_EQ(Results(), expected) << "the queue stays five long";
  }
  // Seven stored results keep the newest five.
  PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
  Vennik::Utilities::PreferenceExtensions::SetIntArray("LevelResultKey", {1, 1, 0, 0, 1, 0, 1});
  Make();
  // The first two results, 1 and 1, are dropped, and the remaining five keep their order.
  EXPECT_EQ(Results(), (std::vector<int>{0, 0, 1, 0, 1}));
}

}  // namespace

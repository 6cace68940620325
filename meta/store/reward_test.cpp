/*
 * Checks RewardController's rules for coin and formation gifts, partly through direct questions
 * about house and level indices, partly by playing quick matches and asking about the level just
 * finished. Make rebuilds the controllers for a given house and level, and a change to the stored
 * defaults takes effect through it.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "framework/popups/popup_manager.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/store/formation_controller.h"
#include "meta/store/reward_controller.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

class Gifts : public ::testing::Test {
 protected:
  // The numbers are the level counts of houses 0 to 5; the tests rely on house 3 having five and
  // on house 4 having more than one.
  Gifts() : world({3, 5, 4, 5, 3, 4}) {
    world.rt.Scenes().CreateScene("Game");
    popups = Engine::GameObject::Create("PopupManager")->AddComponent<PopupManager>();
    for (int id : {300, 301, 302})
      formations.Formations.push_back(std::make_shared<FormationData>(FormationData{id, {}, 10}));
  }
  ~Gifts() override {
    rewards.reset();
    formation.reset();
    coins.reset();
    world.Clear();
  }
  // Resets the controllers in the reverse order of their making, since the later ones were given
  // references to the earlier, and before the world they refer to is rebuilt.
  void Make(int house = 1, int level = 0) {
    rewards.reset();
    formation.reset();
    coins.reset();
    world.Build(house, level);
    coins = std::make_unique<CurrencyController>(world.bus, world.settings, *world.user, *world.level);
    // No shower is passed: these tests never open a preview.
    formation = std::make_unique<FormationController>(world.bus, *world.user, *coins, *popups, *world.levels,
                                                      formations, nullptr);
    rewards = std::make_unique<RewardController>(world.bus, settings, *world.level, *formation);
  }
  std::vector<int> Houses(bool (RewardController::*rule)(int) const, int upTo) const {
    std::vector<int> out;
    for (int h = 0; h <= upTo; ++h)
      if ((rewards.get()->*rule)(h)) out.push_back(h);
    return out;
  }

  MetaTest::World world;
  PopupManager* popups = nullptr;
  RewardSettings settings;
  FormationContainer formations;
  std::unique_ptr<CurrencyController> coins;
  std::unique_ptr<FormationController> formation;
  std::unique_ptr<RewardController> rewards;
};

TEST_F(Gifts, FormationGiftHouses) {
  struct Case {
    int atStart, gap;
    std::vector<int> houses;
  };
  // With 2 at the start and gap 3, houses 1 and 2 qualify outright, then 5, 8 and 11, where the
  // index less 2 is a multiple of 3. With a gap of 1 no house from 1 on is left out.
  for (const Case& c :
       {Case{2, 3, {1, 2, 5, 8, 11}}, Case{0, 4, {4, 8, 12}}, Case{3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // A gap of 0 lets only the houses at the start qualify.
        Case{2, 0, {1, 2}}, Case{0, 0, {}}, Case{1, -3, {1}}}) {
    SCOPED_TRACE(std::to_string(c.atStart) + "/" + std::to_string(c.gap));
    settings.ConsecutiveFormationRewardCountAtStart = c.atStart;
    settings.FormationRewardGapAfterStart = c.gap;
    Make();
    EXPECT_EQ(Houses(&RewardController::IsFormationGiftHouse, 12), c.houses);
  }
}

TEST_F(Gifts, CoinGiftHouses) {
  struct Case {
    int start, gap;
    std::vector<int> houses;  // those whose first level pays a coin gift
  };
  // Start 0 with gap 3 pays at 3, 6 and 9 but not at 0, although 0 is a multiple of 3.
  for (const Case& c : {Case{2, 2, {2, 4, 6, 8, 10}}, Case{0, 3, {3, 6, 9}}, Case{5, 1, {5, 6, 7, 8, 9, 10}},
                        // A gap of 0: no house past the start, and never the training house.
                        Case{0, 0, {}}, Case{3, 0, {}}}) {
    SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.gap));
    settings.CoinGiftStartHouseIndex = c.start;
    settings.CointGiftGapAfterStart = c.gap;
    Make();
    std::vector<int> paying;
    for (int h = 0; h <= 10; ++h) {
      if (rewards->CanEarnCoinPrize(0, h, nullptr)) paying.push_back(h);
      EXPECT_FALSE(rewards->CanEarnCoinPrize(1, h, nullptr)) << "only the first level of a house";
    }
    EXPECT_EQ(paying, c.houses);
  }
}

TEST_F(Gifts, FormationGiftLevelIsTheSecondToLast) {
  Make();
  HouseData five;
  five.Levels = {300, 301, 302, 303, 304};
  HouseData one;
  one.Levels = {300};
  struct Case {
    const HouseData* house;
    int level;
    bool gift;
  };
  // Five levels put the gift at index 3, as 5 = 3 + 2. A single level would need index -1, so such
  // a house has no gift level in play.
  for (const Case& c : {Case{&five, 3, true}, Case{&five, 4, false}, Case{&five, 2, false}, Case{&one, 0, false},
                        Case{&one, -1, true}, Case{nullptr, 3, false}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(rewards->IsFormationGiftLevel(c.level, c.house), c.gift);
  }
}

TEST_F(Gifts, CoinPrizeIsAnAmountTimesTheHouse) {
  settings.GiftCoinAmounts = {50, 100};
  settings.CoinGiftStartHouseIndex = 2;
  settings.CointGiftGapAfterStart = 2;
  Make(4, 0);
  world.PlayQuickMatch(true);
  EXPECT_TRUE(rewards->CanEarnCoinPrizeInFinishedLevel());
  std::set<int> seen;
  // Thirty seeds, so that both amounts turn up; in house 4 they give 50 * 4 = 200 and 100 * 4 =
  // 400.
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Engine::Random::InitState(seed);
    seen.insert(rewards->GetCoinPrize());
  }
  EXPECT_EQ(seen, (std::set<int>{200, 400}));

  // The next level of the same house pays none.
  world.PlayQuickMatch(true);
  EXPECT_FALSE(rewards->CanEarnCoinPrizeInFinishedLevel());

  // Takes effect without another Make, because the controller holds the settings by reference.
  settings.GiftCoinAmounts.clear();
  Engine::LogCapture log;
  EXPECT_EQ(rewards->GetCoinPrize(), 0);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no gift coin amounts"));
}

TEST_F(Gifts, FormationPrizeFollowsTheGiftListAndOwnership) {
  settings.ConsecutiveFormationRewardCountAtStart = 3;
  settings.FormationRewardGapAfterStart = 2;
  struct Case {
    std::vector<int> giftIds;
    std::vector<int> owned;
    bool due;
    int prize;  // 0: none
  };
  // House 3 lies within the first three, so it is a gift house in each case, and the outcome turns
  // on the gift list and ownership alone.
  for (const Case& c : {
           Case{{301, 302, 300}, {}, true, 301},
           Case{{301, 302, 300}, {301}, true, 302},
           Case{{301, 302}, {301, 302}, false, 0},
           // Every formation owned, whatever the list says.
           Case{{999}, {300, 301, 302}, false, 0},
           // An id the catalogue lacks is never owned: it blocks the ids after it.
           Case{{301, 999, 302}, {301}, true, 0},
           Case{{}, {}, false, 0},
       }) {
    SCOPED_TRACE(c.giftIds.size());
    settings.GiftFormationIds = c.giftIds;
    world.defaults.UserEarning.OwnedFormationLevels = c.owned;
    // House 3 has five levels: index 3 is its gift level.
    Make(3, 3);
    world.PlayQuickMatch(true);
    EXPECT_EQ(rewards->CanEarnFormationPrizeInFinishedLevel(), c.due);
    auto prize = rewards->GetFormationPrize();
    EXPECT_EQ(prize ? prize->LevelId : 0, c.prize);
  }

  // Not the gift level, or not a gift house: nothing due even with prizes left.
  settings.GiftFormationIds = {301};
  world.defaults.UserEarning.OwnedFormationLevels = {};
  Make(3, 2);
  world.PlayQuickMatch(true);
  EXPECT_FALSE(rewards->CanEarnFormationPrizeInFinishedLevel());
  // House 3 is passed for its five levels, while the index decides the house rule: (4 - 3) % 2 is
  // 1 and earns nothing, (5 - 3) % 2 is 0 and does.
  EXPECT_FALSE(rewards->CanEarnFormationPrize(3, 4, world.levels->Houses[3].get()));
  EXPECT_TRUE(rewards->CanEarnFormationPrize(3, 5, world.levels->Houses[3].get()));
}

}  // namespace

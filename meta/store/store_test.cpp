/*
 * Checks the store's rules against a small catalogue: choosing, owning, buying, random picks,
 * clicks on item buttons and the 3D preview. A test first edits the default player record or the
 * catalogue, then calls Make, which builds the world and the controllers from them. Clicks, tab
 * changes and popup closings are raised directly on their events, with no real screen open. The
 * fixture records the resulting signals in four id lists, which the tests compare with what they
 * expect.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "framework/popups/popup_manager.h"
#include "game/sides/character_animation.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/screens/screens.h"
#include "meta/store/store_controller.h"
#include "meta/store/store_shower.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using Core::UI::Screen::StoreScreen;
using Core::UI::Screen::StoreTabType;
using Core::UI::View::StoreButtonView;
using Signals::Common::CupSelectedSignal;
using Signals::Common::CupViewedSignal;
using Signals::Common::SkinSelectedSignal;
using Signals::Common::SkinViewedSignal;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

// Each pair is an id and a price. Catalogue order follows the argument order, which matters
// because the first item is the fallback choice. Template paths stay unset; StorePreview fills
// them in.
std::shared_ptr<StoreContainer> MakeStore(std::vector<std::pair<int, int>> cups,
                                          std::vector<std::pair<int, int>> skins) {
  auto store = std::make_shared<StoreContainer>();
  for (auto [id, price] : cups) {
    auto cup = std::make_shared<CupData>();
    cup->Id = id;
    cup->Price = price;
    store->Cups.push_back(cup);
  }
  for (auto [id, price] : skins) {
    auto skin = std::make_shared<SkinData>();
    skin->Id = id;
    skin->Price = price;
    store->Skins.push_back(skin);
  }
  return store;
}

// Shared set-up for the store tests. It does not call Make itself, so that a test can change the
// defaults or swap the catalogue beforehand.
class Store : public ::testing::Test {
 protected:
  // The recording handlers are subscribed before any controller exists, so the choice announced
  // while a controller is being built is caught too.
  Store() {
    world.rt.Scenes().CreateScene("Game");
    popups = Engine::GameObject::Create("PopupManager")->AddComponent<PopupManager>();
    world.bus.Subscribe<SkinSelectedSignal>(
        [this](const SkinSelectedSignal& s) { skinSelected.push_back(s.SkinData->Id); });
    world.bus.Subscribe<CupSelectedSignal>(
        [this](const CupSelectedSignal& s) { cupSelected.push_back(s.CupData->Id); });
    world.bus.Subscribe<SkinViewedSignal>([this](const SkinViewedSignal& s) { skinViewed.push_back(s.SkinData->Id); });
    world.bus.Subscribe<CupViewedSignal>([this](const CupViewedSignal& s) { cupViewed.push_back(s.CupData->Id); });
  }
  ~Store() override {
    // The order matters: the store controller holds a reference to the currency controller, and
    // both were built on the world's bus and user data, so the world is cleared last.
    controller.reset();
    coins.reset();
    world.Clear();
  }
  // Can be called again within one test, but the store controller has to be reset first: replacing
  // coins destroys the currency controller that the old store controller still refers to.
  void Make() {
    world.Build(1);
    coins = std::make_unique<CurrencyController>(world.bus, world.settings, *world.user, *world.level);
    controller = std::make_unique<StoreController>(world.bus, *store, *popups, *world.user, *coins);
  }
  Core::Data::User::UserEarning& Earning() { return world.user->Earning(); }

  MetaTest::World world;
  PopupManager* popups = nullptr;
  std::shared_ptr<StoreContainer> store = MakeStore({{1, 100}, {2, 250}, {3, 400}}, {{11, 50}, {12, 300}});
  std::unique_ptr<CurrencyController> coins;
  std::unique_ptr<StoreController> controller;
  std::vector<int> skinSelected, cupSelected, skinViewed, cupViewed;
};

// The catalogue holds skins 11 and 12 and cups 1 to 3, so a stored skin of 0 or 99 resolves to 11
// and a stored cup of 0 to 1. The resolved item must also end up in the owned list.
TEST_F(Store, StartResolvesTheChosenItemsOrFallsBackToTheFirst) {
  struct Case {
    int skinId, cupId;
    std::vector<int> ownedSkins, ownedCups;
    int chosenSkin, chosenCup;
    std::vector<int> expectOwnedSkins, expectOwnedCups;
  };
  for (const Case& c : {
           // An editor default of 0: the first items are chosen and owned.
           Case{0, 0, {}, {}, 11, 1, {11}, {1}},
           // Known choices stay as they are.
           Case{12, 3, {11, 12}, {1, 3}, 12, 3, {11, 12}, {1, 3}},
           // A removed skin falls back; the first skin already owned is not listed twice.
           Case{99, 2, {11}, {1, 2}, 11, 2, {11}, {1, 2}},
       }) {
    SCOPED_TRACE(std::to_string(c.skinId) + "/" + std::to_string(c.cupId));
    world.defaults.UserEarning.CurrentSkinId = c.skinId;
    world.defaults.UserEarning.CurrentCupId = c.cupId;
    world.defaults.UserEarning.OwnedSkins = c.ownedSkins;
    world.defaults.UserEarning.OwnedCups = c.ownedCups;
    // The fixture's handlers outlive each controller, so without clearing, the announcements of
    // the previous case would still be in the lists.
    skinSelected.clear();
    cupSelected.clear();
    controller.reset();
    Make();
    EXPECT_EQ(controller->CurrentSkin->Id, c.chosenSkin);
    EXPECT_EQ(controller->CurrentCup->Id, c.chosenCup);
    EXPECT_EQ(Earning().OwnedSkins, c.expectOwnedSkins);
    EXPECT_EQ(Earning().OwnedCups, c.expectOwnedCups);
    EXPECT_EQ(skinSelected, std::vector<int>{c.chosenSkin}) << "announced once at start";
    EXPECT_EQ(cupSelected, std::vector<int>{c.chosenCup});
    // The fallback was saved: a fresh record reads it back.
    Core::Data::User::UserDataController reread(world.defaults, world.flags, "English");
    EXPECT_EQ(reread.Record().UserEarning.CurrentSkinId, c.chosenSkin);
    EXPECT_EQ(reread.Record().UserEarning.OwnedCups, c.expectOwnedCups);
  }
}

// The first appearance of each id decides the order that is kept: {2, 2, 1} becomes {2, 1}, not
// {1, 2}. The cleaned list must also reach the saved record, which the second user data controller
// reads.
TEST_F(Store, StoredDuplicatesAreDroppedAtStart) {
  world.defaults.UserEarning.CurrentSkinId = 11;
  world.defaults.UserEarning.OwnedSkins = {11, 12, 11, 12};
  world.defaults.UserEarning.CurrentCupId = 2;
  world.defaults.UserEarning.OwnedCups = {2, 2, 1};
  Make();
  EXPECT_EQ(Earning().OwnedSkins, (std::vector<int>{11, 12}));
  EXPECT_EQ(Earning().OwnedCups, (std::vector<int>{2, 1}));
  Core::Data::User::UserDataController reread(world.defaults, world.flags, "English");
  EXPECT_EQ(reread.Record().UserEarning.OwnedCups, (std::vector<int>{2, 1}));
  EXPECT_FALSE(controller->IsAllCupOwned()) << "four entries, yet cup 3 is missing";
}

// Cup 2 costs 250. Exactly 250 coins buys it and leaves 0, 249 is one short and leaves the coins
// untouched, and 1000 leaves 750.
TEST_F(Store, PurchaseNeedsTheFullPrice) {
  struct Case {
    int coins;
    bool bought;
    int left;
  };
  for (const Case& c : {Case{250, true, 0}, Case{249, false, 249}, Case{1000, true, 750}}) {
    SCOPED_TRACE(c.coins);
    // Goes before Make replaces the currency controller it refers to.
    controller.reset();
    world.defaults.UserEarning.OwnedCups = {};
    world.defaults.UserEarning.CurrentCupId = 1;
    Make();
    coins->SetCurrentCoinAmount(c.coins);
    EXPECT_EQ(controller->CanPurchaseCup(2), c.bought);
    controller->PurchaseCup(2);
    EXPECT_EQ(coins->CurrentCoinAmount(), c.left);
    EXPECT_EQ(controller->IsOwnCup(2), c.bought);
    EXPECT_EQ(controller->IsChosenCup(2), c.bought) << "a bought cup is chosen";
    EXPECT_EQ(controller->CurrentCup->Id, c.bought ? 2 : 1);
  }
}

// Id 77 is in neither catalogue. Each call has to log an error that names both the operation and
// the id, and the record must be the same afterwards.
TEST_F(Store, UnknownIdsAreRefusedWithAnErrorLine) {
  Make();
  // More than any price in the catalogue, so a refused purchase cannot be put down to missing
  // coins.
  coins->SetCurrentCoinAmount(10000);
  // Plain auto makes a copy here, although Earning returns a reference; a reference would compare
  // the record with itself.
  auto before = Earning();
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  for (const Case& c : {
           Case{"ChooseSkin", [&] { controller->ChooseSkin(77); }},
           Case{"ChooseCup", [&] { controller->ChooseCup(77); }},
           Case{"PurchaseSkin", [&] { controller->PurchaseSkin(77); }},
           Case{"PurchaseCup", [&] { controller->PurchaseCup(77); }},
           Case{"Own", [&] { controller->OwnSkin(77); }},
           Case{"Own", [&] { controller->OwnCupWithoutChoosing(77); }},
       }) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so an error line from an earlier call cannot satisfy this
    // one.
    Engine::LogCapture log;
    c.call();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, c.what));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "77"));
  }
  EXPECT_EQ(coins->CurrentCoinAmount(), 10000);
  EXPECT_EQ(Earning().OwnedSkins, before.OwnedSkins);
  EXPECT_EQ(Earning().OwnedCups, before.OwnedCups);
  EXPECT_EQ(controller->CurrentSkin->Id, before.CurrentSkinId);
  EXPECT_FALSE(controller->CanPurchaseSkin(77));
}

// Covers both halves of the rule: repeated owning leaves the list at {1, 2}, and owning everything
// means that each catalogue id is present, however long the list is.
TEST_F(Store, OwningTwiceKeepsOneEntryAndAllOwnedIsInclusion) {
  world.defaults.UserEarning.CurrentCupId = 1;
  world.defaults.UserEarning.OwnedCups = {1};
  Make();
  controller->OwnCupWithoutChoosing(2);
  controller->OwnCupWithoutChoosing(2);
  controller->OwnCup(1);
  EXPECT_EQ(Earning().OwnedCups, (std::vector<int>{1, 2}));
  // Three entries would pass a count test; cup 3 is still missing.
  EXPECT_FALSE(controller->IsAllCupOwned());
  EXPECT_EQ(controller->CurrentCup->Id, 1) << "owning without choosing keeps the choice";
  controller->OwnCupWithoutChoosing(3);
  EXPECT_TRUE(controller->IsAllCupOwned());

  // Stored ids of items no longer sold do not make up for a missing one.
  Earning().OwnedSkins = {11, 55};
  // The list has two entries and the catalogue two skins, yet 12 is absent. Owning it gives {11,
  // 55, 12}, which covers the catalogue despite the extra 55. Unlike the cup calls above, OwnSkin
  // also chooses the skin and announces it.
  EXPECT_FALSE(controller->IsAllSkinOwned());
  controller->OwnSkin(12);
  EXPECT_TRUE(controller->IsAllSkinOwned());
  EXPECT_EQ(controller->CurrentSkin->Id, 12);
  EXPECT_EQ(skinSelected.back(), 12);
}

// Comparing the whole set of results checks two things at once: no owned id is ever picked, and
// each unowned id does come up within the 40 seeds. With everything owned, the only answer is
// NoItemLeftId.
TEST_F(Store, RandomPicksComeFromTheUnownedItemsOnly) {
  struct Case {
    std::vector<int> owned;
    std::set<int> allowed;
  };
  for (const Case& c : {Case{{1}, {2, 3}}, Case{{1, 3}, {2}}, Case{{1, 2, 3}, {StoreController::NoItemLeftId}}}) {
    SCOPED_TRACE(c.owned.size());
    controller.reset();
    world.defaults.UserEarning.CurrentCupId = 1;
    world.defaults.UserEarning.OwnedCups = c.owned;
    Make();
    std::set<int> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      // Fixed seeds make the picks repeatable from run to run.
      Engine::Random::InitState(seed);
      seen.insert(controller->GetRandomPurchasableCupId());
    }
    EXPECT_EQ(seen, c.allowed);
  }
  // Pins the number itself, because the next test writes 101 literally into its catalogue.
  EXPECT_EQ(StoreController::NoItemLeftId, 101);
}

TEST_F(Store, ReservedIdInACatalogueIsNeverPicked) {
  // Swapped before Make, as the controller is given the catalogue when it is built.
  store = MakeStore({{1, 10}, {101, 10}}, {{11, 10}});
  world.defaults.UserEarning.CurrentCupId = 1;
  world.defaults.UserEarning.OwnedCups = {1};
  Make();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Engine::Random::InitState(seed);
    EXPECT_EQ(controller->GetRandomPurchasableCupId(), StoreController::NoItemLeftId);
  }
}

// Walks one controller through a sequence of clicks, so the steps depend on each other and their
// order counts. The expected lists are running totals: cup 3 adds to the viewed cups, giving {2,
// 3}, while the selected cups stay at {2} because 3 is not owned.
TEST_F(Store, TheTabDecidesWhatAClickViews) {
  world.defaults.UserEarning.CurrentSkinId = 11;
  world.defaults.UserEarning.OwnedSkins = {11};
  world.defaults.UserEarning.CurrentCupId = 1;
  world.defaults.UserEarning.OwnedCups = {1, 2};
  Make();
  auto* first = Engine::GameObject::Create("b1")->AddComponent<StoreButtonView>();
  auto* second = Engine::GameObject::Create("b2")->AddComponent<StoreButtonView>();
  // Building the controller already announced the starting choice; from here on only clicks should
  // fill the lists.
  skinSelected.clear();
  cupSelected.clear();

  struct Step {
    StoreTabType tab;
    int id;
    StoreButtonView* button;
    std::vector<int> cupViewed, cupSelected, skinViewed, skinSelected;
  };
  for (const Step& s : {
           // With no tab a click only moves the selection frame.
           Step{StoreTabType::None, 2, first, {}, {}, {}, {}},
           // An owned cup is viewed and chosen; an unowned one only viewed.
           Step{StoreTabType::Cup, 2, second, {2}, {2}, {}, {}},
           Step{StoreTabType::Cup, 3, first, {2, 3}, {2}, {}, {}},
           // The same id on the skin tab is a skin: 12 is not owned.
           Step{StoreTabType::Skin, 12, second, {2, 3}, {2}, {12}, {}},
           Step{StoreTabType::Skin, 11, first, {2, 3}, {2}, {12, 11}, {11}},
       }) {
    SCOPED_TRACE(s.id);
    // The event is raised only when the tab differs, because a tab change unselects the current
    // button by itself. The second cup step thus shows that a click alone moves the frame from one
    // button to the other.
    if (controller->CurrentTab() != s.tab) StoreScreen::OnTabChanged.Invoke(s.tab);
    StoreButtonView::OnClicked.Invoke(s.id, s.button);
    EXPECT_EQ(cupViewed, s.cupViewed);
    EXPECT_EQ(cupSelected, s.cupSelected);
    EXPECT_EQ(skinViewed, s.skinViewed);
    EXPECT_EQ(skinSelected, s.skinSelected);
    EXPECT_TRUE(s.button->IsSelected());
    EXPECT_FALSE((s.button == first ? second : first)->IsSelected()) << "one frame at a time";
    EXPECT_EQ(controller->CurrentViewedStoreButton.Get(), s.button);
  }

  // A tab change unselects but keeps the reference; closing the store forgets it.
  StoreScreen::OnTabChanged.Invoke(StoreTabType::Cup);
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(controller->CurrentViewedStoreButton.Get(), first);
  // The tab change took the frame away, so it is put back by hand; otherwise the checks below
  // could not tell which close removes it.
  first->Select();
  popups->OnClosed.Invoke(std::type_index(typeid(Core::UI::Screen::FormationScreen)));
  EXPECT_TRUE(first->IsSelected()) << "another screen's close leaves the store alone";
  popups->OnClosed.Invoke(std::type_index(typeid(StoreScreen)));
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(controller->CurrentViewedStoreButton.Get(), nullptr);
}

// The tab and click events are static and outlive a controller, so a handler left behind would run
// on a destroyed object. Counts are compared with those before the reset, not with zero, since
// others may be listening too.
TEST_F(Store, TeardownRemovesEveryHandler) {
  Make();
  int closed = popups->OnClosed.Count(), tabs = StoreScreen::OnTabChanged.Count(),
      clicks = StoreButtonView::OnClicked.Count();
  controller.reset();
  EXPECT_EQ(popups->OnClosed.Count(), closed - 1);
  EXPECT_EQ(StoreScreen::OnTabChanged.Count(), tabs - 1);
  EXPECT_EQ(StoreButtonView::OnClicked.Count(), clicks - 1);
  // A click after teardown reaches nobody.
  StoreButtonView::OnClicked.Invoke(1, nullptr);
  EXPECT_TRUE(cupViewed.empty());
}

// Adds template paths to the catalogue, registers a factory for each path and places a shower in
// the scene.
class StorePreview : public Store {
 protected:
  StorePreview() {
    store->Cups[0]->MeshDir = "Store/Cup1";
    store->Cups[1]->MeshDir = "Store/Cup2";
    store->Skins[0]->TemplateDir = "Store/Skin11";
    store->Skins[1]->TemplateDir = "Store/Skin12";
    // The factories run long after this loop, so each captures its path by value; the pointer
    // stays valid because it points to a string literal.
    for (const char* path : {"Store/Cup1", "Store/Cup2"})
      world.rt.Templates().Register(
          path, [path](Engine::Transform* parent) { return Engine::GameObject::Create(path, parent); });
    for (const char* path : {"Store/Skin11", "Store/Skin12"})
      world.rt.Templates().Register(path, [path](Engine::Transform* parent) {
        auto* figure = Engine::GameObject::Create(path, parent);
        // The animation sits on a child and not on the figure's root, so the shower has to search
        // the children to switch it off.
        Engine::GameObject::Create("Body", figure->transform())->AddComponent<PlayerCharacterAnimation>();
        return figure;
      });
    Make();
    auto* anchor = Engine::GameObject::Create("StoreShower");
    // Away from the origin, so that a preview left at world zero would fail the position check.
    anchor->transform()->SetPosition({0, 2, -8});
    shower = anchor->AddComponent<StoreShower>();
    // Has to happen before the first frame, because the shower's Start subscribes nothing while it
    // has no bus.
    shower->Construct(world.bus, *popups, *store, *controller);
    world.Frames(0.02);
  }
  int Children() const { return shower->transform()->childCount(); }
  StoreShower* shower = nullptr;
};

// The steps go from skin to skin, from skin to cup and back to a skin shown earlier, so a
// replacement is checked within a kind and across kinds.
TEST_F(StorePreview, TheLastViewedItemStandsAloneUnderTheShower) {
  struct Step {
    StoreTabType tab;
    int id;
    const char* expected;
  };
  for (const Step& s : {Step{StoreTabType::Skin, 11, "Store/Skin11"}, Step{StoreTabType::Skin, 12, "Store/Skin12"},
                        Step{StoreTabType::Cup, 2, "Store/Cup2"}, Step{StoreTabType::Skin, 11, "Store/Skin11"}}) {
    SCOPED_TRACE(s.expected);
    StoreScreen::OnTabChanged.Invoke(s.tab);
    // No button is passed: the preview depends on the id and the tab alone.
    StoreButtonView::OnClicked.Invoke(s.id, nullptr);
    // Without waiting for the end of the frame: the old preview is gone at once.
    ASSERT_EQ(Children(), 1);
    ASSERT_NE(shower->CurrentPreview(), nullptr);
    EXPECT_EQ(shower->CurrentPreview()->name(), s.expected);
    // The preview has local position zero, so its world position must equal the shower's (0, 2,
    // -8).
    EXPECT_EQ(shower->CurrentPreview()->transform()->position(), shower->transform()->position());
    for (auto* animation : shower->CurrentPreview()->GetComponentsInChildren<PlayerCharacterAnimation>(true))
      EXPECT_FALSE(animation->enabled()) << "a skin preview's figure stands still";
  }
  // Another screen closing leaves it; the store closing takes it away before its animation.
  popups->OnClosing.Invoke(std::type_index(typeid(Core::UI::Screen::FormationScreen)));
  EXPECT_EQ(Children(), 1);
  // Only OnClosing is raised, not OnClosed, so the preview has to go at the start of the closing.
  popups->OnClosing.Invoke(std::type_index(typeid(StoreScreen)));
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(shower->CurrentPreview(), nullptr);
}

}  // namespace

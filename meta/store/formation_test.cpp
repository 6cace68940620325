/*
 * Exercises FormationController in a small simulated game: buying, owning and choosing formations,
 * the preview rack shown for a clicked button, and the walk to the next formation. The fixture
 * prepares the scene, the container and the rack templates; a test then edits world.defaults or
 * the catalogue and calls Make, so such edits must come before it. Clicks and popup closings go
 * through the actions the controller listens to, and results are read from the earnings, the racks
 * under the shower and the recorded viewed signals.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/di/di_container.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "framework/popups/popup_manager.h"
#include "game/cups/cup.h"
#include "game/cups/rack.h"
#include "game/presentation/presentation_pool_views.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/screens/screens.h"
#include "meta/store/formation_controller.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using Core::UI::View::FormationButtonView;
using Signals::Common::FormationViewedSignal;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

// Each pair becomes one catalogue entry, in the order given. FormationData is filled by position:
// level id, a middle member left empty, then the price.
std::shared_ptr<FormationContainer> MakeFormations(std::vector<std::pair<int, int>> levelAndPrice) {
  auto c = std::make_shared<FormationContainer>();
  for (auto [levelId, price] : levelAndPrice)
    c->Formations.push_back(std::make_shared<FormationData>(FormationData{levelId, {}, price}));
  return c;
}

class Formations : public ::testing::Test {
 protected:
  Formations() {
    world.rt.Scenes().CreateScene("Game");
    world.rt.Tags().DefineTag("Ball");
    world.rt.Tags().DefineTag("Cup");
    popups = Engine::GameObject::Create("PopupManager")->AddComponent<PopupManager>();
    shower = Engine::GameObject::Create("FormationShower")->AddComponent<FormationShower>();
    // Off the origin, so that a preview left at the origin instead of at its anchor fails the
    // position check.
    shower->transform()->SetPosition({5, 0, 0});
    Core::View::RegisterPooledViewTemplates(world.rt.Templates());
    shape.Material = std::make_shared<Engine::PhysicMaterial>();
    // Every level's rack: two plain cups.
    for (const auto& level : world.levels->Levels) {
      world.rt.Templates().Register(level->TemplateDir, [this](Engine::Transform* parent) {
        Core::Cups::RackData rack;
        rack.Cups = {Core::Cups::CupData{{0, 0, 0}}, Core::Cups::CupData{{0.6f, 0, 0}}};
        return Core::Cups::BuildRack(shape, rack, parent);
      });
    }
    world.bus.DeclareSignal<Signals::Logic::BallThrewSignal>();
    container->BindInstance(world.bus);
    container->BindMemoryPool<Core::View::SplashParticleView, Core::View::SplashParticleView::Pool>()
        .WithInitialSize(1)
        .FromTemplate(Core::View::SplashParticleView::TemplatePath)
        .UnderGroup(Core::View::SplashParticleView::Pool::GroupName);
    container->Build();
    world.bus.Subscribe<FormationViewedSignal>(
        [this](const FormationViewedSignal& s) { viewed.emplace_back(s.LevelId, s.FormationData != nullptr); });
  }
  // The controller goes before the coins it was built on, and both go before the world is cleared,
  // since they were given references to its bus and user data.
  ~Formations() override {
    controller.reset();
    coins.reset();
    world.Clear();
  }
  // Starts a session from the current defaults and catalogue. An old controller must be reset
  // before a second call: coins is replaced here first, and the old controller was built with a
  // reference to the former one.
  void Make() {
    world.Build(1);
    coins = std::make_unique<CurrencyController>(world.bus, world.settings, *world.user, *world.level);
    controller = std::make_unique<FormationController>(world.bus, *world.user, *coins, *popups, *world.levels,
                                                       *formations, shower);
    controller->UseContainer(container.get());
  }
  Core::Data::User::UserEarning& Earning() { return world.user->Earning(); }
  // Racks under the shower that are not on their way out.
  int LivePreviews() const {
    // Direct children only, so the cups inside a rack do not raise the count.
    int n = 0;
    for (int i = 0; i < shower->transform()->childCount(); ++i)
      if (!shower->transform()->GetChild(i)->gameObject()->IsDestroyPending()) ++n;
    return n;
  }

  // Declared first, so it is constructed before and destroyed after the members below that refer
  // to it.
  MetaTest::World world;
  std::shared_ptr<Engine::DiContainer> container = std::make_shared<Engine::DiContainer>(nullptr, "Game");
  Core::Cups::CupShape shape;
  PopupManager* popups = nullptr;
  FormationShower* shower = nullptr;
  // The purchase cases rely on 301 costing 200. A test may replace the catalogue, but only before
  // Make, which passes it on by reference.
  std::shared_ptr<FormationContainer> formations = MakeFormations({{300, 100}, {301, 200}, {302, 300}});
  std::unique_ptr<CurrencyController> coins;
  std::unique_ptr<FormationController> controller;
  std::vector<std::pair<int, bool>> viewed;
};

TEST_F(Formations, PurchaseNeedsTheFullPriceAndChoosesWhatItBuys) {
  struct Case {
    int coins;
    bool bought;
    int left;
  };
  // 301 costs 200: exactly 200 coins buy it and leave 0, 199 fall one short and stay untouched,
  // and 500 leave 300.
  for (const Case& c : {Case{200, true, 0}, Case{199, false, 199}, Case{500, true, 300}}) {
    SCOPED_TRACE(c.coins);
    controller.reset();
    // Set again for each case, because the one before may have bought 301; a case must start with
    // 300 alone owned and chosen.
    world.defaults.UserEarning.OwnedFormationLevels = {300};
    world.defaults.UserEarning.CurrentFormationLevelId = 300;
    Make();
    coins->SetCurrentCoinAmount(c.coins);
    EXPECT_EQ(controller->CanPurchase(301), c.bought);
    controller->Purchase(301);
    EXPECT_EQ(coins->CurrentCoinAmount(), c.left);
    EXPECT_EQ(controller->IsOwned(301), c.bought);
    EXPECT_EQ(controller->IsChosen(301), c.bought);
    // Both the coins and the formation were stored.
    Core::Data::User::UserDataController reread(world.defaults, world.flags, "English");
    // The defaults given to this second reader hold 300 as the current formation, so a 301 found
    // here must have come from storage.
    EXPECT_EQ(reread.Record().UserEarning.CoinAmount, c.left);
    EXPECT_EQ(reread.Record().UserEarning.CurrentFormationLevelId, c.bought ? 301 : 300);
  }
}

TEST_F(Formations, OwnershipHasNoDuplicatesAndUnknownIdsAreRefused) {
  world.defaults.UserEarning.OwnedFormationLevels = {};
  Make();
  controller->Own(300);
  controller->Own(300);
  controller->Own(301);
  EXPECT_EQ(Earning().OwnedFormationLevels, (std::vector<int>{300, 301}));
  EXPECT_FALSE(controller->IsOwnedAll()) << "302 is still missing, whatever the count";
  // A stored list with duplicates is mended when the controller starts.
  controller.reset();
  // The first of each id keeps its place: {301, 300, 301, 300} becomes {301, 300}, not a sorted
  // list.
  world.defaults.UserEarning.OwnedFormationLevels = {301, 300, 301, 300};
  Make();
  EXPECT_EQ(Earning().OwnedFormationLevels, (std::vector<int>{301, 300}));
  // Stored ids of formations no longer sold do not count.
  Earning().OwnedFormationLevels = {300, 301, 999};
  // Three ids are held and three are sold, so comparing counts would wrongly say yes; 302 is what
  // is missing.
  EXPECT_FALSE(controller->IsOwnedAll());
  controller->Own(302);
  EXPECT_TRUE(controller->IsOwnedAll());

  coins->SetCurrentCoinAmount(1000);
  for (const char* what : {"Own", "Choose", "Purchase"}) {
    SCOPED_TRACE(what);
    Engine::LogCapture log;
    std::string op = what;
    if (op == "Own")
      controller->Own(777);
    else if (op == "Choose")
      controller->Choose(777);
    else
      controller->Purchase(777);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, op + ": no formation with level id 777"));
  }
  EXPECT_EQ(coins->CurrentCoinAmount(), 1000);
  // Still 302, which became current when it was owned above; the refused Choose did not move it.
  EXPECT_EQ(Earning().CurrentFormationLevelId, 302);
  EXPECT_FALSE(controller->CanPurchase(777));
}

TEST_F(Formations, ClickingShowsOnePreviewAndChoosesOnlyOwnedFormations) {
  world.defaults.UserEarning.OwnedFormationLevels = {300, 302};
  world.defaults.UserEarning.CurrentFormationLevelId = 300;
  Make();
  auto* a = Engine::GameObject::Create("a")->AddComponent<FormationButtonView>();
  auto* b = Engine::GameObject::Create("b")->AddComponent<FormationButtonView>();
  struct Step {
    int levelId;
    FormationButtonView* button;
    int chosen;
  };
  // 300 is chosen at first and 301 is not owned: viewing 301 leaves 300, viewing 302 moves the
  // choice to 302, viewing 301 again leaves 302, and 300 moves it back. The second and third steps
  // both click b, which must stay selected.
  for (const Step& s : {Step{301, a, 300}, Step{302, b, 302}, Step{301, b, 302}, Step{300, a, 300}}) {
    SCOPED_TRACE(s.levelId);
    viewed.clear();
    FormationButtonView::OnClicked.Invoke(s.levelId, s.button);
    world.Frames(0.02);
    EXPECT_EQ(LivePreviews(), 1);
    ASSERT_NE(controller->CurrentPreview(), nullptr);
    EXPECT_EQ(controller->CurrentPreview()->transform()->parent(), shower->transform());
    EXPECT_EQ(controller->CurrentPreview()->transform()->position(), shower->transform()->position());
    EXPECT_EQ(Earning().CurrentFormationLevelId, s.chosen);
    EXPECT_EQ(viewed, (std::vector<std::pair<int, bool>>{{s.levelId, true}}));
    ASSERT_NE(controller->CurrentViewedFormation, nullptr);
    EXPECT_EQ(controller->CurrentViewedFormation->LevelId, s.levelId);
    EXPECT_TRUE(s.button->IsSelected());
    EXPECT_FALSE((s.button == a ? b : a)->IsSelected());
  }
  // Another screen's close leaves the preview; the formation screen's close takes it away.
  popups->OnClosed.Invoke(std::type_index(typeid(Core::UI::Screen::StoreScreen)));
  world.Frames(0.02);
  EXPECT_EQ(LivePreviews(), 1);
  popups->OnClosed.Invoke(std::type_index(typeid(Core::UI::Screen::FormationScreen)));
  world.Frames(0.02);
  EXPECT_EQ(LivePreviews(), 0);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(controller->CurrentViewedFormationButton.Get(), nullptr);
}

TEST_F(Formations, ClosingWithoutAClickHasNothingToUndo) {
  Make();
  Engine::LogCapture log;
  // There is neither a preview nor a viewed button at this point, and the close handler must cope
  // with both missing without an error.
  popups->OnClosed.Invoke(std::type_index(typeid(Core::UI::Screen::FormationScreen)));
  world.Frames(0.02);
  EXPECT_EQ(LivePreviews(), 0);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
}

TEST_F(Formations, AFormationWhoseLevelIsMissingIsRefused) {
  // 888 is sold and owned but has no level, so the missing level is the one reason left to refuse
  // it. The swap comes before Make, which takes a reference to the catalogue.
  formations = MakeFormations({{300, 100}, {888, 10}});
  world.defaults.UserEarning.OwnedFormationLevels = {300, 888};
  world.defaults.UserEarning.CurrentFormationLevelId = 300;
  Make();
  Engine::LogCapture log;
  FormationButtonView::OnClicked.Invoke(888, nullptr);
  world.Frames(0.02);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no level with id 888"));
  EXPECT_EQ(LivePreviews(), 0);
  EXPECT_TRUE(viewed.empty());
  EXPECT_EQ(Earning().CurrentFormationLevelId, 300);
}

TEST_F(Formations, ThePreviewRackTakesNoPartInAMatch) {
  world.defaults.UserEarning.OwnedFormationLevels = {300};
  Make();
  FormationButtonView::OnClicked.Invoke(300, nullptr);
  // A rack the match spawns, through the same container, for comparison.
  Engine::GameObject* played = container->InstantiateTemplate(Engine::TemplateSource(std::string("Racks/Rack300")));
  world.Frames(0.1);
  auto previewCups = controller->CurrentPreview()->GetComponentsInChildren<::Cup>(true);
  auto playedCups = played->GetComponentsInChildren<::Cup>(true);
  ASSERT_EQ(previewCups.size(), 2u);
  ASSERT_EQ(playedCups.size(), 2u);
  // Raised by hand on both racks, so that after one throw the flag shows which cups reacted:
  // played cups clear it, preview cups keep it.
  for (auto* cup : previewCups) cup->IsCollidedWithBall = true;
  for (auto* cup : playedCups) cup->IsCollidedWithBall = true;
  world.bus.Fire(Signals::Logic::BallThrewSignal(nullptr, nullptr));
  for (auto* cup : playedCups) EXPECT_FALSE(cup->IsCollidedWithBall) << "a played cup hears the throw";
  for (auto* cup : previewCups) EXPECT_TRUE(cup->IsCollidedWithBall) << "the preview's cups do not";
  for (auto* collider : controller->CurrentPreview()->GetComponentsInChildren<Engine::Collider>(true))
    EXPECT_FALSE(collider->enabled()) << "no ball can meet the preview";
}

TEST_F(Formations, NextFormationWalksOneLapAtMost) {
  struct Case {
    std::vector<std::pair<int, int>> catalogue;
    std::vector<int> owned;
    int from;
    int expected;  // 0: none
  };
  // The walk begins after the start and wraps round. From 302 with 300 owned it reaches 300; from
  // 300 with 302 owned it skips 301. From 300 with just 300 owned, 301 and 302 are passed over and
  // the lap ends at the start, which does not count, so the result is none.
  for (const Case& c : {
           Case{{{300, 1}, {301, 1}, {302, 1}}, {301}, 300, 301},
           Case{{{300, 1}, {301, 1}, {302, 1}}, {300}, 302, 300},
           // The next one is not owned: the walk goes on to the first owned one.
           Case{{{300, 1}, {301, 1}, {302, 1}}, {300}, 300, 0},
           Case{{{300, 1}, {301, 1}, {302, 1}}, {302}, 300, 302},
           // One formation: a random unowned one, which is itself or none.
           Case{{{300, 1}}, {}, 300, 300},
           Case{{{300, 1}}, {300}, 300, 0},
           // Not in the catalogue.
           Case{{{300, 1}, {301, 1}}, {300, 301}, 555, 0},
       }) {
    SCOPED_TRACE(std::to_string(c.from) + " with " + std::to_string(c.owned.size()) + " owned");
    // The controller was built on the old catalogue, so it goes before that catalogue is replaced.
    controller.reset();
    formations = MakeFormations(c.catalogue);
    world.defaults.UserEarning.OwnedFormationLevels = c.owned;
    Make();
    auto next = controller->GetNextFormation(c.from);
    EXPECT_EQ(next ? next->LevelId : 0, c.expected);
  }
}

}  // namespace

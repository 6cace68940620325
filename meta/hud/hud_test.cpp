/*
 * Checks each HUD view by itself: a test creates the object, fills in the view's parts, calls
 * Construct with the services it needs and lets two frames pass before looking at it. Signals
 * reach the view through the world's bus, fired by hand or by the real level flow, while fakes
 * take the place of the drag input, the force strategy and the throwers. Time advances only
 * through Frames, in steps of 0.01 seconds, so delays and animations can be checked shortly before
 * and after they fall due.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_builder.h"
#include "framework/popups/popup_manager.h"
#include "game/flow/throw_turn_controller.h"
#include "game/sides/health.h"
#include "game/throwing/testing/fake_thrower.h"
#include "game/throwing/throwing_interfaces.h"
#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/progression/meta_test_world.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/start_screen.h"
#include "meta/tutorial/tutorial_controller.h"

using namespace Core::UI::View;
using namespace Signals::Logic;
using namespace Signals::Level;
using Engine::GameObject;

namespace {

using Core::Throwing::Testing::FakePlayerSide;
using Core::Throwing::Testing::FakeThrower;

// A drag under the test's control. Begin and End raise the events that views subscribe to, while
// moving the pointer is a plain write to current, which a view picks up on a later frame.
class FakeDrag : public IDragInput {
 public:
  bool IsDuringInteraction() const override { return dragging; }
  float Horizontal() const override { return 0; }
  float Vertical() const override { return 0; }
  void SetActive(bool) override {}
  Engine::Vector2 DragStartScreenPosition() const override { return start; }
  Engine::Vector2 DragCurrentScreenPosition() const override { return current; }
  Engine::Vector2 DragEndScreenPosition() const override { return current; }
  void Begin(Engine::Vector2 at) {
    // The state is set before the event is raised, so a handler that queries the input already
    // sees the drag as begun. End keeps the same order.
    dragging = true;
    start = current = at;
    OnDragStarted.Invoke();
  }
  void End() {
    dragging = false;
    OnDragEnded.Invoke();
  }
  bool dragging = false;
  Engine::Vector2 start{}, current{};
};

// Force is the drag's length over 1000 reference units.
class LinearForce : public IForceCalculatorStrategy {
 public:
  Engine::Vector3 GetForce(Engine::Vector3, Engine::Vector2) override { return {}; }
  float GetNormalizedForceAmount(Engine::Vector2 v) override { return v.magnitude() / 1000.0f; }
};

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the engine's random draws repeat from run to run.
    Engine::Random::InitState(11);
    // Declared here, ahead of Build, so that the controllers and views made later find these
    // signals when they subscribe.
    w.bus.DeclareSignal<ThrowTurnChangedSignal>();
    w.bus.DeclareSignal<ThrowTurnUsedSignal>();
    w.bus.DeclareSignal<MatchUpFoundSignal>();
    w.bus.DeclareSignal<BallPerfectCollectSignal>();
    w.bus.DeclareSignal<BounceShotOccuredSignal>();
    w.bus.DeclareSignal<ComboOccuredSignal>();
    w.bus.DeclareSignal<Signals::Common::NicknameChangedSignal>();
    w.bus.DeclareSignal<BallsFinishedSignal>();
  }
  // The turn controller is given the level that w.Build prepares, so the world has to be built
  // first.
  void Build(int houseIndex) {
    w.Build(houseIndex, 0);
    turns = std::make_unique<Core::Controller::Game::ThrowTurnController>(w.bus, w.settings, *w.level);
  }
  Engine::UI::Text* AddText(const char* name, GameObject* parent) {
    return Engine::UI::CreateUIObject(name, parent->transform())->AddComponent<Engine::UI::Text>();
  }
  void Frames(double seconds) { w.Frames(seconds, 0.01); }

  MetaTest::World w;
  std::unique_ptr<Core::Controller::Game::ThrowTurnController> turns;
};

// ---- remaining balls ---------------------------------------------------------------------------

class CounterTest : public HudTest {
 protected:
  void Make(int houseIndex) {
    Build(houseIndex);
    auto* p = GameObject::Create("Player");
    p->AddComponent<FakePlayerSide>();
    player = p->AddComponent<FakeThrower>();
    enemy = GameObject::Create("Enemy")->AddComponent<FakeThrower>();
    auto* go = Engine::UI::CreateUIObject("RemainingBalls");
    // A scale other than 1 shows whether the view grows back to its own size or to a fixed one.
    go->transform()->SetLocalScale({1.5f, 1.5f, 1});
    view = go->AddComponent<RemainingBallAmountView>();
    view->_ballAmountText = AddText("Count", go);
    view->Construct(w.bus, w.settings, *w.level, *turns);
    Frames(0.02);
  }
  std::string Text() const { return view->_ballAmountText->text(); }
  bool Shown() const { return view->gameObject()->activeSelf(); }
  RemainingBallAmountView* view = nullptr;
  FakeThrower* player = nullptr;
  FakeThrower* enemy = nullptr;
};

// House 0 gives a training level, which the ASSERT confirms. The sign written at load has to
// survive a player's turn and a throw, the two things that lead to a number in other levels.
TEST_F(CounterTest, TrainingShowsInfinityThroughTurnChanges) {
  Make(0);
  EXPECT_FALSE(Shown());
  w.level->LoadQuickMatchLevel();
  ASSERT_TRUE(w.level->IsInTrainingLevel());
  EXPECT_EQ(Text(), "∞");
  w.level->StartLevel();
  w.bus.Fire(ThrowTurnChangedSignal(true, Engine::Handle<IThrower>(player)));
  player->Throw({});
  EXPECT_EQ(Text(), "∞");
}

TEST_F(CounterTest, HidesOnOpponentTurnAndCountsThePlayersBalls) {
  Make(1);
  w.level->LoadQuickMatchLevel();
  EXPECT_EQ(Text(), "x3");
  w.level->StartLevel();
  EXPECT_TRUE(Shown());
  // The view is active from the start of the level but begins at zero scale. Within 0.6 seconds it
  // has grown to the object's own 1.5.
  EXPECT_EQ(view->transform()->localScale().x, 0.0f);
  Frames(0.6);
  EXPECT_NEAR(view->transform()->localScale().x, 1.5f, 1e-4);

  w.bus.Fire(ThrowTurnChangedSignal(false, Engine::Handle<IThrower>(enemy)));
  EXPECT_FALSE(Shown());
  enemy->Throw({});  // the opponent's balls are not counted here
  w.bus.Fire(ThrowTurnChangedSignal(true, Engine::Handle<IThrower>(player)));
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Text(), "x3");
  player->Throw({});
  EXPECT_EQ(Text(), "x2");
  // The count follows the thrower in both directions: 3, then 2 after the throw, then 3 again.
  player->IncreaseBallAmount(1);
  EXPECT_EQ(Text(), "x3");

  // The old thrower is no longer heard after the turn moves on.
  w.bus.Fire(ThrowTurnChangedSignal(false, Engine::Handle<IThrower>(enemy)));
  // If this throw, made during the opponent's turn, were still counted, the text below would read
  // x2.
  player->Throw({});
  w.bus.Fire(ThrowTurnChangedSignal(true, Engine::Handle<IThrower>(player)));
  EXPECT_EQ(Text(), "x3");
}

TEST_F(CounterTest, ShrinksAndHidesAtLevelEnd) {
  Make(1);
  w.settings.PlayerTurnStartPercentage = 1;  // the player's turn first
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  Frames(0.6);
  w.level->EndLevel(true);
  // The counter is still active right after the end because the shrink has to play first. 0.4
  // seconds later it is done and the object is off.
  EXPECT_TRUE(Shown());
  Frames(0.4);
  EXPECT_FALSE(Shown());
}

// ---- force slider ------------------------------------------------------------------------------

TEST(ThrowForcePercentage, RoundsHalfToEven) {
  // Two rows sit exactly on a half: 0.125 is 12.5 percent and goes down to the even 12, while
  // 0.375 is 37.5 and goes up to the even 38. Rounding halves upward would give 13 for the first.
  // Both values are exact in binary, so no float error tips them.
  struct Case {
    float value;
    const char* text;
  } cases[] = {{0.5f, "%50"},  {0.125f, "%12"}, {0.375f, "%38"}, {0.0f, "%0"},
               {1.0f, "%100"}, {0.994f, "%99"}, {0.996f, "%100"}};
  for (const auto& c : cases) EXPECT_EQ(ThrowForceAmountView::PercentageText(c.value), c.text) << c.value;
}

class ForceSliderTest : public HudTest {
 protected:
  // Input type 1 is the one under which the slider shows; types 0 and 2 are expected to keep it
  // hidden.
  void Make(int inputType) {
    Build(1);
    w.settings.InputType = inputType;
    auto* go = Engine::UI::CreateUIObject("ForceSlider");
    view = go->AddComponent<ThrowForceAmountView>();
    view->_amountSlider = go->AddComponent<Engine::UI::Slider>();
    view->_fillImage = Engine::UI::CreateUIObject("Fill", go->transform())->AddComponent<Engine::UI::Image>();
    // Blue differs from the highlight colour, so the test can tell which of the two the view has
    // applied.
    view->_fillImage->SetColor({0, 0, 1, 1});
    view->_percentageText = AddText("Percent", go);
    view->Construct(w.bus, w.settings, drag, force);
    Frames(0.02);
  }
  bool PercentShown() const { return view->_percentageText->gameObject()->activeSelf(); }
  ThrowForceAmountView* view = nullptr;
  FakeDrag drag;
  LinearForce force;
};

TEST_F(ForceSliderTest, OtherInputTypesNeverShow) {
  for (int type : {0, 2}) {
    Make(type);
    EXPECT_FALSE(view->gameObject()->activeSelf());
    w.level->LoadQuickMatchLevel();
    w.level->StartLevel();
    EXPECT_FALSE(view->gameObject()->activeSelf()) << type;
    // A drag in progress is not enough to wake the slider when the input type is wrong.
    drag.Begin({0, 0});
    EXPECT_FALSE(view->ShouldUpdateSlider()) << type;
    drag.End();
    // The old view goes before the next Make rebuilds the world and overwrites the pointer to it.
    Engine::Destroy(view->gameObject());
    Frames(0.02);
  }
}

TEST_F(ForceSliderTest, HighlightsWhileTutorialOrSettingAsks) {
  const Engine::Color initial{0, 0, 1, 1}, highlight{1, 0.85f, 0.1f, 1};
  struct Case {
    bool tutorialDone;
    bool highlightSetting;
    // The initial colour needs both a finished tutorial and the setting turned off; either
    // condition alone brings the highlight.
    Engine::Color expected;
  } cases[] = {{true, false, initial}, {true, true, highlight}, {false, false, highlight}, {false, true, highlight}};
  for (const auto& c : cases) {
    // The tutorial's finished state lives in the prefs, so wiping them makes it unfinished again
    // and keeps one row from affecting the next.
    Engine::PlayerPrefs::DeleteAll();
    if (c.tutorialDone) Tutorial::TutorialController::Finish();
    Make(1);
    // Changed after Construct, so the view passes only if it reads the setting later and does not
    // keep a copy from its construction.
    w.settings.ShowHighlightedSlider = c.highlightSetting;
    w.level->LoadQuickMatchLevel();
    w.level->StartLevel();
    EXPECT_TRUE(view->gameObject()->activeSelf());
    EXPECT_EQ(view->_fillImage->color(), c.expected) << c.tutorialDone << c.highlightSetting;
    w.level->EndLevel(true);
    EXPECT_FALSE(view->gameObject()->activeSelf());
    Engine::Destroy(view->gameObject());
    Frames(0.02);
  }
}

TEST_F(ForceSliderTest, FollowsTheDragAndResetsASecondAfterItEnds) {
  Make(1);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  // From (500, 100) to (500, 600) is 500 units, which LinearForce turns into 0.5 and the label
  // into %50. Starting away from the origin shows that the drag's length counts and not the
  // pointer's position.
  drag.Begin({500, 100});
  drag.current = {500, 600};
  Frames(0.02);
  EXPECT_FLOAT_EQ(view->_amountSlider->value(), 0.5f);
  EXPECT_EQ(view->_percentageText->text(), "%50");
  EXPECT_TRUE(PercentShown());
  drag.End();
  // The pointer moves on after the end. A view that still followed it would show 0.8, as the
  // distance from the start is now 800.
  drag.current = {500, 900};
  Frames(0.9);
  EXPECT_FLOAT_EQ(view->_amountSlider->value(), 0.5f);  // stopped following, reset not yet due
  EXPECT_TRUE(PercentShown());
  // Together with the 0.9 seconds before, this passes the one-second mark at which the reset falls
  // due.
  Frames(0.2);
  EXPECT_FLOAT_EQ(view->_amountSlider->value(), 0.0f);
  EXPECT_FALSE(PercentShown());
}

TEST_F(ForceSliderTest, ANewDragCancelsThePendingReset) {
  Make(1);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  drag.Begin({0, 0});
  drag.current = {0, 250};
  Frames(0.02);
  drag.End();
  Frames(0.5);
  drag.Begin({0, 0});
  drag.current = {0, 800};
  // The first drag's reset would fall due halfway through this second. If the new drag had not
  // cancelled it, the percentage would be hidden in the middle of a drag.
  Frames(1.0);
  EXPECT_TRUE(PercentShown());
  EXPECT_FLOAT_EQ(view->_amountSlider->value(), 0.8f);
  EXPECT_EQ(view->_percentageText->text(), "%80");
}

TEST_F(ForceSliderTest, AResetDueAfterTheViewIsGoneDoesNothing) {
  Make(1);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  drag.Begin({0, 0});
  drag.End();
  ASSERT_EQ(drag.OnDragEnded.Count(), 1) << "the view listens while it lives";
  // The handle can still be asked after the destroy, when the raw view pointer must no longer be
  // used.
  Engine::Handle<ThrowForceAmountView> handle(view);
  // Capturing starts after the setup, so only errors from the destroy onwards are counted.
  Engine::LogCapture capture;
  Engine::Destroy(view->gameObject());
  Frames(1.5);  // the reset falls due here; it must not touch the destroyed slider (the sanitizers watch)
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(drag.OnDragStarted.Count(), 0) << "the view let go of the drag input";
  EXPECT_EQ(drag.OnDragEnded.Count(), 0);
  // Raises both events once more with the view gone: a handler left behind would run on a
  // destroyed object, and a new reset would fall due in the frames that follow.
  drag.Begin({0, 0});
  drag.End();
  Frames(1.5);
  EXPECT_EQ(capture.Count(Engine::LogLevel::Error), 0u) << "nothing failed in the due reset or after it";
}

// ---- swipe trail -------------------------------------------------------------------------------

TEST_F(HudTest, SwipeTrailRunsFromTheDragStartToThePointer) {
  Build(1);
  FakeDrag drag;
  auto* go = Engine::UI::CreateUIObject("Swipe");
  auto* view = go->AddComponent<SwipeVisualizerView>();
  view->_lineRenderer = go->AddComponent<Engine::UI::UILineRenderer>();
  view->_lineRenderer->SetPoints({{0, 0}, {0, 0}});
  view->Construct(drag);
  Frames(0.02);
  EXPECT_FALSE(go->activeSelf());
  // The drag's start at (540, 960) appears on the trail as (0, 0), and the pointer at (1080, 1920)
  // as (540, 960): both ends are shifted by the same amount.
  drag.Begin({540, 960});
  EXPECT_TRUE(go->activeSelf());
  drag.current = {1080, 1920};
  Frames(0.02);
  EXPECT_EQ(view->_lineRenderer->GetPoint(0), Engine::Vector2(0, 0));
  EXPECT_EQ(view->_lineRenderer->GetPoint(1), Engine::Vector2(540, 960));
  drag.End();
  EXPECT_FALSE(go->activeSelf());
  // Ending the drag also pulls the far end back, so the next drag does not open with the old line.
  EXPECT_EQ(view->_lineRenderer->GetPoint(1), Engine::Vector2(0, 0));
}

// ---- health bar --------------------------------------------------------------------------------

TEST_F(HudTest, HealthBarShowsAtFullAndHidesAtTheFatalHit) {
  Build(1);
  auto* side = GameObject::Create("Side");
  auto* health = side->AddComponent<DefaultHealth>();
  auto* go = Engine::UI::CreateUIObject("HealthBar");
  auto* bar = go->AddComponent<HealthBarView>();
  auto* slider = Engine::UI::CreateUIObject("Slider", go->transform())->AddComponent<Engine::UI::Slider>();
  bar->SetDamageable(health, slider);
  Frames(0.02);
  // Nothing has been damaged yet, so the slider stays hidden until the first event arrives.
  EXPECT_FALSE(slider->gameObject()->activeSelf());
  // Hiding sets in before zero: 3 of 10 is shown while 1 of 10 is already hidden. The rows run on
  // one bar in sequence, so the 9.995 after the 0.5 also shows that a hidden bar comes back when
  // the health rises.
  struct Step {
    float current, total, value;
    bool shown;
  } steps[] = {{10, 10, 1.0f, true},     {5, 10, 0.5f, true},         {1, 10, 0.1f, false},
               {0.5f, 10, 0.05f, false}, {9.995f, 10, 0.9995f, true}, {3, 10, 0.3f, true}};
  for (const auto& s : steps) {
    // The event is raised directly with chosen numbers, so DefaultHealth's own handling of damage
    // plays no part.
    health->OnDamaged().Invoke(s.current, s.total);
    EXPECT_NEAR(slider->value(), s.value, 1e-5) << s.current;
    EXPECT_EQ(slider->gameObject()->activeSelf(), s.shown) << s.current;
  }
}

// ---- name labels -------------------------------------------------------------------------------

TEST_F(HudTest, EnemyLabelTakesEachMatchUpAndShowsOnlyInDuels) {
  Build(1);
  auto* go = GameObject::Create("EnemyUi");
  auto* label = go->AddComponent<EnemyUiView>();
  label->SetParts(AddText("Nick", go),
                  Engine::UI::CreateUIObject("Flag", go->transform())->AddComponent<Engine::UI::Image>());
  label->Construct(w.bus, *w.level, w.flags);
  Frames(0.02);
  EXPECT_FALSE(go->activeSelf());
  w.bus.Fire(MatchUpFoundSignal(std::make_shared<Core::Data::CompetitorData>("Zed")));
  EXPECT_EQ(label->NicknameText()->text(), "Zed");
  // Either flag is accepted, and the one drawn is remembered in order to check below that it stays
  // for the next level.
  std::string flag = label->FlagImage()->sprite();
  EXPECT_TRUE(flag == "Flags/US" || flag == "Flags/DE") << flag;
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_TRUE(go->activeSelf());
  w.level->EndLevel(false);
  EXPECT_FALSE(go->activeSelf());
  // No search before the next level: the previous opponent stays.
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_EQ(label->NicknameText()->text(), "Zed");
  EXPECT_EQ(label->FlagImage()->sprite(), flag);
}

TEST_F(HudTest, EnemyLabelStaysHiddenInTraining) {
  Build(0);
  auto* go = GameObject::Create("EnemyUi");
  auto* label = go->AddComponent<EnemyUiView>();
  // SetParts is not called here, so the label has to get through a training level without needing
  // a text or a flag.
  label->Construct(w.bus, *w.level, w.flags);
  Frames(0.02);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_FALSE(go->activeSelf());
}

TEST_F(HudTest, PlayerLabelFollowsNicknameHidesOnStartScreenAndReturnsAtLevelStart) {
  Build(1);
  auto* popupObject = GameObject::Create("Popups");
  auto* popups = popupObject->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
  auto* target = GameObject::Create("PlayerFigure");
  target->transform()->SetPosition({1, 2, 3});
  auto* go = GameObject::Create("PlayerUi");
  auto* label = go->AddComponent<PlayerUiView>();
  label->SetNicknameText(AddText("Nick", go));
  label->SetTarget(target->transform(), {0, 1, 0});
  label->Construct(w.bus, *popups, *w.user);
  Frames(0.02);
  EXPECT_EQ(label->NicknameText()->text(), "Me");
  // The label sits at the target's position plus its offset: (1, 2, 3) + (0, 1, 0) = (1, 3, 3).
  EXPECT_EQ(go->transform()->position(), Engine::Vector3(1, 3, 3));
  w.bus.Fire(Signals::Common::NicknameChangedSignal("Neo"));
  EXPECT_EQ(label->NicknameText()->text(), "Neo");
  // Any type that is no start screen will do here. The label has to look at which popup opened and
  // not hide for each one.
  popups->OnOpened.Invoke(std::type_index(typeid(int)));
  EXPECT_TRUE(go->activeSelf());
  popups->OnOpened.Invoke(std::type_index(typeid(Core::UI::Screen::StartScreen)));
  EXPECT_FALSE(go->activeSelf());
  // The start of a level brings the label back by itself; no event for a closed popup is raised in
  // between.
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_TRUE(go->activeSelf());
}

// ---- shot texts --------------------------------------------------------------------------------

TEST_F(HudTest, PerfectTextCyclesItsWordsWithTheirTiltAcrossLevels) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("Perfect");
  auto* view = go->AddComponent<PerfectTextView>();
  view->SetText(AddText("Text", go));
  view->Construct(w.bus);
  Frames(0.02);
  EXPECT_FALSE(go->activeSelf());
  struct Case {
    const char* word;
    // The five words tilt in steps of 7.5 degrees from 15 down to -15, and the sixth row wraps
    // round to the first word and its angle.
    float angle;
  } cases[] = {{"Wow!", 15}, {"Perfect!", 7.5f}, {"Epic!", 0}, {"Great!", -7.5f}, {"Amazing!", -15}, {"Wow!", 15}};
  int n = 0;
  for (const auto& c : cases) {
    // A new level starts between the third and the fourth word, and the cycle has to carry on with
    // "Great!" instead of going back to "Wow!".
    if (n++ == 3) {
      w.level->LoadQuickMatchLevel();
      w.level->StartLevel();
    }
    w.bus.Fire(BallPerfectCollectSignal(nullptr));
    EXPECT_EQ(view->PerfectText()->text(), c.word);
    float z = view->PerfectText()->transform()->localEulerAngles().z;
    // Euler angles may come back in the range 0 to 360, where -7.5 reads as 352.5. Taking off 360
    // makes them comparable with the signed values in the table.
    if (z > 180) z -= 360;
    EXPECT_NEAR(z, c.angle, 1e-3) << c.word;
    EXPECT_TRUE(go->activeSelf());
    Frames(0.1);
  }
}

TEST_F(HudTest, PerfectTextPopsAndHidesAfterItsAnimation) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("Perfect");
  auto* view = go->AddComponent<PerfectTextView>();
  view->SetText(AddText("Text", go));
  view->Construct(w.bus);
  Frames(0.02);
  w.bus.Fire(BallPerfectCollectSignal(nullptr));
  // The word opens transparent at twice its size and is opaque by 0.3 seconds. It is still active
  // at 1.1 seconds and gone by 1.35, with the scale left at 3.
  EXPECT_FLOAT_EQ(view->PerfectText()->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(view->transform()->localScale().x, 2.0f);
  Frames(0.3);
  EXPECT_FLOAT_EQ(view->PerfectText()->alpha(), 1.0f);
  Frames(0.8);
  EXPECT_TRUE(go->activeSelf());
  Frames(0.25);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_NEAR(view->transform()->localScale().x, 3.0f, 1e-4);
}

TEST_F(HudTest, BounceCountTotalsBothSidesFromZero) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("BounceCount");
  auto* view = go->AddComponent<BounceShotAmountText>();
  auto* countText = AddText("Text", go);
  view->SetText(countText);
  view->Construct(w.bus);
  Frames(0.02);
  EXPECT_EQ(countText->text(), "x0");
  for (const char* expected : {"x1", "x2", "x3"}) {
    // Both arguments are null, so the count cannot depend on who made the shot.
    w.bus.Fire(BounceShotOccuredSignal(nullptr, nullptr));
    EXPECT_EQ(countText->text(), expected);
  }
  // Loading and starting a level does not reset the total: the next shot makes it 4.
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  w.bus.Fire(BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_EQ(countText->text(), "x4");
}

TEST_F(HudTest, BounceLabelDropsInAndReturnsToItsPlace) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("Bounce");
  // A resting place away from the origin lets the test tell a return to it from a reset to zero.
  // The label starts its drop at y 100 with x unchanged, and has landed on -40 by 0.8 seconds.
  go->GetComponent<Engine::UI::RectTransform>()->SetAnchoredPosition({30, -40});
  auto* view = go->AddComponent<BounceShotTextView>();
  view->_bounceShotText = AddText("Text", go);
  view->Construct(w.bus);
  Frames(0.02);
  EXPECT_FALSE(go->activeSelf());
  w.bus.Fire(BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(view->RectTransform()->anchoredPosition(), Engine::Vector2(30, 100));
  Frames(0.8);
  EXPECT_NEAR(view->RectTransform()->anchoredPosition().y, -40, 1e-3);
  // A second shot mid-animation starts over from the top.
  w.bus.Fire(BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_EQ(view->RectTransform()->anchoredPosition(), Engine::Vector2(30, 100));
  // Counted from the second shot, 1.4 seconds is enough for the restarted animation to finish. The
  // label is then hidden and back at its resting place, so a restart does not shift it.
  Frames(1.4);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(view->RectTransform()->anchoredPosition(), Engine::Vector2(30, -40));
}

TEST_F(HudTest, ComboOnlyWritesItsCount) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("Combo");
  auto* view = go->AddComponent<ComboTextView>();
  view->_comboDescText = AddText("Desc", go);
  view->_comboCountText = AddText("Count", go);
  view->Construct(w.bus);
  Frames(0.02);
  // The signal updates the text but leaves the object inactive, so a count can be written without
  // showing the label.
  w.bus.Fire(ComboOccuredSignal(4));
  EXPECT_EQ(view->_comboCountText->text(), "x4");
  EXPECT_FALSE(go->activeSelf());
  // In this test only the direct call shows the label. It switches itself off again within 1.4
  // seconds.
  view->PlayAnimation();
  EXPECT_TRUE(go->activeSelf());
  Frames(1.4);
  EXPECT_FALSE(go->activeSelf());
}

TEST_F(HudTest, PopTweensOutlivingTheirViewDoNothing) {
  Build(1);
  auto* go = Engine::UI::CreateUIObject("Perfect");
  auto* view = go->AddComponent<PerfectTextView>();
  view->SetText(AddText("Text", go));
  view->Construct(w.bus);
  Frames(0.02);
  w.bus.Fire(BallPerfectCollectSignal(nullptr));
  // Destroyed right after the pop begins, while its animation is still ahead. The pop test above
  // sees the animation over by 1.35 seconds, so the 1.5 below cover everything that could still
  // touch the view.
  Engine::Destroy(go);
  Frames(1.5);
  // The view also has to leave the bus when it is destroyed, or the next perfect shot would call
  // into a dead object.
  EXPECT_EQ(w.bus.SubscriberCount<BallPerfectCollectSignal>(), 0);
}
}  // namespace

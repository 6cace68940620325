/*
 * Drives the tutorial through a simulated game world: tests fire bus signals or start and end
 * levels, advance the clock in small frames, and invoke the drag events by hand. They then look at
 * the hand's visibility, position and animator state, the fake slider, and the stored preferences.
 * The controller under test is created by Make, and its swipe step starts only after the
 * game-started signal, so a test that needs the hand fires that signal before starting a level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "framework/prefs/preference_extensions.h"
#include "meta/progression/meta_test_world.h"
#include "meta/tutorial/slider_demo_step.h"
#include "meta/tutorial/swipe_to_fill_slider_step.h"
#include "meta/tutorial/tutorial_controller.h"

namespace {

using Engine::Vector2;
using Prefs = Vennik::Utilities::PreferenceExtensions;
using Tutorial::TutorialController;
using Tutorial::TutorialHandAnimationView;
using Tutorial::Steps::SwipeToFillSliderStep;

// Records each SetActive call in order, so a test can check both that the input was switched and
// how often. The drag events come from the interface and are invoked directly by the tests.
class FakeDragInput : public IDragInput {
 public:
  bool IsDuringInteraction() const override { return false; }
  float Horizontal() const override { return 0; }
  float Vertical() const override { return 0; }
  void SetActive(bool status) override { active.push_back(status); }
  std::vector<bool> active;
  Engine::Vector2 DragStartScreenPosition() const override { return {}; }
  Engine::Vector2 DragCurrentScreenPosition() const override { return {}; }
  Engine::Vector2 DragEndScreenPosition() const override { return {}; }
};

// It is a component as well as the slider view, because the controller finds the slider's scene
// object by casting the view to a component.
class FakeSlider : public Engine::Component, public Tutorial::IThrowForceAmountView {
 public:
  void SetActive(bool following) override { this->following = following; }
  void SetSliderValue(float v) override { value = v; }
  void SetPercentageTextActive(bool visible) override {
    percentageShown = visible;
    percentageHistory.push_back(visible);
  }
  // Keeps the order of changes, since a hide and a show can both fall inside one Run and the last
  // value alone would miss the hide.
  std::vector<bool> percentageHistory;
  bool following = true;
  float value = 0;
  bool percentageShown = false;
};

// Every transition starts from any state, so the current state's name tells which trigger was
// taken last, with Idle also being the state before any trigger.
std::shared_ptr<const Engine::AnimatorController> HandGraph() {
  Engine::AnimatorGraph g;
  g.name = "Hand";
  g.defaultState = "Idle";
  for (const char* trigger : {"Press", "Release", "Reset"}) g.parameters.push_back({trigger});
  g.states = {{"Idle"}, {"Pressed"}, {"Released"}};
  for (auto [trigger, state] : {std::pair{"Press", "Pressed"}, {"Release", "Released"}, {"Reset", "Idle"}}) {
    Engine::AnimatorTransitionDesc t;
    t.from = Engine::AnimatorTransitionDesc::kAnyState;
    t.to = state;
    t.conditions = {{trigger}};
    g.transitions.push_back(t);
  }
  return Engine::AnimatorController::Create(g);
}

class TutorialTest : public ::testing::Test {
 protected:
  // The hand, canvas and slider are built here once and outlive a rebuilt controller; Make only
  // hands them over.
  TutorialTest() {
    world.rt.Scenes().CreateScene("Game");
    Engine::GameObject* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    handObject = Engine::UI::CreateUIObject("TutorialHand", canvas->transform());
    auto* animator = handObject->AddComponent<Engine::Animator>(HandGraph());
    hand = Engine::Handle<TutorialHandAnimationView>(handObject->AddComponent<TutorialHandAnimationView>());
    hand->Animator = Engine::Handle<Engine::Animator>(animator);
    slider = Engine::UI::CreateUIObject("ForceSlider", canvas->transform());
    sliderView = slider->AddComponent<FakeSlider>();
    Step(0.02);  // the hand's Start hides it
  }
  ~TutorialTest() override { tutorial.reset(); }

  // The old controller goes first because it holds references into the world that Build sets up
  // again. House 0 is the training house; other houses close the tutorial in the constructor. A
  // changed fill speed must be set before the step starts, which is when the slide's end is
  // computed.
  void Make(int house = 0) {
    tutorial.reset();
    world.Build(house);
    tutorial = std::make_unique<TutorialController>(world.bus, world.settings, force, *world.level, &drag, hand.Get());
    tutorial->ThrowForceAmountView = Engine::Handle<Tutorial::IThrowForceAmountView>(sliderView);
  }
  void Step(double dt) {
    world.clock->Advance(dt);
    world.rt.Frame();
  }
  // Frames of 0.02 s make the timing slightly coarse, so the tests check a little before and after
  // each expected moment, such as 1.9 s and 2.1 s around the 2 s delay.
  void Run(double seconds) { world.Frames(seconds, 0.02); }
  bool HandShown() const { return hand && hand->gameObject()->activeSelf(); }
  Vector2 HandPosition() { return hand->Rect()->anchoredPosition(); }
  std::string HandState() const { return hand->Animator->currentStateName(); }
  // Usable only while the list holds the swipe step; with a finished tutorial the list is empty
  // and at(0) throws.
  SwipeToFillSliderStep& SwipeStep() { return static_cast<SwipeToFillSliderStep&>(*tutorial->StepList().at(0)); }
  void StartQuickMatch() {
    world.level->LoadQuickMatchLevel();
    world.level->StartLevel();
  }

  MetaTest::World world;
  Core::Data::ForceCalculationSettings force;
  FakeDragInput drag;
  Engine::GameObject* handObject = nullptr;
  Engine::GameObject* slider = nullptr;
  FakeSlider* sliderView = nullptr;
  Engine::Handle<TutorialHandAnimationView> hand;
  std::unique_ptr<TutorialController> tutorial;
};

// Follows the idle delay through its three origins: the level's start, a release after a long
// touch, and a release that replaces an earlier one.
TEST_F(TutorialTest, HandShowsAfterTwoIdleSecondsHidesOnTouchAndReturnsAfterLettingGo) {
  Make(0);
  ASSERT_FALSE(HandShown());
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  Run(1.9);
  EXPECT_FALSE(HandShown()) << "1.9 s after the level started";
  Run(0.2);
  EXPECT_TRUE(HandShown()) << "2.1 s after the level started";
  drag.OnDragStarted.Invoke();
  EXPECT_FALSE(HandShown()) << "a touch hides it at once";
  // Five seconds is well past the 2 s delay, so a delay left running by the touch would show the
  // hand here.
  Run(5);
  EXPECT_FALSE(HandShown()) << "it stays hidden while the finger is down";
  drag.OnDragEnded.Invoke();
  Run(1.9);
  EXPECT_FALSE(HandShown());
  Run(0.2);
  EXPECT_TRUE(HandShown()) << "2 s after letting go";
  // Touch and let go again before the delay runs out: only the last release counts.
  drag.OnDragStarted.Invoke();
  drag.OnDragEnded.Invoke();
  Run(1.0);
  drag.OnDragStarted.Invoke();
  drag.OnDragEnded.Invoke();
  // This is 2.9 s after the first release but 1.9 s after the second, so a surviving first delay
  // would already have shown the hand.
  Run(1.9);
  EXPECT_FALSE(HandShown()) << "the first release's delay was replaced";
  Run(0.2);
  EXPECT_TRUE(HandShown());
}

// Samples one showing at chosen moments and then looks into the slide of the one after it.
TEST_F(TutorialTest, OneShowingPressesSlidesReleasesAndLoops) {
  Make(0);
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  Run(2.02);  // the showing begins
  ASSERT_TRUE(HandShown());
  struct Moment {
    double at;  // seconds since the showing began
    Vector2 position;
    const char* state;
  };
  // Press at 0.5 s, the slide from 1.5 s to 3.5 s, release at 3.5 s, reset at 4 s, then again.
  const Vector2 start = SwipeToFillSliderStep::HandStartPosition;
  // The height follows from a fill speed of 0.0025, which the test takes from the default
  // settings: -675 + 0.0025 x 64 x 3000 = -195.
  const Vector2 end{150, -195};
  double elapsed = 0;
  // NAN marks a moment whose position is not checked. The sample at 3.45 s lies just before the
  // release, and the one at 4.7 s is in the second showing, after its press at about 4.5 s.
  for (const Moment& m :
       {Moment{0.3, {NAN, NAN}, "Idle"}, Moment{1.2, start, "Pressed"}, Moment{3.45, {NAN, NAN}, "Pressed"},
        Moment{3.8, end, "Released"}, Moment{4.1, {NAN, NAN}, "Idle"}, Moment{4.7, {NAN, NAN}, "Pressed"}}) {
    Run(m.at - elapsed);
    elapsed = m.at;
    SCOPED_TRACE(m.at);
    EXPECT_EQ(HandState(), m.state);
    if (!std::isnan(m.position.x)) {
      EXPECT_NEAR(HandPosition().x, m.position.x, 0.01);
      EXPECT_NEAR(HandPosition().y, m.position.y, 0.01);
    }
    EXPECT_TRUE(HandShown());
  }
  // In the middle of the slide the hand is between the two ends, not snapped to either.
  Run(1.5 + 1.0 + 4.02 - elapsed);
  EXPECT_GT(HandPosition().y, start.y + 1);
  EXPECT_LT(HandPosition().y, end.y - 1);
}

TEST_F(TutorialTest, FillSpeedSetsHowFarTheHandSlides) {
  struct Case {
    float speed;
    float endY;
  };
  // The slide is speed x 192000 units: 0.001 gives 192 and an end of -483, while 0 leaves the end
  // at the start.
  for (const Case& c : {Case{0.0025f, -195}, Case{0.001f, -483}, Case{0, -675}}) {
    force.ForceSliderFillSpeed = c.speed;
    Make(0);
    world.bus.Fire<Signals::GameStartedSignal>();
    EXPECT_FLOAT_EQ(SwipeStep().StartPosition().x, 150);
    EXPECT_FLOAT_EQ(SwipeStep().StartPosition().y, -675);
    EXPECT_FLOAT_EQ(SwipeStep().EndPosition().x, 150);
    EXPECT_NEAR(SwipeStep().EndPosition().y, c.endY, 1e-3) << "speed " << c.speed;
  }
}

// Covers both states a level can end in: with the delay still pending and with the hand already
// shown.
TEST_F(TutorialTest, LevelEndedWithoutATouchStopsThePendingStart) {
  Make(0);
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  Run(1.0);
  world.level->EndLevel(false);
  // The delay had 1 s left when the level ended, so it would have fired within this wait.
  Run(5);
  EXPECT_FALSE(HandShown());
  EXPECT_EQ(drag.OnDragStarted.Count(), 0);
  EXPECT_EQ(drag.OnDragEnded.Count(), 0);
  // And a level ended while the hand runs hides it and stops it.
  StartQuickMatch();
  Run(2.5);
  ASSERT_TRUE(HandShown());
  world.level->EndLevel(false);
  EXPECT_FALSE(HandShown());
  EXPECT_FALSE(SwipeStep().IsHandRoutineRunning());
  Run(5);
  EXPECT_FALSE(HandShown());
}

TEST_F(TutorialTest, DragHandlersAreNeverAddedTwice) {
  Make(0);
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  // Fired straight on the bus, so the step's handler runs twice for one level.
  world.bus.Fire(Signals::Level::LevelStartedSignal(world.level->CurrentLevelId));  // a second start
  EXPECT_EQ(drag.OnDragStarted.Count(), 1);
  EXPECT_EQ(drag.OnDragEnded.Count(), 1);
  Run(2.1);
  ASSERT_TRUE(HandShown());
  drag.OnDragStarted.Invoke();
  // Longer than the 2 s delay, which gives a leftover second one time to fire.
  Run(4);
  EXPECT_FALSE(HandShown()) << "no second pending start brings it back";
}

// The step does receive this level's start signal; it is the mode check that keeps it from hooking
// the input.
TEST_F(TutorialTest, LevelsThatAreNotQuickMatchesAreIgnored) {
  Make(0);
  world.bus.Fire<Signals::GameStartedSignal>();
  world.level->LoadLevel(300, Core::Data::GameMode::Tournament);
  world.level->StartLevel();
  EXPECT_EQ(drag.OnDragStarted.Count(), 0);
  Run(3);
  EXPECT_FALSE(HandShown());
  // The step must ignore this end as well and stay subscribed for the quick match that follows.
  world.level->EndLevel(true);
  // A quick match afterwards still gets the hand.
  StartQuickMatch();
  Run(2.1);
  EXPECT_TRUE(HandShown());
}

// Plays three levels to the end of the training house and checks the order of the shutdown: slider
// tweens at once, then the hand and the stored flag after a fixed step.
TEST_F(TutorialTest, EndOfTheTrainingHouseFinishesTheTutorialForGood) {
  Make(0);
  ASSERT_FALSE(TutorialController::IsCompleted());
  world.bus.Fire<Signals::GameStartedSignal>();
  float sliderValue = 0;
  bool sliderCallback = false;
  // At 60 s the tween cannot finish by itself during the three levels, about 7.5 s in all, so
  // reaching 1 shows that End completed it.
  Engine::Tweens::To<float>(
      slider, [&sliderValue] { return sliderValue; }, [&sliderValue](float v) { sliderValue = v; }, 1.0f, 60.0f)
      .OnComplete([&sliderCallback] { sliderCallback = true; });
  for (int k = 0; k < 3; ++k) {
    StartQuickMatch();
    Run(2.5);
    EXPECT_TRUE(HandShown()) << "level " << k;
    world.level->EndLevel(true);
  }
  ASSERT_EQ(world.level->CurrentHouseIndex(), 1) << "the training house ended";
  EXPECT_FLOAT_EQ(sliderValue, 1.0f) << "the slider's tweens are completed at once";
  EXPECT_FALSE(sliderCallback) << "without their callbacks";
  // End has run by now, but its report to the controller is still waiting for the fixed step.
  EXPECT_FALSE(Prefs::HasKey(TutorialController::CompletedCheckKey));
  Step(0.01);
  EXPECT_TRUE(hand) << "the hand lives until a fixed-step interval has passed";
  Run(0.04);
  EXPECT_FALSE(hand) << "its object is destroyed";
  EXPECT_TRUE(Prefs::GetBool(TutorialController::CompletedCheckKey));
  // With a single step EndStep goes straight to finishing, so no index is written.
  EXPECT_FALSE(Engine::PlayerPrefs::HasKey(TutorialController::CurrentStepKey));
  // The next level shows nothing and nothing is listening any more.
  StartQuickMatch();
  Run(3);
  EXPECT_EQ(drag.OnDragStarted.Count(), 0);
}

// Checks the constructor's early exit, then that its result survives a new controller.
TEST_F(TutorialTest, StartingOutsideTheTrainingHouseMarksItFinishedAtOnce) {
  Make(1);
  EXPECT_TRUE(Prefs::GetBool(TutorialController::CompletedCheckKey));
  EXPECT_TRUE(tutorial->StepList().empty());
  Step(0.02);
  EXPECT_FALSE(hand) << "the hand object is destroyed before the game starts";
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  Run(3);
  EXPECT_EQ(drag.OnDragStarted.Count(), 0);
  // Back in house 0 on a later run, the stored flag keeps it finished.
  Make(0);
  EXPECT_TRUE(TutorialController::IsCompleted());
  EXPECT_TRUE(tutorial->StepList().empty());
}

TEST_F(TutorialTest, AStoredStepPastTheListStartsNothing) {
  Make(0);
  // The list holds one step, so the only valid index is 0.
  tutorial->SetCurrentStepIndex(5);
  Engine::LogCapture capture;
  world.bus.Fire<Signals::GameStartedSignal>();
  StartQuickMatch();
  Run(3);
  EXPECT_FALSE(HandShown());
  EXPECT_TRUE(capture.Contains("no tutorial step 5"));
}

// The demo steps are made by the test and are not in the controller's list. The game-started
// signal is not fired, so the swipe step stays idle and the drag handler counts belong to the demo
// step alone.
TEST_F(TutorialTest, DemoStepsSlideTheHandToTheirEndsAndFillTheSliderToTheirTargets) {
  using Tutorial::Steps::BounceShotStep;
  using Tutorial::Steps::SliderDemoStep;
  using Tutorial::Steps::ThrowingWithAngleStep;
  force.ForceSliderFillSpeed = 0.0025f;
  Make(0);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<SliderDemoStep>()> make;
    Vector2 end;
    float target;
  };
  // The bounce shot's factor of 28 gives 0.0025 x 28 x 3000 = 210 units, so -675 becomes -465. The
  // other step has factor 0 and keeps its own end of -225.
  const Case cases[] = {
      {"bounce shot", [&] { return std::make_unique<BounceShotStep>(*tutorial); }, {200, -465}, 0.28f},
      {"throwing with angle", [&] { return std::make_unique<ThrowingWithAngleStep>(*tutorial); }, {250, -225}, 0.64f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto step = c.make();
    step->Start();
    EXPECT_FLOAT_EQ(step->StartPosition().x, 150);
    EXPECT_FLOAT_EQ(step->StartPosition().y, -675);
    EXPECT_NEAR(step->EndPosition().x, c.end.x, 1e-3);
    EXPECT_NEAR(step->EndPosition().y, c.end.y, 1e-3);
    // The previous case left its calls in the shared fake, and the checks below compare the whole
    // list.
    drag.active.clear();
    world.bus.Fire(Signals::Level::LevelStartedSignal(2));
    Run(0.5);
    EXPECT_FALSE(HandShown()) << "only the level with id 1";
    EXPECT_TRUE(drag.active.empty());

    world.bus.Fire(Signals::Level::LevelStartedSignal(1));
    EXPECT_EQ(drag.active, std::vector<bool>{false}) << "input off for the first showing";
    EXPECT_TRUE(HandShown());
    EXPECT_FALSE(sliderView->following);
    EXPECT_TRUE(sliderView->percentageShown);
    Run(3.1);  // the slide ends 3 s into the showing
    EXPECT_NEAR(sliderView->value, c.target, 1e-4);
    EXPECT_NEAR(HandPosition().x, c.end.x, 0.01);
    EXPECT_NEAR(HandPosition().y, c.end.y, 0.01);
    // Cleared at 3.1 s, so the next half second records only the change from the first showing to
    // the second.
    sliderView->percentageHistory.clear();
    Run(0.5);
    // Hidden and emptied at the showing's end; the next showing shows the text again at once.
    EXPECT_EQ(sliderView->percentageHistory, (std::vector<bool>{false, true}));
    EXPECT_FLOAT_EQ(sliderView->value, 0);
    Run(0.5);
    EXPECT_EQ(step->ShowCount(), 1);
    EXPECT_EQ(drag.active, (std::vector<bool>{false, true})) << "input back after the first showing";
    EXPECT_TRUE(HandShown()) << "the next showing runs";
    world.bus.Fire(Signals::Level::LevelStartedSignal(1));
    EXPECT_EQ(drag.active.size(), 2u) << "the level start was unsubscribed";

    drag.OnDragStarted.Invoke();
    EXPECT_FALSE(HandShown()) << "the first drag ends the step";
    EXPECT_EQ(drag.OnDragStarted.Count(), 0);
    EXPECT_EQ(drag.OnDragEnded.Count(), 0);
    Run(5);
    EXPECT_FALSE(HandShown());
    // The drag came during the second showing, which therefore does not count as completed.
    EXPECT_EQ(step->ShowCount(), 1);
  }
}

// Ending early skips the completed showing that would normally switch the input back on, so End
// itself has to do it.
TEST_F(TutorialTest, ADemoStepEndedDuringItsFirstShowingGivesTheInputBack) {
  Make(0);
  Tutorial::Steps::ThrowingWithAngleStep step(*tutorial);
  step.Start();
  world.bus.Fire(Signals::Level::LevelStartedSignal(1));
  // One second in, the hand is still before its slide's end at 3 s, so the first showing is
  // unfinished and the input is off.
  Run(1.0);
  step.End();
  EXPECT_EQ(drag.active, (std::vector<bool>{false, true}));
  EXPECT_FALSE(HandShown());
  Run(5);
  EXPECT_FALSE(HandShown());
  EXPECT_EQ(step.ShowCount(), 0);
}

}  // namespace

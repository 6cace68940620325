/*
 * Tests the button press animation, the step slider and the toggle on a real runtime driven by a
 * fake clock. WidgetTest owns the clock, the runtime and a canvas, and each derived fixture builds
 * its widget under that canvas. Time passes only through Run, in frames of 0.05 s, so a test can
 * stop one frame before an animation should end, check that it has not, and then play the last
 * frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "framework/tweens/tween_animation.h"
#include "framework/tweens/tween_sequence.h"
#include "framework/ui/button_animation.h"
#include "framework/ui/step_slider.h"
#include "framework/ui/toggle.h"

namespace Vennik::UI {
namespace {

using Engine::GameObject;
using Engine::Vector2;
using Engine::Vector3;
using Engine::UI::CreateUIObject;
using Engine::UI::PointerEventData;
using Engine::UI::RectTransform;

constexpr double kDt = 0.05;

class WidgetTest : public ::testing::Test {
 protected:
  // The clock must stay declared above the runtime: members are initialised in declaration order,
  // and the runtime's options take the clock.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  GameObject* canvas = nullptr;
  PointerEventData pointer;

  WidgetTest() {
    runtime.Scenes().CreateScene("Test");
    canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
  }
  // Plays whole frames, advancing the clock before each one. The added 0.5 rounds to the nearest
  // count: 0.15 / 0.05 can come out just below 3 in floating point, and a bare cast would then
  // play 2 frames instead of 3.
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5); i < n; ++i) {
      clock->Advance(kDt);
      runtime.Frame();
    }
  }
  RectTransform* Rect(const char* name, GameObject* parent, Vector2 size, Vector2 position = {}) {
    auto* rect = RectTransform::Of(CreateUIObject(name, parent->transform()));
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return rect;
  }
};

// ---- button press animation -------------------------------------------------------------------

class ButtonAnimationTest : public WidgetTest {
 protected:
  GameObject* button = nullptr;
  ButtonAnimation* animation = nullptr;
  Tween::Scripts::TweenAnimation* idle = nullptr;
  Tween::Scripts::TweenSequence* sequence = nullptr;

  // Builds the button inactive and activates it last, so the scale and the optional sequence and
  // idle animation are in place when it becomes active. ButtonAnimation is added after the
  // components it works with.
  void Make(bool withIdle, bool withSequence, float initialScale = 1.0f) {
    button = CreateUIObject("Button", canvas->transform());
    button->SetActive(false);
    button->transform()->SetLocalScale(Vector3::one() * initialScale);
    if (withSequence) {
      sequence = button->AddComponent<Tween::Scripts::TweenSequence>();
      sequence->SetVisibleOnEnable(true);
    }
    if (withIdle) {
      Tween::Scripts::TweenArgs wobble;
      wobble.TweenType = Tween::Scripts::TweenType::Rotate;
      wobble.Duration = 1.0f;
      wobble.ToVector3 = {0, 0, 10};
      idle = button->AddComponent<Tween::Scripts::TweenAnimation>(
          Tween::Scripts::TweenAnimation::Config{wobble, true, false});
    }
    animation = button->AddComponent<ButtonAnimation>();
    button->SetActive(true);
  }
  float Scale() const { return button->transform()->localScale().x; }
};

// The pressed scale is relative to the button's own: a button at 2.0 shrinks to 1.8, not to 0.9.
// The finger lifts before any frame has run, yet the press still plays its full 5 frames and the
// release its 7 after that.
TEST_F(ButtonAnimationTest, ATapShrinksToNinetyPercentThenReturnsToFullSize) {
  struct Case {
    float initial;
    float pressed;
  };
  for (Case c : {Case{1.0f, 0.9f}, Case{2.0f, 1.8f}}) {
    SCOPED_TRACE(c.initial);
    Make(false, false, c.initial);
    EXPECT_FLOAT_EQ(animation->PressedScale(), c.pressed);
    // Through the event system, as a finger on the button reaches it.
    ASSERT_TRUE(Engine::UI::EventSystem::Current().PointerDown(button));
    ASSERT_TRUE(Engine::UI::EventSystem::Current().PointerUp(button));  // up before the press has finished
    EXPECT_FALSE(animation->IsDuringPress());
    Run(0.2);
    // Four of the five press frames have run. This check catches a press that is too short, the
    // next one a press that is too long.
    EXPECT_NE(Scale(), c.pressed);
    Run(0.05);  // 0.25 s: the whole press has played
    EXPECT_FLOAT_EQ(Scale(), c.pressed);
    Run(0.3);
    EXPECT_NE(Scale(), c.initial);
    Run(0.05);  // 0.35 s of release
    EXPECT_FLOAT_EQ(Scale(), c.initial);
    // Each case builds a new button, so the old one is destroyed and given a frame to go.
    Engine::Destroy(button);
    Run(kDt);
  }
}

// The wait of 1.0 s is four times the press length, so the scale would have come back by then if
// the release did not wait for the finger.
TEST_F(ButtonAnimationTest, ALongPressHoldsThePressedScaleUntilTheFingerLifts) {
  Make(false, false);
  animation->OnPointerDown(pointer);
  Run(1.0);
  EXPECT_TRUE(animation->IsDuringPress());
  EXPECT_TRUE(animation->IsSetInAnimationComplete());
  EXPECT_FLOAT_EQ(Scale(), 0.9f);
  animation->OnPointerUp(pointer);
  Run(0.35);
  EXPECT_FLOAT_EQ(Scale(), 1.0f);
  // A new press during the release finishes the release at once and starts from full size.
  animation->OnPointerDown(pointer);
  animation->OnPointerUp(pointer);
  Run(0.1);
  animation->OnPointerDown(pointer);
  Run(0.25);
  EXPECT_FLOAT_EQ(Scale(), 0.9f);
}

TEST_F(ButtonAnimationTest, TheIdleAnimationPausesOnPressAndRestartsAfterTheRelease) {
  Make(true, false);
  idle->Play();
  ASSERT_TRUE(idle->CurrentTween().IsPlaying());
  animation->OnPointerDown(pointer);
  EXPECT_FALSE(idle->CurrentTween().IsPlaying());
  animation->OnPointerUp(pointer);
  Run(0.25 + 0.35);  // press and release
  EXPECT_FALSE(idle->CurrentTween().IsPlaying());
  Run(0.15);
  EXPECT_FALSE(idle->CurrentTween().IsPlaying());
  Run(0.1);  // 0.2 s after the release ended (within a frame)
  EXPECT_TRUE(idle->CurrentTween().IsPlaying());
}

// The second press comes at 0.65 s, between the end of the release at 0.60 s and the restart due
// at 0.80 s. The check at 1.15 s is well past that moment, so a restart left pending would show as
// a playing idle tween under the held finger.
TEST_F(ButtonAnimationTest, APressDuringThePendingRestartKeepsTheIdleAnimationStill) {
  Make(true, false);
  idle->Play();
  animation->OnPointerDown(pointer);
  animation->OnPointerUp(pointer);
  Run(0.65);  // the restart is 0.15 s away
  animation->OnPointerDown(pointer);
  Run(0.5);
  EXPECT_FALSE(idle->CurrentTween().IsPlaying());
  EXPECT_FLOAT_EQ(Scale(), 0.9f);
}

TEST_F(ButtonAnimationTest, TheScreensOutAnimationFinishesTheRunningPressAtOnce) {
  Make(false, true);
  // No scale in this test is negative, so a listener that was not called fails the check below.
  float atOutStart = -1;
  sequence->OnOutStarted.AddListener([&] { atOutStart = Scale(); });
  animation->OnPointerDown(pointer);
  // Only 0.1 s of the 0.25 s press has played, so a scale of 0.9 in the listener means the press
  // was moved to its end.
  Run(0.1);
  sequence->AnimateOut();
  EXPECT_FLOAT_EQ(atOutStart, 0.9f);
  // Completed without its callback: the press never counts as finished.
  EXPECT_FALSE(animation->IsSetInAnimationComplete());
  // Once destroyed, the sequence no longer reaches the button (only this test's listener stays).
  EXPECT_EQ(sequence->OnOutStarted.GetListenerCount(), 2);
  Engine::Destroy(animation);
  Run(kDt);
  EXPECT_EQ(sequence->OnOutStarted.GetListenerCount(), 1);
}

// ---- step slider ------------------------------------------------------------------------------

class StepSliderTest : public WidgetTest {
 protected:
  StepSlider* stepSlider = nullptr;
  Engine::UI::Slider* slider = nullptr;
  // Counts the calls of the template factory, which tells a reused line from a newly built one.
  int made = 0;

  void SetUp() override {
    runtime.Templates().Register("UI/SeparatorLine", [this](Engine::Transform* parent) {
      ++made;
      GameObject* line = CreateUIObject("Line", parent);
      RectTransform::Of(line)->SetSizeDelta({4, 30});
      // The y of 7 is there to be found again: placing a line may change its x only.
      RectTransform::Of(line)->SetAnchoredPosition({0, 7});
      return line;
    });
    RectTransform* rect = Rect("Progress", canvas, {400, 40});
    slider = rect->gameObject()->AddComponent<Engine::UI::Slider>();
    stepSlider = rect->gameObject()->AddComponent<StepSlider>();
    stepSlider->_separatorLine = "UI/SeparatorLine";
  }
  std::vector<float> LineXs() {
    std::vector<float> xs;
    for (int i = 0; i < stepSlider->LineCount(); ++i) xs.push_back(stepSlider->GetAnchoredPositionOfLine(i).x);
    return xs;
  }
};

// For a width of 400 and n steps, line i stands at -200 + (i + 1) * 400 / n. With 4 steps that
// gives -100, 0 and 100; with 5 steps the spacing is 80 and the first line is at -120. One slider
// goes through all the cases, so its lines grow and shrink between them: 3, 1, 4, 0, 0, 2.
TEST_F(StepSliderTest, LinesDivideTheSliderIntoEqualSteps) {
  struct Case {
    int steps;
    std::vector<float> xs;
  };
  const Case cases[] = {{4, {-100, 0, 100}},           {2, {0}}, {5, {-120, -40, 40, 120}}, {1, {}}, {0, {}},
                        {3, {-200.0f / 3, 200.0f / 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    stepSlider->Setup(c.steps);
    std::vector<float> xs = LineXs();
    ASSERT_EQ(xs.size(), c.xs.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-3) << i;
    for (int i = 0; i < stepSlider->LineCount(); ++i) {
      EXPECT_TRUE(stepSlider->GetLine(i)->gameObject()->activeSelf());
      EXPECT_FLOAT_EQ(stepSlider->GetAnchoredPositionOfLine(i).y, 7.0f);  // y unchanged
      EXPECT_EQ(stepSlider->GetLine(i)->transform()->parent(), stepSlider->transform());
    }
  }
}

TEST_F(StepSliderTest, FewerStepsDestroyTheSurplusLinesFromTheEnd) {
  stepSlider->Setup(4);
  ASSERT_EQ(made, 3);
  RectTransform* first = stepSlider->GetLine(0);
  RectTransform* last = stepSlider->GetLine(2);
  // The handle can be asked after the line is destroyed, when the raw pointer may no longer be
  // used.
  Engine::Handle<RectTransform> lastHandle(last);
  stepSlider->Setup(2);
  EXPECT_EQ(stepSlider->LineCount(), 1);
  EXPECT_EQ(stepSlider->GetLine(0), first);  // the first copy is kept and moved
  EXPECT_FLOAT_EQ(stepSlider->GetAnchoredPositionOfFirstLine().x, 0.0f);
  EXPECT_EQ(stepSlider->GetAnchoredPositionOfLastLine(), Vector3(0, 7, 0));
  // LineCount drops within Setup, but the handle and the child count are checked after a frame,
  // once the destroyed objects are gone.
  Run(kDt);
  EXPECT_FALSE(lastHandle);
  EXPECT_EQ(stepSlider->transform()->childCount(), 1);
  // Three steps need two lines and one is left, so the factory total goes from 3 to 4.
  stepSlider->Setup(3);  // one more copy, not three
  EXPECT_EQ(made, 4);
}

// One step has no lines, so index 0 is already missing. The two position getters log one error
// each and GetLine logs none, which makes the total 2.
TEST_F(StepSliderTest, AMissingLineIsAnErrorAndNoLine) {
  stepSlider->Setup(1);
  Engine::LogCapture log;
  EXPECT_EQ(stepSlider->GetAnchoredPositionOfFirstLine(), Vector3());
  EXPECT_EQ(stepSlider->GetAnchoredPositionOfLastLine(), Vector3());
  EXPECT_EQ(stepSlider->GetLine(0), nullptr);
  EXPECT_EQ(stepSlider->GetLine(-1), nullptr);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 2u);
}

TEST_F(StepSliderTest, TheFillIsSetAtOnceOrAnimatedWithACallback) {
  stepSlider->SetFillValue(0.3f);
  EXPECT_FLOAT_EQ(slider->value(), 0.3f);
  int completed = 0;
  stepSlider->AnimateFillValue(0.8f, 0.5f, [&] { ++completed; });
  // Halfway through, only the bounds are checked, so the test does not depend on the easing curve.
  Run(0.25);
  EXPECT_GT(slider->value(), 0.3f);
  EXPECT_LT(slider->value(), 0.8f);
  EXPECT_EQ(completed, 0);
  Run(0.25);
  EXPECT_FLOAT_EQ(slider->value(), 0.8f);
  EXPECT_EQ(completed, 1);
  stepSlider->AnimateFillValue(0.1f, 0.1f, nullptr);  // no callback to call
  Run(0.1);
  EXPECT_FLOAT_EQ(slider->value(), 0.1f);
}

// ---- toggle -----------------------------------------------------------------------------------

class ToggleTest : public WidgetTest {
 protected:
  Toggle* toggle = nullptr;
  Engine::UI::Image* bg = nullptr;
  RectTransform* onRect = nullptr;
  RectTransform* offRect = nullptr;
  RectTransform* marker = nullptr;
  std::vector<bool> events;

  void SetUp() override {
    RectTransform* root = Rect("Switch", canvas, {200, 80});
    bg = root->gameObject()->AddComponent<Engine::UI::Image>();
    onRect = Rect("On", root->gameObject(), {80, 80}, {-60, 0});
    offRect = Rect("Off", root->gameObject(), {80, 80}, {60, 0});
    // The marker starts at the default position, away from both marks at -60 and 60, so it matches
    // a state only after the toggle has placed it.
    marker = Rect("Marker", root->gameObject(), {80, 80});
    toggle = root->gameObject()->AddComponent<Toggle>();
    toggle->_bgImage = bg;
    toggle->_bgOnSprite = "SwitchOn";
    toggle->_bgOffSprite = "SwitchOff";
    toggle->_onRect = onRect;
    toggle->_offRect = offRect;
    toggle->_markerRect = marker;
    toggle->_onValueChanged.AddListener([this](bool v) { events.push_back(v); });
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Click() { ASSERT_TRUE(Engine::UI::EventSystem::Current().Click(toggle->gameObject())); }
  // The marker is expected on the hidden mark's place: at 60 when on and at -60 when off.
  void ExpectShown(bool on) {
    EXPECT_EQ(bg->sprite(), on ? "SwitchOn" : "SwitchOff");
    EXPECT_EQ(onRect->gameObject()->activeSelf(), on);
    EXPECT_EQ(offRect->gameObject()->activeSelf(), !on);
    EXPECT_EQ(marker->anchoredPosition(), on ? offRect->anchoredPosition() : onRect->anchoredPosition());
  }
};

TEST_F(ToggleTest, SetupShowsTheStateAtOnceWithoutAnEvent) {
  for (bool status : {true, false, true}) {
    SCOPED_TRACE(status);
    toggle->Setup(status);
    EXPECT_EQ(toggle->IsOn(), status);
    ExpectShown(status);
  }
  EXPECT_TRUE(events.empty());
}

// Both directions are tested. The slide takes 5 frames: after 4 there is no event yet, and the
// fifth brings the event and the final look together.
TEST_F(ToggleTest, EnableReadsAtOnceAndFiresWhenTheSlideEnds) {
  struct Case {
    bool from;
    bool to;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.to);
    toggle->Setup(c.from);
    // Drops the event of the previous case; Setup itself adds none.
    events.clear();
    toggle->Enable(c.to);
    EXPECT_EQ(toggle->IsOn(), c.to);
    EXPECT_TRUE(toggle->IsDuringAnimation());
    // The mark being left is hidden at once; background and the other mark wait for the slide.
    EXPECT_FALSE((c.to ? offRect : onRect)->gameObject()->activeSelf());
    EXPECT_EQ(bg->sprite(), c.from ? "SwitchOn" : "SwitchOff");
    Run(0.2);
    EXPECT_TRUE(events.empty());
    Run(0.05);
    EXPECT_EQ(events, std::vector<bool>{c.to});
    EXPECT_FALSE(toggle->IsDuringAnimation());
    ExpectShown(c.to);
  }
}

// If the click at 0.05 s were queued or accepted, the toggle would end up off or report a second
// event. The third click comes at 0.35 s, after the 0.25 s slide, and is taken.
TEST_F(ToggleTest, ClicksDuringTheSlideAreDropped) {
  toggle->Setup(false);
  Click();
  Run(0.05);
  Click();  // within 0.1 s: dropped
  Run(0.3);
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_EQ(events, std::vector<bool>{true});
  Click();  // accepted now
  Run(0.25);
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  ExpectShown(false);
}

TEST_F(ToggleTest, SetupDuringASlideWinsOverTheSlide) {
  toggle->Setup(false);
  toggle->Enable(true);
  Run(0.1);
  toggle->Setup(false);  // the screen reopens with the stored switch
  // Long enough for the replaced slide to have ended, so a late event or change of look would show
  // here.
  Run(0.5);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(toggle->IsOn());
  ExpectShown(false);
}

}  // namespace
}  // namespace Vennik::UI

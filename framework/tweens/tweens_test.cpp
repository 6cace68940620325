/*
 * Checks number grouping, the reading and playing of steps, the handle guards, the count-up,
 * sequences and single animations. The first tests need no runtime. TweensTest gives the rest a
 * runtime on a fake clock, where time moves only through Step: it advances the clock, then runs
 * one frame. SequenceTest adds a builder for panels with a sequence and a recorder of their
 * events. Many expected values follow from the number of frames run, so changing the default step
 * length shifts them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/resources/resources.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/tweens/dotted_string.h"
#include "framework/tweens/tween_animation.h"
#include "framework/tweens/tween_args.h"
#include "framework/tweens/tween_extension_methods.h"
#include "framework/tweens/tween_handle_extension_methods.h"
#include "framework/tweens/tween_sequence.h"
#include "framework/tweens/vector_extension_methods.h"

namespace {

using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;
using Engine::UI::Image;
using Engine::UI::RectTransform;
using Engine::UI::Text;
using Vennik::Extensions::ToDottedString;
using Vennik::Extensions::TweenHandleExtensionMethods;
using Vennik::Tween::Scripts::TweenAnimation;
using Vennik::Tween::Scripts::TweenArgs;
using Vennik::Tween::Scripts::TweenExtensionMethods;
using Vennik::Tween::Scripts::TweenSequence;
using Vennik::Tween::Scripts::TweenType;
using Vennik::Tween::Scripts::VectorExtensionMethods;

// ---- grouping of numbers ---------------------------------------------------------------------------

struct DottedCase {
  int number;
  const char* dotted;  // every culture but en-US
  const char* commas;  // en-US
};

TEST(ToDottedStringTest, GroupsThousandsByCulture) {
  // The cases stand on both sides of the first separator (999 and 1000) and at both ends of int.
  // INT_MIN has no positive int counterpart, so it also covers the widening to long long.
  const DottedCase cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {999, "999", "999"},
      {1000, "1.000", "1,000"},
      {1500, "1.500", "1,500"},
      {65536, "65.536", "65,536"},
      {1234567, "1.234.567", "1,234,567"},
      {-999, "-999", "-999"},
      {-2500, "-2.500", "-2,500"},
      {INT_MAX, "2.147.483.647", "2,147,483,647"},
      {INT_MIN, "-2.147.483.648", "-2,147,483,648"},
  };
  for (const DottedCase& c : cases) {
    // Three cultures share one expected text because the rule knows only en-US and looks up no
    // culture's own separator.
    EXPECT_EQ(ToDottedString(c.number, "de-DE"), c.dotted) << c.number;
    EXPECT_EQ(ToDottedString(c.number, "en-GB"), c.dotted) << c.number;
    EXPECT_EQ(ToDottedString(c.number, "fr-FR"), c.dotted) << c.number;
    EXPECT_EQ(ToDottedString(c.number, "en-US"), c.commas) << c.number;
    EXPECT_EQ(ToDottedString(c.number, "en-us"), c.dotted) << c.number;  // exactly "en-US" only
  }
}

TEST(VectorExtensionMethodsTest, MultipliesComponentWise) {
  // Worked out per component: 1 * 4, -2 * 5 and 3 * 0.
  EXPECT_EQ(VectorExtensionMethods::Multiply({1, -2, 3}, {4, 5, 0}), (Vector3{4, -10, 0}));
}

TEST(TweenArgsTest, EditorVisibilityFollowsKindUseFromAndEase) {
  struct Case {
    TweenType type;
    // One flag for each pair of From and To fields. The To check must equal the flag; the From
    // check also needs useFrom.
    bool v3, v2, color, alpha;
  };
  const Case cases[] = {
      {TweenType::None, false, false, false, false},      {TweenType::Move, false, true, false, false},
      {TweenType::Rotate, true, false, false, false},     {TweenType::Scale, true, false, false, false},
      {TweenType::ResizeRect, false, true, false, false}, {TweenType::Color, false, false, true, false},
      {TweenType::Fade, false, false, false, true},
  };
  for (const Case& c : cases) {
    for (bool useFrom : {false, true}) {
      TweenArgs a;
      a.TweenType = c.type;
      a.UseFrom = useFrom;
      int kind = static_cast<int>(c.type);
      EXPECT_EQ(a.CheckToVector3Visibility(), c.v3) << kind;
      EXPECT_EQ(a.CheckFromVector3Visibility(), c.v3 && useFrom) << kind;
      EXPECT_EQ(a.CheckToVector2Visibility(), c.v2) << kind;
      EXPECT_EQ(a.CheckFromVector2Visibility(), c.v2 && useFrom) << kind;
      EXPECT_EQ(a.CheckToColorVisibility(), c.color) << kind;
      EXPECT_EQ(a.CheckFromColorVisibility(), c.color && useFrom) << kind;
      EXPECT_EQ(a.CheckToFloatVisibility(), c.alpha) << kind;
      EXPECT_EQ(a.CheckFromFloatVisibility(), c.alpha && useFrom) << kind;
    }
  }
  // A fresh step has OutBack, so its curve stays hidden until the ease becomes Custom.
  TweenArgs a;
  EXPECT_EQ(a.EaseType, Engine::Ease::OutBack);
  EXPECT_FALSE(a.CheckAnimationCurveVisibility());
  a.EaseType = Engine::Ease::Custom;
  EXPECT_TRUE(a.CheckAnimationCurveVisibility());
}

TEST(TweenArgsTest, ReadsStepsFromData) {
  // The four steps cover a move with a From value, a fade with a custom curve, a colour with most
  // members left out, and an empty object.
  Engine::DataAsset asset(nlohmann::json::parse(R"([
    {"TweenType": 2, "Delay": 0.1, "Duration": 0.4, "EaseType": "InOutSine", "UseFrom": true,
     "FromVector2": [0, -300], "ToVector2": [0, 0]},
    {"TweenType": 64, "EaseType": "Custom", "FromAlpha": 0.25, "ToAlpha": 1,
     "AnimationCurve": [{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1}]},
    {"TweenType": 32, "ToColor": [1, 0.5, 0, 1]},
    {}
  ])"),
                          "Screen.json");
  std::vector<TweenArgs> steps = TweenArgs::ReadList(asset.Root());
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].TweenType, TweenType::Move);
  EXPECT_FLOAT_EQ(steps[0].Delay, 0.1f);
  EXPECT_FLOAT_EQ(steps[0].Duration, 0.4f);
  EXPECT_EQ(steps[0].EaseType, Engine::Ease::InOutSine);
  EXPECT_TRUE(steps[0].UseFrom);
  EXPECT_EQ(steps[0].FromVector2, (Vector2{0, -300}));
  EXPECT_EQ(steps[1].TweenType, TweenType::Fade);
  EXPECT_EQ(steps[1].EaseType, Engine::Ease::Custom);
  // Between the keys the curve is a cubic with start tangent 2 and end tangent 0. At t = 0.25 the
  // values give 3t^2 - 2t^3 = 0.15625 and the tangent adds 2(t^3 - 2t^2 + t) = 0.28125, together
  // 0.4375.
  EXPECT_NEAR(steps[1].AnimationCurve.Evaluate(0.25f), 0.4375f, 1e-5f);
  EXPECT_FLOAT_EQ(steps[1].FromAlpha, 0.25f);
  EXPECT_EQ(steps[2].ToColor, (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(steps[3].TweenType, TweenType::None);  // defaults
  EXPECT_EQ(steps[3].EaseType, Engine::Ease::OutBack);

  struct Bad {
    const char* json;
    const char* fragment;
  };
  // Each malformed text is paired with a piece the error message must contain: the item's index
  // and member, or the name of the missing key.
  const Bad bad[] = {
      {R"([{"EaseType": "Wobbly"}])", "[0].EaseType"},
      {R"([{"ToVector3": [1, 2]}])", "[0].ToVector3"},
      {R"([{"Delay": "soon"}])", "[0].Delay"},
      {R"([{"AnimationCurve": [{"value": 1}]}])", "time"},
      {R"([3])", "[0]"},
  };
  for (const Bad& b : bad) {
    Engine::DataAsset broken(nlohmann::json::parse(b.json), "Broken.json");
    try {
      TweenArgs::ReadList(broken.Root());
      // Reached only when ReadList did not throw; without it, accepted bad data would pass the
      // test.
      ADD_FAILURE() << b.json;
    } catch (const Engine::DataError& e) {
      EXPECT_NE(std::string(e.what()).find("Broken.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.fragment), std::string::npos) << e.what();
    }
  }
}

// ---- with a runtime ----------------------------------------------------------------------------------

class TweensTest : public ::testing::Test {
 protected:
  // Declared before the runtime because members are initialised in this order and the runtime is
  // built with the clock. Destruction runs the other way, so the runtime goes first.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});

  // 0.125 is exact in binary, so eight steps add up to 1 s with no rounding error.
  void Step(double seconds = 0.125) {
    clock->Advance(seconds);
    runtime->Frame();
  }
  void Steps(int count, double seconds = 0.125) {
    // Runs separate frames instead of one long one, so callbacks and timers fall due in the same
    // order as in play.
    for (int i = 0; i < count; ++i) Step(seconds);
  }
  // An active UI object with an image.
  static Engine::GameObject* Panel(const std::string& name = "Panel") {
    Engine::GameObject* go = Engine::UI::CreateUIObject(name);
    // The image is the graphic that Color and Fade steps look for.
    go->AddComponent<Image>();
    return go;
  }
  static RectTransform* Rect(Engine::GameObject* go) { return go->GetComponent<RectTransform>(); }

  static TweenArgs Args(TweenType type, float delay, float duration) {
    TweenArgs a;
    a.TweenType = type;
    a.Delay = delay;
    a.Duration = duration;
    // Linear replaces the default OutBack so that half the time means half the way, and expected
    // values can be worked out by hand.
    a.EaseType = Engine::Ease::Linear;
    return a;
  }
  static TweenArgs MoveStep(float delay, float duration, Vector2 to) {
    TweenArgs a = Args(TweenType::Move, delay, duration);
    a.ToVector2 = to;
    return a;
  }
};

TEST_F(TweensTest, DottedStringFollowsTheDeviceCulture) {
  // The culture changes between two calls within one runtime, so the one-argument form has to read
  // it anew on each call.
  runtime->App().cultureName = "en-US";
  EXPECT_EQ(ToDottedString(1234567), "1,234,567");
  runtime->App().cultureName = "tr-TR";
  EXPECT_EQ(ToDottedString(1234567), "1.234.567");
}

TEST_F(TweensTest, PlayBuildsEachKindOnTheRect) {
  Engine::GameObject* go = Panel();
  RectTransform* rect = Rect(go);
  Engine::Transform* t = go->transform();
  auto* image = go->GetComponent<Image>();
  image->SetColor({0.5f, 0.5f, 0.5f, 1.0f});

  TweenArgs move = MoveStep(0, 1, {100, 50});
  TweenArgs resize = Args(TweenType::ResizeRect, 0, 1);
  resize.ToVector2 = {300.5f, 200.25f};
  TweenArgs scale = Args(TweenType::Scale, 0, 1);
  scale.ToVector3 = {2, 3, 1};
  TweenArgs rotate = Args(TweenType::Rotate, 0, 1);
  rotate.ToVector3 = {0, 0, 40};
  TweenArgs color = Args(TweenType::Color, 0, 1);
  color.ToColor = {1, 0, 0, 0.5f};
  // The five steps run together on one object. Each animates a property of its own, so none
  // overwrites another's value.
  for (const TweenArgs* a : {&move, &resize, &scale, &rotate, &color}) EXPECT_TRUE(a->Play(rect).IsActive());
  Steps(4);  // halfway
  EXPECT_NEAR(rect->anchoredPosition().x, 50.0f, 1e-3f);
  EXPECT_NEAR(rect->anchoredPosition().y, 25.0f, 1e-3f);
  Vector2 startSize{100, 100};
  // The size starts at 100 by 100, so half the way to 300.5 is 200.25.
  EXPECT_NEAR(rect->sizeDelta().x, (startSize.x + 300.5f) / 2, 1e-3f);
  // The y scale starts at 1 and ends at 3, which makes 2 at the middle.
  EXPECT_NEAR(t->localScale().y, 2.0f, 1e-4f);
  EXPECT_NEAR(t->localEulerAngles().z, 20.0f, 1e-2f);
  // Red goes from 0.5 to 1 and alpha from 1 to 0.5, so both pass 0.75 halfway.
  EXPECT_NEAR(image->color().r, 0.75f, 1e-4f);
  EXPECT_NEAR(image->color().a, 0.75f, 1e-4f);
  Steps(4);
  // From here on the comparisons are exact: a finished tween must land on its target, not merely
  // close to it.
  EXPECT_EQ(rect->anchoredPosition(), (Vector2{100, 50}));
  EXPECT_EQ(rect->sizeDelta(), (Vector2{300.5f, 200.25f}));  // no snapping to whole units
  EXPECT_EQ(t->localScale(), (Vector3{2, 3, 1}));
  EXPECT_EQ(image->color(), (Color{1, 0, 0, 0.5f}));
}

TEST_F(TweensTest, PlayAppliesFromAtBuildTimeAndEaseDelayAndCurve) {
  Engine::GameObject* go = Panel();
  RectTransform* rect = Rect(go);
  auto* image = go->GetComponent<Image>();
  image->SetColor({0.2f, 0.4f, 0.6f, 1.0f});

  // The move waits 0.5 s and then takes 0.5 s from -10 to 10, while the fade starts at once and
  // lasts 1 s.
  TweenArgs move = MoveStep(0.5f, 0.5f, {10, 0});
  move.UseFrom = true;
  move.FromVector2 = {-10, 0};
  TweenArgs fade = Args(TweenType::Fade, 0, 1);
  fade.UseFrom = true;
  fade.FromAlpha = 0.0f;
  fade.ToAlpha = 1.0f;
  fade.EaseType = Engine::Ease::Custom;
  fade.AnimationCurve = Engine::AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});  // smooth S
  Engine::Tweener moveTween = move.Play(rect);
  fade.Play(rect);
  // From values are in place at once, before any delay has run.
  EXPECT_EQ(rect->anchoredPosition(), (Vector2{-10, 0}));
  EXPECT_FLOAT_EQ(image->color().a, 0.0f);
  EXPECT_FLOAT_EQ(image->color().r, 0.2f);  // only the alpha changed
  EXPECT_FLOAT_EQ(moveTween.Delay(), 0.5f);
  Steps(2);  // 0.25 s
  // A quarter of the way in, the flat-ended curve gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, and
  // alpha runs from 0 to 1, so it has the same value.
  EXPECT_NEAR(image->color().a, 0.15625f, 1e-4f);
  EXPECT_EQ(rect->anchoredPosition(), (Vector2{-10, 0}));
  Steps(4);  // 0.75 s: the move is halfway
  // Of the 0.75 s gone, 0.5 s was delay. The remaining 0.25 s is half of the move, and the middle
  // of -10 and 10 is 0.
  EXPECT_NEAR(rect->anchoredPosition().x, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(image->color().r, 0.2f);
}

TEST_F(TweensTest, PlayBuildsNothingForNoneUnknownKindsOrMissingParts) {
  Engine::GameObject* go = Panel();
  EXPECT_FALSE(Args(TweenType::None, 0, 1).Play(Rect(go)).IsActive());
  // 3 matches no enumerator, so it reaches the default branch of Play. The enum has int as its
  // fixed underlying type, which makes the cast itself valid.
  EXPECT_FALSE(Args(static_cast<TweenType>(3), 0, 1).Play(Rect(go)).IsActive());
  Engine::LogCapture log;
  // This object has a rect but no image, so the colour step fails for want of a graphic and not
  // for want of a target.
  Engine::GameObject* bare = Engine::UI::CreateUIObject("Bare");
  EXPECT_FALSE(Args(TweenType::Color, 0, 1).Play(Rect(bare)).IsActive());
  EXPECT_FALSE(Args(TweenType::Scale, 0, 1).Play(nullptr).IsActive());
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "Bare has no UI graphic"));
  // The refused steps must not leave a tween running either.
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 0);
}

// ---- handle guards and count-up -------------------------------------------------------------------

TEST_F(TweensTest, SafeGuardsDoNothingOnMissingKilledOrFinishedHandles) {
  int callbacks = 0;
  float v = 0;
  // Completion and kill raise the same counter, so a guard that lets either through shows up. Each
  // tween made here lasts 0.25 s, which is two steps.
  auto make = [&] {
    return Engine::Tweens::To<float>([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f)
        .OnComplete([&] { ++callbacks; })
        .OnKill([&] { ++callbacks; });
  };
  Engine::LogCapture log;
  // Default-constructed handles stand for tweens that were never started.
  TweenHandleExtensionMethods::SafeComplete(Engine::Tweener(), true);
  TweenHandleExtensionMethods::SafeComplete(Engine::TweenGroup(), true);
  TweenHandleExtensionMethods::SafeKill(Engine::TweenGroup());

  Engine::Tweener killed = make();
  killed.Kill();
  EXPECT_EQ(callbacks, 1);  // its OnKill
  TweenHandleExtensionMethods::SafeComplete(killed, true);

  Engine::Tweener finished = make();
  // A group without tweens finishes by itself within the frames below, so it serves as the
  // finished group.
  Engine::TweenGroup group = Engine::Tweens::Group();
  Steps(2);
  EXPECT_FALSE(finished.IsActive());
  EXPECT_FALSE(group.IsActive());
  // The baseline is taken only now because the finished tween has already run its own callbacks.
  int before = callbacks;
  TweenHandleExtensionMethods::SafeComplete(finished, true);
  TweenHandleExtensionMethods::SafeComplete(group, true);
  TweenHandleExtensionMethods::SafeKill(group);
  EXPECT_EQ(callbacks, before);

  // Completed but kept alive: complete, so still left alone.
  Engine::Tweener kept = make().SetAutoKill(false);
  Steps(2);
  before = callbacks;
  TweenHandleExtensionMethods::SafeComplete(kept, true);
  EXPECT_EQ(callbacks, before);
  // The guards must also be quiet: a message logged by any of these calls would be counted here.
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(TweensTest, SafeCompleteAndSafeKillActOnRunningTweens) {
  float a = 0, b = 0;
  int aDone = 0, bDone = 0, groupDone = 0;
  auto ta =
      Engine::Tweens::To<float>([&] { return a; }, [&](float x) { a = x; }, 1.0f, 1.0f).OnComplete([&] { ++aDone; });
  auto tb =
      Engine::Tweens::To<float>([&] { return b; }, [&](float x) { b = x; }, 1.0f, 1.0f).OnComplete([&] { ++bDone; });
  // One frame puts both tweens under way, so the guards meet running tweens well short of their
  // end.
  Step();
  // Both tweens must jump to 1, but only the second may report it: aDone stays 0 and bDone becomes
  // 1.
  TweenHandleExtensionMethods::SafeComplete(ta, false);
  TweenHandleExtensionMethods::SafeComplete(tb, true);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(bDone, 1);

  float c = 0;
  auto group = Engine::Tweens::Group().OnComplete([&] { ++groupDone; });
  group.Append(Engine::Tweens::To<float>([&] { return c; }, [&](float x) { c = x; }, 1.0f, 1.0f));
  Step();
  TweenHandleExtensionMethods::SafeKill(group);
  EXPECT_FALSE(group.IsActive());
  // The value at the moment of the kill; ten more frames, longer than the whole tween, must not
  // move it.
  float stopped = c;
  Steps(10);
  EXPECT_FLOAT_EQ(c, stopped);
  // A kill is not a completion, so the group's OnComplete stays silent.
  EXPECT_EQ(groupDone, 0);

  auto other = Engine::Tweens::Group().OnComplete([&] { ++groupDone; });
  // Goes on from where the killed group left c. Completing the group must bring the tween inside
  // it to 5 as well, though only one frame has run.
  other.Append(Engine::Tweens::To<float>([&] { return c; }, [&](float x) { c = x; }, 5.0f, 1.0f));
  Step();
  TweenHandleExtensionMethods::SafeComplete(other, true);
  EXPECT_FLOAT_EQ(c, 5.0f);
  EXPECT_EQ(groupDone, 1);
}

TEST_F(TweensTest, NumberCountUpShowsGroupedValuesAndEndsExact) {
  for (const char* culture : {"de-DE", "en-US"}) {
    runtime->App().cultureName = culture;
    bool us = std::string(culture) == "en-US";
    Engine::GameObject* go = Engine::UI::CreateUIObject("Coins");
    Text* text = go->AddComponent<Text>();
    // A text that no count could produce, so an early write would be noticed.
    text->SetText("x");
    auto tween = TweenHandleExtensionMethods::TweenNumberIncrease(text, 0, 1500, 0.75f);
    EXPECT_TRUE(tween.IsActive());
    EXPECT_EQ(text->text(), "x");  // nothing before the first update
    std::vector<std::string> shown;
    // Six frames of 0.125 s make up the 0.75 s of the count, one recorded text per frame.
    for (int i = 0; i < 6; ++i) {
      Step();
      shown.push_back(text->text());
    }
    // The library's default ease (OutQuad): halfway in time is three quarters of the way.
    EXPECT_EQ(shown[2], us ? "1,125" : "1.125") << culture;
    // The last text comes from the completion callback, which writes the target itself.
    EXPECT_EQ(shown.back(), us ? "1,500" : "1.500") << culture;
    // Below 1000 no separator appears, so one expected text fits both cultures.
    EXPECT_EQ(shown[0], "458") << culture;  // round(1500 * OutQuad(1/6) = 1500 * 11/36)
    EXPECT_FALSE(tween.IsActive());
  }
}

TEST_F(TweensTest, DelayedCountUpLeavesTheTextUntilTheDelayHasPassed) {
  Text* text = Engine::UI::CreateUIObject("Trophies")->AddComponent<Text>();
  text->SetText("0");
  // The delay is set on the returned handle, after the tween was made, as a caller would do it.
  TweenHandleExtensionMethods::TweenNumberIncrease(text, 0, 250, 0.5f).SetDelay(0.5f);
  Steps(4);  // 0.5 s: the delay has just run out; the count is at its start
  EXPECT_EQ(text->text(), "0");
  // A quarter into the count, OutQuad is at 1 - 0.75^2 = 0.4375, about 109 of 250, so the text has
  // clearly left 0.
  Step();
  EXPECT_NE(text->text(), "0");
  // Nine frames in all make 1.125 s, past the end at 0.5 + 0.5 s.
  Steps(4);
  EXPECT_EQ(text->text(), "250");
}

TEST_F(TweensTest, CountUpFromEqualToStillWritesTheTargetAndNegativesKeepTheirSign) {
  runtime->App().cultureName = "nl-NL";
  Text* same = Engine::UI::CreateUIObject("Same")->AddComponent<Text>();
  Text* negative = Engine::UI::CreateUIObject("Negative")->AddComponent<Text>();
  // With equal ends the value never changes, yet the text must still be written.
  TweenHandleExtensionMethods::TweenNumberIncrease(same, 1200, 1200, 0.25f);
  TweenHandleExtensionMethods::TweenNumberIncrease(negative, 0, -2500, 0.25f);
  Steps(2);
  EXPECT_EQ(same->text(), "1.200");
  EXPECT_EQ(negative->text(), "-2.500");

  Engine::LogCapture log;
  // A missing text must give an empty handle and one logged error, not a crash in a later
  // callback.
  EXPECT_FALSE(TweenHandleExtensionMethods::TweenNumberIncrease(nullptr, 0, 1, 1).IsActive());
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no text"));
}

TEST_F(TweensTest, CountUpOnADestroyedTextStopsSilently) {
  Engine::GameObject* go = Engine::UI::CreateUIObject("Coins");
  Text* text = go->AddComponent<Text>();
  auto tween = TweenHandleExtensionMethods::TweenNumberIncrease(text, 0, 100, 1.0f);
  Step();
  // The object is gone before the next frame, while most of the count is still to come.
  Engine::DestroyImmediate(go);
  // Capturing starts after the destruction, so only what the later frames log is counted.
  Engine::LogCapture log;
  Steps(10);
  EXPECT_FALSE(tween.IsActive());
  EXPECT_EQ(log.Entries().size(), 0u);
}

// ---- sequences -------------------------------------------------------------------------------------

class SequenceTest : public TweensTest {
 protected:
  // A panel with a sequence; built inactive so the component sees its fields when enabled.
  TweenSequence* MakeSequence(TweenSequence::Config config, bool activate = true, const std::string& name = "Panel") {
    Engine::GameObject* go = Panel(name);
    // Kept inactive while the pose and the component are set up, so that enabling happens once,
    // with everything in place.
    go->SetActive(false);
    // This is the pose that disabling must bring back. It differs from zero so that a missing
    // restore shows.
    Rect(go)->SetAnchoredPosition({5, 6});
    go->transform()->SetLocalScale({1, 1, 1});
    auto* sequence = go->AddComponent<TweenSequence>(std::move(config));
    // With activate false the caller can add listeners first and enable the object later.
    if (activate) go->SetActive(true);
    return sequence;
  }
  struct Events {
    std::vector<std::string> log;
    // The listeners capture this recorder by address, so it must outlive the frames in which the
    // sequence can still fire.
    void Watch(TweenSequence* s) {
      s->OnInStarted.AddListener([this] { log.push_back("in-started"); });
      s->OnInCompleted.AddListener([this] { log.push_back("in-completed"); });
      s->OnOutStarted.AddListener([this] { log.push_back("out-started"); });
      s->OnOutCompleted.AddListener([this] { log.push_back("out-completed"); });
    }
  };
};

TEST_F(SequenceTest, InAnimationPlaysAllStepsTogetherAndRestoresScaleAfterTheFirstDelay) {
  // The fade is second in the list but has the smaller delay, so the scale must follow the
  // smallest delay and not the first step.
  TweenArgs fade = Args(TweenType::Fade, 0.25f, 0.5f);
  fade.ToAlpha = 0.0f;
  TweenSequence* s = MakeSequence({false, false, {MoveStep(0.5f, 0.5f, {100, 0}), fade}, {}});
  Engine::Transform* t = s->transform();
  EXPECT_EQ(t->localScale(), Vector3::zero());  // collapsed on enabling
  // The move ends at 0.5 + 0.5 = 1.0 s and the fade at 0.25 + 0.5 = 0.75 s; the later end counts.
  EXPECT_FLOAT_EQ(s->GetInAnimationTotalDuration(), 1.0f);
  EXPECT_FLOAT_EQ(s->GetOutAnimationTotalDuration(), 0.0f);
  Events events;
  events.Watch(s);
  s->AnimateIn();
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started"}));
  Step();
  EXPECT_EQ(t->localScale(), Vector3::zero());
  Step();  // 0.25 s of real time: the earliest step begins, the object shows at full size
  EXPECT_EQ(t->localScale(), Vector3::one());
  Steps(4);  // 0.75 s
  // The move began at 0.5 s from x = 5, so at 0.75 s it has covered half of 95 and stands at 52.5.
  EXPECT_NEAR(s->RectTransform()->anchoredPosition().x, 5 + 95 * 0.5f, 1e-3f);
  // The fade ends at exactly this moment, while the group goes on with the move and has not
  // reported completion.
  EXPECT_NEAR(s->GetComponent<Image>()->color().a, 0.0f, 1e-4f);
  EXPECT_EQ(events.log.size(), 1u);
  Steps(2);  // 1.0 s
  EXPECT_EQ(s->RectTransform()->anchoredPosition(), (Vector2{100, 0}));
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started", "in-completed"}));
}

TEST_F(SequenceTest, EmptyOrNoneOnlyListsCompleteAtTheNextUpdate) {
  for (bool noneSteps : {false, true}) {
    std::vector<TweenArgs> in;
    // None steps build no tween, so their 1 s and 2 s must not hold up the end of the group.
    if (noneSteps) in = {Args(TweenType::None, 0, 1), Args(TweenType::None, 0, 2)};
    TweenSequence* s = MakeSequence({false, false, in, {}});
    Events events;
    events.Watch(s);
    s->AnimateIn();
    EXPECT_EQ(events.log, (std::vector<std::string>{"in-started"}));
    // Even with a delay of 0 the scale comes back through the routine manager, not within the
    // AnimateIn call.
    EXPECT_EQ(s->transform()->localScale(), Vector3::zero());
    Step();
    EXPECT_EQ(events.log, (std::vector<std::string>{"in-started", "in-completed"})) << noneSteps;
    EXPECT_EQ(s->transform()->localScale(), Vector3::one()) << noneSteps;  // restored after 0 s
  }
}

TEST_F(SequenceTest, OutAnimationCollapsesUnlessVisibleOnEnable) {
  for (bool visible : {false, true}) {
    TweenArgs shrink = Args(TweenType::Scale, 0, 0.25f);
    shrink.ToVector3 = {0.5f, 0.5f, 0.5f};
    TweenSequence* s = MakeSequence({visible, false, {}, {shrink}});
    // Enabling has collapsed the object in the first round, so full size is set by hand to give
    // the shrinking step something to shrink.
    s->transform()->SetLocalScale({1, 1, 1});
    Events events;
    events.Watch(s);
    s->AnimateOut();
    EXPECT_EQ(events.log, (std::vector<std::string>{"out-started"}));
    Steps(2);
    EXPECT_EQ(events.log, (std::vector<std::string>{"out-started", "out-completed"}));
    // The step leaves 0.5. When visible, the factor one keeps that; otherwise the factor zero
    // collapses it.
    EXPECT_EQ(s->transform()->localScale(), visible ? (Vector3{0.5f, 0.5f, 0.5f}) : Vector3::zero()) << visible;
  }
}

TEST_F(SequenceTest, StartingOutDuringInCutsTheInAnimationWithoutItsEvent) {
  TweenSequence* s = MakeSequence({true, false, {MoveStep(0, 1, {100, 0})}, {MoveStep(0, 0.25f, {0, 0})}});
  Events events;
  events.Watch(s);
  s->AnimateIn();
  // The in-animation is a quarter through its 1 s when the out-animation cuts it off.
  Steps(2);
  s->AnimateOut();
  // Runs past the time the in-animation would have ended, so a late in-completed event would be
  // caught.
  Steps(10);
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started", "out-started", "out-completed"}));
  EXPECT_EQ(s->RectTransform()->anchoredPosition(), (Vector2{0, 0}));
}

TEST_F(SequenceTest, DisablingRestoresThePoseKillsTheGroupAndDropsCompletionListeners) {
  TweenArgs spin = Args(TweenType::Rotate, 0, 1);
  spin.ToVector3 = {0, 0, 90};
  TweenSequence* s = MakeSequence({true, false, {MoveStep(0, 1, {100, 0}), spin}, {}});
  Engine::Transform* t = s->transform();
  Events events;
  events.Watch(s);
  int waited = 0;
  // The waiting callback sits on OnInCompleted and is therefore dropped on disabling, together
  // with the recorder's listener.
  TweenExtensionMethods::OnAllInAnimationCompleted({s}, [&] { ++waited; });
  s->AnimateIn();
  Steps(3);
  // Shows that the rotation had really begun; without this the restore checks below would prove
  // little.
  EXPECT_GT(t->localEulerAngles().z, 1.0f);
  s->gameObject()->SetActive(false);
  EXPECT_EQ(s->RectTransform()->anchoredPosition(), (Vector2{5, 6}));
  EXPECT_NEAR(t->localEulerAngles().z, 0.0f, 1e-3f);
  EXPECT_EQ(t->localScale(), Vector3::one());
  EXPECT_FALSE(s->CurrentGroup().IsActive());
  // Longer than the animation had left, so a group that survived would have fired its event by
  // now.
  Steps(10);
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started"}));
  EXPECT_EQ(s->OnInCompleted.GetListenerCount(), 0);
  EXPECT_EQ(s->OnInStarted.GetListenerCount(), 1);  // start listeners stay

  s->AnimateIn();  // activates the object again
  EXPECT_TRUE(s->gameObject()->activeSelf());
  Steps(10);
  // The second run plays to its end, but its completion reaches nobody because the listeners were
  // not added again.
  EXPECT_EQ(waited, 0);
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started", "in-started"}));
}

TEST_F(SequenceTest, PlayOnEnableAndHiddenObjects) {
  // Created inactive because in-started fires inside OnEnable; a listener added after activation
  // would miss it.
  TweenSequence* autoPlay = MakeSequence({false, true, {MoveStep(0, 0.25f, {50, 0})}, {}}, false, "Auto");
  Events events;
  events.Watch(autoPlay);
  autoPlay->gameObject()->SetActive(true);
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started"}));
  Steps(2);
  EXPECT_EQ(events.log, (std::vector<std::string>{"in-started", "in-completed"}));
  EXPECT_EQ(autoPlay->transform()->localScale(), Vector3::one());

  // Hidden and not playing by itself: stays collapsed until someone animates it.
  TweenSequence* hidden = MakeSequence({false, false, {MoveStep(0, 0.25f, {50, 0})}, {}}, true, "Hidden");
  Steps(4);
  EXPECT_EQ(hidden->transform()->localScale(), Vector3::zero());
  hidden->AnimateIn();
  // The only step has no delay, so a single frame is enough for the full scale to return while the
  // move is still running.
  Step();
  EXPECT_EQ(hidden->transform()->localScale(), Vector3::one());
}

TEST_F(SequenceTest, DestroyingTheObjectEndsTheGroupSilently) {
  TweenSequence* s = MakeSequence({true, false, {MoveStep(0, 1, {100, 0})}, {}});
  int completed = 0;
  // This listener is never dropped by hand, so only the end of the object can keep it from being
  // called.
  s->OnInCompleted.AddListener([&] { ++completed; });
  s->AnimateIn();
  Step();
  Engine::Destroy(s->gameObject());
  Engine::LogCapture log;
  // Ten frames go past the 1 s animation, so a group still alive would have completed within them.
  Steps(10);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
  // The tween inside the group must be gone too, not just the group's callback.
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 0);
}

// ---- waiting for several sequences -------------------------------------------------------------------

TEST_F(SequenceTest, WaitsForTheLongestSequenceTheFirstOnATie) {
  // In-totals are 0.4 for Short and 0.9 for both LongA and LongB. LongA stands first in the list
  // and so takes the listener.
  TweenSequence* shortOne = MakeSequence({true, false, {MoveStep(0.1f, 0.3f, {1, 0})}, {}}, true, "Short");
  TweenSequence* longA =
      MakeSequence({true, false, {MoveStep(0.4f, 0.5f, {1, 0})}, {MoveStep(0, 0.25f, {})}}, true, "LongA");
  TweenSequence* longB =
      MakeSequence({true, false, {MoveStep(0, 0.9f, {1, 0})}, {MoveStep(0, 0.5f, {})}}, true, "LongB");
  int done = 0;
  TweenExtensionMethods::OnAllInAnimationCompleted({shortOne, longA, longB}, [&] { ++done; });
  EXPECT_EQ(longA->OnInCompleted.GetListenerCount(), 1);
  EXPECT_EQ(longB->OnInCompleted.GetListenerCount(), 0);
  EXPECT_EQ(shortOne->OnInCompleted.GetListenerCount(), 0);
  for (auto* s : {shortOne, longA, longB}) s->AnimateIn();
  Steps(7);  // 0.875 s
  EXPECT_EQ(done, 0);
  // The eighth frame reaches 1.0 s and passes the end at 0.9 s.
  Step();
  EXPECT_EQ(done, 1);
  // The callback is not removed after firing, so callers who want it once must see to that
  // themselves.
  longA->AnimateIn();  // still a listener: fires again
  Steps(8);
  EXPECT_EQ(done, 2);

  int outDone = 0;
  TweenExtensionMethods::OnAllOutAnimationCompleted({shortOne, longA, longB}, [&] { ++outDone; });
  // Out-totals are 0 for Short, 0.25 for LongA and 0.5 for LongB, so this time the listener goes
  // to LongB.
  EXPECT_EQ(longB->OnOutCompleted.GetListenerCount(), 1);
  for (auto* s : {shortOne, longA, longB}) s->AnimateOut();
  // After 0.375 s LongA is done and LongB is not; a callback here would mean the wrong sequence
  // was chosen.
  Steps(3);
  EXPECT_EQ(outDone, 0);
  Step();
  EXPECT_EQ(outDone, 1);
}

TEST_F(SequenceTest, WaitingOnNoSequencesCallsBackAtOnce) {
  int done = 0;
  TweenExtensionMethods::OnAllInAnimationCompleted({}, [&] { ++done; });
  // A list holding only null counts as having no sequences, since null entries are skipped.
  TweenExtensionMethods::OnAllOutAnimationCompleted({nullptr}, [&] { ++done; });
  EXPECT_EQ(done, 2);
  TweenExtensionMethods::OnAllInAnimationCompleted({}, nullptr);  // a missing callback is ignored
  TweenSequence* s = MakeSequence({true, false, {}, {}});
  // Here a sequence does exist, but an empty callback must not be added as a listener.
  TweenExtensionMethods::OnAllInAnimationCompleted({s}, nullptr);
  EXPECT_EQ(s->OnInCompleted.GetListenerCount(), 0);
}

// ---- single animations ---------------------------------------------------------------------------------

TEST_F(SequenceTest, AnimationOnItsOwnPlaysOnEnableAndLoopsBackAndForth) {
  Engine::GameObject* go = Panel("Button");
  go->SetActive(false);
  // One leg from 1 to 2 takes 0.5 s, or four frames, so the whole cycle there and back takes
  // eight.
  TweenArgs pulse = Args(TweenType::Scale, 0, 0.5f);
  pulse.ToVector3 = {2, 2, 2};
  // The config asks for looping and for playing on enable. With no TweenSequence on the object
  // there is nothing to wait for, so enabling plays the step.
  auto* animation = go->AddComponent<TweenAnimation>(TweenAnimation::Config{pulse, true, true});
  go->SetActive(true);
  Steps(4);
  EXPECT_NEAR(go->transform()->localScale().x, 2.0f, 1e-4f);
  Steps(2);
  EXPECT_NEAR(go->transform()->localScale().x, 1.5f, 1e-4f);  // on its way back
  Steps(2);
  // Eight frames in, the first cycle has closed at the starting scale; the next check shows the
  // tween setting out again.
  EXPECT_NEAR(go->transform()->localScale().x, 1.0f, 1e-4f);
  Steps(2);
  EXPECT_NEAR(go->transform()->localScale().x, 1.5f, 1e-4f);
  animation->Pause();
  Steps(3);
  EXPECT_NEAR(go->transform()->localScale().x, 1.5f, 1e-4f);
  // Pausing holds the value but keeps the tween alive, which is why Play has to kill it before
  // making a new one.
  EXPECT_TRUE(animation->CurrentTween().IsActive());

  animation->Play();  // replaces the paused tween
  Steps(4);
  // Exactly one active tween shows that the paused one was replaced. The new one sets out from
  // 1.5, as the step has no From value, and reaches 2 after its 0.5 s.
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 1);
  EXPECT_NEAR(go->transform()->localScale().x, 2.0f, 1e-4f);
}

TEST_F(SequenceTest, AnimationWithASequenceWaitsForItsInAnimation) {
  for (bool playOnEnable : {true, false}) {
    Engine::GameObject* go = Panel("Badge");
    go->SetActive(false);
    // The sequence is added before the animation, because TweenAnimation looks it up only once, in
    // Awake.
    go->AddComponent<TweenSequence>(TweenSequence::Config{true, true, {MoveStep(0, 0.5f, {10, 0})}, {}});
    TweenArgs fade = Args(TweenType::Fade, 0, 0.25f);
    fade.ToAlpha = 0.0f;
    auto* animation = go->AddComponent<TweenAnimation>(TweenAnimation::Config{fade, false, playOnEnable});
    go->SetActive(true);
    auto* image = go->GetComponent<Image>();
    Steps(3);
    // At 0.375 s the 0.5 s in-animation is still running, so the fade must not have been built,
    // even in the round with playOnEnable.
    EXPECT_FALSE(animation->CurrentTween().IsActive());
    EXPECT_FLOAT_EQ(image->color().a, 1.0f);
    Step();  // the sequence's in-animation completes
    // Two frames cover the 0.25 s fade that the completion event may have started.
    Steps(2);
    EXPECT_NEAR(image->color().a, playOnEnable ? 0.0f : 1.0f, 1e-4f) << playOnEnable;
    // The animation takes its listener off when the event arrives, whether or not it then plays.
    EXPECT_EQ(go->GetComponent<TweenSequence>()->OnInCompleted.GetListenerCount(), 0);
    // Removes the object so that the second round starts without anything left from the first.
    Engine::DestroyImmediate(go);
  }
}

}  // namespace

/*
 * Checks the easing formulas, the keyed animation curve and the tween system against values worked
 * out by hand. The curve and ease tests call pure functions, while the tween tests run on a
 * fixture that owns a fake clock and a runtime, so time moves only when a test steps it. A step
 * advances the clock and then runs one frame, in which the tweens read their start values, call
 * their setters and fire callbacks. Most tweens write to locals captured by reference, so those
 * locals must outlive every step that runs the tween. One last test creates tweens with no runtime
 * to pin down the empty handles that result.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace Engine {
namespace {

// ---- eases and curves (no runtime needed) --------------------------------------------------------

struct EaseCase {
  Ease ease;
  // Serves three purposes: the string EaseName must return, the one TryParseEase must accept, and
  // the suffix of the generated test's name.
  const char* name;
  float expected[5];  // at t = 0, 0.25, 0.5, 0.75, 1, from the textbook formulas
};

class EaseTable : public ::testing::TestWithParam<EaseCase> {};

// Runs once per table row and checks the curve's values, the name lookup in both directions, and
// the clamping of progress.
TEST_P(EaseTable, MatchesReferenceValues) {
  const EaseCase& c = GetParam();
  const float ts[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(Evaluate(c.ease, ts[i]), c.expected[i], 2e-5f) << c.name << " at t=" << ts[i];
  }
  EXPECT_STREQ(EaseName(c.ease), c.name);
  // Custom appears in no table row, so a parse that reported success without writing its result
  // would fail the comparison below.
  Ease parsed = Ease::Custom;
  EXPECT_TRUE(TryParseEase(c.name, parsed));
  EXPECT_EQ(parsed, c.ease);
  // Progress outside 0..1 is clamped.
  EXPECT_NEAR(Evaluate(c.ease, -0.5f), c.expected[0], 2e-5f) << c.name;
  EXPECT_NEAR(Evaluate(c.ease, 1.5f), c.expected[4], 2e-5f) << c.name;
}

// Only progress is clamped, not the result: the Back and Elastic rows leave 0..1, such as OutBack
// giving 1.0876975 at 0.5. In and Out rows mirror each other, which helps when checking a new row:
// InBounce at 0.25 is 1 minus OutBounce at 0.75, 1 - 0.9726562 = 0.0273438. The lambda at the end
// names each test after its ease, so names must be unique and hold only characters that GoogleTest
// accepts.
INSTANTIATE_TEST_SUITE_P(
    AllEases, EaseTable,
    ::testing::Values(
        EaseCase{Ease::Linear, "Linear", {0.0000000f, 0.2500000f, 0.5000000f, 0.7500000f, 1.0000000f}},
        EaseCase{Ease::InSine, "InSine", {0.0000000f, 0.0761205f, 0.2928932f, 0.6173166f, 1.0000000f}},
        EaseCase{Ease::OutSine, "OutSine", {0.0000000f, 0.3826834f, 0.7071068f, 0.9238795f, 1.0000000f}},
        EaseCase{Ease::InOutSine, "InOutSine", {0.0000000f, 0.1464466f, 0.5000000f, 0.8535534f, 1.0000000f}},
        EaseCase{Ease::InQuad, "InQuad", {0.0000000f, 0.0625000f, 0.2500000f, 0.5625000f, 1.0000000f}},
        EaseCase{Ease::OutQuad, "OutQuad", {0.0000000f, 0.4375000f, 0.7500000f, 0.9375000f, 1.0000000f}},
        EaseCase{Ease::InOutQuad, "InOutQuad", {0.0000000f, 0.1250000f, 0.5000000f, 0.8750000f, 1.0000000f}},
        EaseCase{Ease::InCubic, "InCubic", {0.0000000f, 0.0156250f, 0.1250000f, 0.4218750f, 1.0000000f}},
        EaseCase{Ease::OutCubic, "OutCubic", {0.0000000f, 0.5781250f, 0.8750000f, 0.9843750f, 1.0000000f}},
        EaseCase{Ease::InOutCubic, "InOutCubic", {0.0000000f, 0.0625000f, 0.5000000f, 0.9375000f, 1.0000000f}},
        EaseCase{Ease::InQuart, "InQuart", {0.0000000f, 0.0039062f, 0.0625000f, 0.3164062f, 1.0000000f}},
        EaseCase{Ease::OutQuart, "OutQuart", {0.0000000f, 0.6835938f, 0.9375000f, 0.9960938f, 1.0000000f}},
        EaseCase{Ease::InOutQuart, "InOutQuart", {0.0000000f, 0.0312500f, 0.5000000f, 0.9687500f, 1.0000000f}},
        EaseCase{Ease::InQuint, "InQuint", {0.0000000f, 0.0009766f, 0.0312500f, 0.2373047f, 1.0000000f}},
        EaseCase{Ease::OutQuint, "OutQuint", {0.0000000f, 0.7626953f, 0.9687500f, 0.9990234f, 1.0000000f}},
        EaseCase{Ease::InOutQuint, "InOutQuint", {0.0000000f, 0.0156250f, 0.5000000f, 0.9843750f, 1.0000000f}},
        EaseCase{Ease::InExpo, "InExpo", {0.0000000f, 0.0055243f, 0.0312500f, 0.1767767f, 1.0000000f}},
        EaseCase{Ease::OutExpo, "OutExpo", {0.0000000f, 0.8232233f, 0.9687500f, 0.9944757f, 1.0000000f}},
        EaseCase{Ease::InOutExpo, "InOutExpo", {0.0000000f, 0.0156250f, 0.5000000f, 0.9843750f, 1.0000000f}},
        EaseCase{Ease::InCirc, "InCirc", {0.0000000f, 0.0317542f, 0.1339746f, 0.3385622f, 1.0000000f}},
        EaseCase{Ease::OutCirc, "OutCirc", {0.0000000f, 0.6614378f, 0.8660254f, 0.9682458f, 1.0000000f}},
        EaseCase{Ease::InOutCirc, "InOutCirc", {0.0000000f, 0.0669873f, 0.5000000f, 0.9330127f, 1.0000000f}},
        EaseCase{Ease::InBack, "InBack", {0.0000000f, -0.0641366f, -0.0876975f, 0.1825903f, 1.0000000f}},
        EaseCase{Ease::OutBack, "OutBack", {0.0000000f, 0.8174097f, 1.0876975f, 1.0641366f, 1.0000000f}},
        EaseCase{Ease::InOutBack, "InOutBack", {0.0000000f, -0.0996818f, 0.5000000f, 1.0996818f, 1.0000000f}},
        EaseCase{Ease::InElastic, "InElastic", {0.0000000f, -0.0055243f, -0.0156250f, 0.0883883f, 1.0000000f}},
        EaseCase{Ease::OutElastic, "OutElastic", {0.0000000f, 0.9116117f, 1.0156250f, 1.0055243f, 1.0000000f}},
        EaseCase{Ease::InOutElastic, "InOutElastic", {0.0000000f, 0.0119694f, 0.5000000f, 0.9880306f, 1.0000000f}},
        EaseCase{Ease::InBounce, "InBounce", {0.0000000f, 0.0273438f, 0.2343750f, 0.5273438f, 1.0000000f}},
        EaseCase{Ease::OutBounce, "OutBounce", {0.0000000f, 0.4726562f, 0.7656250f, 0.9726562f, 1.0000000f}},
        EaseCase{Ease::InOutBounce, "InOutBounce", {0.0000000f, 0.1171875f, 0.5000000f, 0.8828125f, 1.0000000f}}),
    [](const ::testing::TestParamInfo<EaseCase>& param) { return std::string(param.param.name); });

// Matching is case-sensitive, and a refused name leaves the output argument as it was, which is
// why e must still be Linear after two failures. Custom does parse, although it has no formula row
// in the table, and a value outside the enum maps to a fixed string.
TEST(EaseNames, UnknownNamesAreRefused) {
  Ease e = Ease::Linear;
  EXPECT_FALSE(TryParseEase("outquad", e));
  EXPECT_FALSE(TryParseEase("", e));
  EXPECT_EQ(e, Ease::Linear);
  EXPECT_TRUE(TryParseEase("Custom", e));
  EXPECT_STREQ(EaseName(static_cast<Ease>(99)), "Unknown");
}

TEST(AnimationCurveTest, EvaluatesHermiteSegmentsAndHoldsTheEnds) {
  // A key is time, value, arriving slope, leaving slope. The keys are given out of order on
  // purpose. At t = 0.25 the first segment is 0.5 long and half done, so the Hermite sum is 0.5 *
  // 1 from the end value plus 0.125 * 0.5 * 2 from the leaving slope, giving 0.625.
  AnimationCurve curve({{0.0f, 0.0f, 0.0f, 2.0f}, {2.0f, 0.0f, -1.0f, -1.0f}, {0.5f, 1.0f, 0.0f, 0.0f}});
  // A fatal check, because the next line indexes into the keys.
  ASSERT_EQ(curve.length(), 3);
  EXPECT_FLOAT_EQ(curve.keys()[1].time, 0.5f);  // sorted by time
  struct Case {
    float time, expected;
  };
  const Case cases[] = {
      {-1.0f, 0.0f},       // before the first key: its value
      {0.0f, 0.0f},        //
      {0.25f, 0.625f},     // first segment, leaving with slope 2
      {0.5f, 1.0f},        // on a key
      {1.0f, 0.8518519f},  // second segment, arriving with slope -1
      {1.5f, 0.4814815f},  //
      {2.0f, 0.0f},        //
      {5.0f, 0.0f},        // after the last key: its value
  };
  for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << "t=" << c.time;
}

TEST(AnimationCurveTest, FactoriesStepsAndEdgeCases) {
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
  // A curve with no keys gives 0, and a curve with one key gives that key's value even at a time
  // well before it.
  EXPECT_FLOAT_EQ(AnimationCurve({{1.0f, 4.0f}}).Evaluate(-3.0f), 4.0f);
  EXPECT_NEAR(AnimationCurve::Linear(0, 0, 2, 4).Evaluate(0.5f), 1.0f, 1e-6f);
  EXPECT_NEAR(AnimationCurve::Linear(0, 0, 2, 4).Evaluate(1.5f), 3.0f, 1e-6f);
  // Flat slopes at both ends make this 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
  EXPECT_NEAR(AnimationCurve::EaseInOut(0, 0, 1, 1).Evaluate(0.25f), 0.15625f, 1e-6f);
  EXPECT_NEAR(AnimationCurve::EaseInOut(0, 0, 1, 1).Evaluate(0.5f), 0.5f, 1e-6f);

  // An infinite slope makes a step: the left value holds until the next key.
  AnimationCurve step({{0, 1, 0, Mathf::Infinity}, {1, 3, 0, 0}});
  EXPECT_FLOAT_EQ(step.Evaluate(0.99f), 1.0f);
  EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 3.0f);

  AnimationCurve added;
  // AddKey returns the index at which the key landed after sorting. The key at time 0 goes in
  // front of the one at time 1, so both calls return 0. A duplicate time returns -1 and leaves the
  // length unchanged.
  EXPECT_EQ(added.AddKey({1, 1}), 0);
  EXPECT_EQ(added.AddKey({0, 0}), 0);
  EXPECT_EQ(added.AddKey({1, 5}), -1);  // a key at that time exists
  EXPECT_EQ(added.length(), 2);
  EXPECT_FLOAT_EQ(added.EndTime(), 1.0f);
}

// ---- tweens ----------------------------------------------------------------------------------------

class TweenTest : public ::testing::Test {
 protected:
  // Declared before the runtime because members are initialised in order and the runtime's options
  // take this pointer. The fixture keeps its own reference so that tests can go on advancing the
  // clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>(RuntimeOptions{clock});

  // The clock has to move before the frame runs, or the frame would not see the time that this
  // step adds.
  void Step(double seconds) {
    clock->Advance(seconds);
    runtime->Frame();
  }
  // The default of 0.125 is exact in binary, as is the 0.25 used in many tests, so repeated steps
  // add up without rounding drift and can land exactly on a loop or tween boundary.
  void Steps(int count, double seconds = 0.125) {
    for (int i = 0; i < count; ++i) Step(seconds);
  }
  // A linear float tween of `value` from its current value to `end`.
  Tweener Linear(float& value, float end, float duration) {
    // The linear ease replaces the library default, so expected values are simply proportional to
    // elapsed time. The reference to value is held by both lambdas and must stay valid while the
    // tween runs.
    return Tweens::To<float>([&value] { return value; }, [&value](float v) { value = v; }, end, duration)
        .SetEase(Ease::Linear);
  }
};

TEST_F(TweenTest, ValueTypesInterpolateBetweenStartAndEnd) {
  float f = 2;
  int i = 0;
  Vector2 v2{0, 0};
  Vector3 v3{1, 1, 1};
  Color c{0, 0, 0, 0};
  Tweens::To<float>([&] { return f; }, [&](float v) { f = v; }, 4.0f, 1.0f).SetEase(Ease::Linear);
  Tweens::To<int>([&] { return i; }, [&](int v) { i = v; }, 10, 1.0f).SetEase(Ease::Linear);
  Tweens::To<Vector2>([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2{4, -8}, 1.0f).SetEase(Ease::Linear);
  Tweens::To<Vector3>([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3{3, 5, -1}, 1.0f).SetEase(Ease::Linear);
  Tweens::To<Color>([&] { return c; }, [&](Color v) { c = v; }, Color{1, 0.5f, 0.25f, 1}, 1.0f).SetEase(Ease::Linear);
  // A quarter of the way, each component is start + (end - start) * 0.25: f is 2 + 2 * 0.25 = 2.5,
  // and v3.z is 1 - 2 * 0.25 = 0.5.
  Steps(5, 0.05);  // 0.25 s
  EXPECT_NEAR(f, 2.5f, 1e-4f);
  EXPECT_EQ(i, 3);  // 2.5 rounds to nearest (away from zero)
  EXPECT_NEAR(v2.x, 1.0f, 1e-4f);
  EXPECT_NEAR(v2.y, -2.0f, 1e-4f);
  EXPECT_NEAR(v3.y, 2.0f, 1e-4f);
  EXPECT_NEAR(v3.z, 0.5f, 1e-4f);
  EXPECT_NEAR(c.g, 0.125f, 1e-4f);
  Steps(15, 0.05);
  // Exact comparisons from here on: the last update must land on the end value itself, not on a
  // rounded interpolation. Finished tweens also leave the active count.
  EXPECT_FLOAT_EQ(f, 4.0f);
  EXPECT_EQ(i, 10);
  EXPECT_EQ(v2, (Vector2{4, -8}));
  EXPECT_EQ(v3, (Vector3{3, 5, -1}));
  EXPECT_EQ(c, (Color{1, 0.5f, 0.25f, 1}));
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndCanBeChangedForLaterTweens) {
  EXPECT_EQ(Tweens::DefaultEase(), Ease::OutQuad);
  float a = 0, b = 0;
  Tweens::To<float>([&] { return a; }, [&](float v) { a = v; }, 1.0f, 1.0f);
  // The default is taken when a tween is created, so the first tween keeps OutQuad and reaches 1 -
  // 0.5² = 0.75 at halfway, while the second gets 0.5³ = 0.125.
  Tweens::SetDefaultEase(Ease::InCubic);
  Tweens::To<float>([&] { return b; }, [&](float v) { b = v; }, 1.0f, 1.0f);
  Steps(2, 0.25);
  EXPECT_NEAR(a, 0.75f, 1e-4f);   // OutQuad(0.5)
  EXPECT_NEAR(b, 0.125f, 1e-4f);  // InCubic(0.5)
}

TEST_F(TweenTest, CurveEaseMapsProgressOntoTheKeySpan) {
  float value = 0;
  // This SetEase overrides the linear one set by the helper. The curve spans 2 s but does not
  // stretch the 1 s tween: progress is scaled to the key span, so 0.25 s in reads the curve at
  // 0.5.
  Linear(value, 10.0f, 1.0f).SetEase(AnimationCurve({{0, 0, 0, 0}, {2, 1, 0, 0}}));
  Step(0.25);
  EXPECT_NEAR(value, 1.5625f, 1e-4f);  // curve at 0.5 of its 2 s span: 0.15625
  Step(0.25);
  EXPECT_NEAR(value, 5.0f, 1e-4f);
  Steps(2, 0.25);
  EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(TweenTest, DelaySetAfterCreationHoldsTheStartAndStartValueIsReadWhenItEnds) {
  float value = 0;
  int starts = 0, updates = 0;
  auto t = Linear(value, 10.0f, 1.0f).OnStart([&] { ++starts; }).OnUpdate([&] { ++updates; });
  // A delay may still be set after creation as long as the tween has not started.
  t.SetDelay(0.5f);
  EXPECT_FLOAT_EQ(t.Delay(), 0.5f);
  Step(0.25);
  EXPECT_FALSE(t.IsStarted());
  value = 2;  // changed during the delay: the tween starts from here
  Step(0.2);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(updates, 0);
  EXPECT_FLOAT_EQ(value, 2.0f);
  // The frame crosses the end of the delay at 0.5 s and spends the remaining 0.25 s on the tween,
  // so no time is lost: 2 + (10 - 2) * 0.25 = 4. The single update counted shows that OnUpdate
  // stays quiet during the delay.
  Step(0.3);  // 0.75 s: 0.25 s into the tween
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(updates, 1);
  EXPECT_NEAR(value, 4.0f, 1e-4f);
  {
    LogCapture log;
    t.SetDelay(3.0f);  // too late
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "SetDelay ignored"));
  }
  // The refused call changed nothing, so the old delay is still reported.
  EXPECT_FLOAT_EQ(t.Delay(), 0.5f);
  Steps(3, 0.25);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, GroupPlacesTweensByAppendJoinInsertAndIntervals) {
  float a = 0, b = 0, c = 0, d = 0;
  std::vector<std::string> order;
  auto group = Tweens::Group();
  // Append places a tween at the end of the group, Join at the start of the last appended one, and
  // Insert at a given time. A tween's own delay is added to its place, so d inserted at 0.25
  // begins to move at 0.5.
  group
      .Append(Linear(a, 1, 0.5f).OnStart([&] { order.push_back("a"); }))                         // 0 .. 0.5
      .Join(Linear(b, 1, 0.25f).OnStart([&] { order.push_back("b"); }))                          // 0 .. 0.25
      .AppendInterval(0.25f)                                                                     // .. 0.75
      .Append(Linear(c, 1, 0.5f).OnStart([&] { order.push_back("c"); }))                         // 0.75 .. 1.25
      .Insert(0.25f, Linear(d, 1, 0.5f).SetDelay(0.25f).OnStart([&] { order.push_back("d"); }))  // 0.5 .. 1.0
      .InsertCallback(0.6f, [&] { order.push_back("cb"); })
      .OnComplete([&] { order.push_back("done"); });
  Step(0.1);  // 0.1
  EXPECT_NEAR(a, 0.2f, 1e-4f);
  EXPECT_NEAR(b, 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(c, 0.0f);
  EXPECT_FLOAT_EQ(d, 0.0f);
  Step(0.3);  // 0.4
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_FLOAT_EQ(d, 0.0f);  // inserted at 0.25 with its own 0.25 s delay
  // One frame crosses both the start of d at 0.5 and the callback at 0.6. At 0.7, d has run 0.2 of
  // its 0.5 s, hence 0.4.
  Step(0.3);                 // 0.7
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_NEAR(d, 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(c, 0.0f);
  Step(0.3);  // 1.0
  EXPECT_NEAR(c, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_TRUE(group.IsPlaying());
  EXPECT_FLOAT_EQ(group.Duration(), 1.25f);
  Step(0.3);  // 1.3
  EXPECT_FLOAT_EQ(c, 1.0f);
  // The order follows the timeline, not the calls that built the group: c was added before d and
  // the callback, yet starts after both because it sits at 0.75.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "d", "cb", "c", "done"}));
  EXPECT_FALSE(group.IsActive());
}

TEST_F(TweenTest, PrependShiftsWhatIsThere) {
  float a = 0, b = 0;
  auto group = Tweens::Group();
  // Each prepend goes in at time 0 and pushes the rest back. The final layout is the interval at 0
  // .. 0.5, b at 0.5 .. 1.0 and a at 1.0 .. 1.5.
  group.Append(Linear(a, 1, 0.5f)).Prepend(Linear(b, 1, 0.5f)).PrependInterval(0.5f);
  Step(0.25);
  EXPECT_FLOAT_EQ(b, 0.0f);
  Steps(2, 0.25);  // 0.75: b halfway, a not begun
  EXPECT_NEAR(b, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(a, 0.0f);
  Steps(2, 0.25);  // 1.25
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_NEAR(a, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(group.Duration(), 1.5f);
}

TEST_F(TweenTest, GroupsNestAndFollowDelaysChangedAfterInsertion) {
  float a = 0, b = 0, c = 0;
  auto inner = Tweens::Group();
  inner.Append(Linear(a, 1, 0.25f)).Append(Linear(b, 1, 0.25f));
  EXPECT_FLOAT_EQ(inner.Duration(), 0.5f);
  auto late = Linear(c, 1, 0.25f);
  auto outer = Tweens::Group();
  outer.Append(inner);
  auto delayed = Linear(a, 2, 0.25f);
  outer.Append(delayed);
  delayed.SetDelay(0.25f);  // still before the group began: the layout follows
  outer.Append(late);
  // The inner group takes 0.5, the delayed tween 0.25 + 0.25 and the last one 0.25, which makes
  // 1.25. The late tween therefore begins at 1.0 rather than 0.75.
  EXPECT_FLOAT_EQ(outer.Duration(), 1.25f);
  Steps(4);  // 0.5: the inner group is done
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  Steps(4);  // 1.0: the delayed tween is done, the last one about to start
  // Two tweens in the group write to a. The second reads its start value only when it begins,
  // after the first has left a at 1, so it runs from 1 to 2.
  EXPECT_FLOAT_EQ(a, 2.0f);
  EXPECT_NEAR(c, 0.0f, 1e-5f);
  Steps(2);
  EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FALSE(outer.IsActive());
}

TEST_F(TweenTest, GroupRefusesStartedNestedOrKilledTweensAndLateAdditions) {
  float a = 0, b = 0;
  auto started = Linear(a, 1, 1.0f);
  Step(0.1);
  auto group = Tweens::Group();
  // Capturing starts before the first refused call, because the exact number of warnings is
  // checked at the end.
  LogCapture log;
  group.Append(started);
  EXPECT_FALSE(started.IsNested());
  auto fresh = Linear(b, 1, 1.0f);
  group.Append(fresh);
  EXPECT_TRUE(fresh.IsNested());
  Tweens::Group().Append(fresh);  // already in a group
  // A group cannot contain itself.
  group.Append(group);
  Step(0.1);
  group.Append(Linear(a, 2, 1.0f));  // the group has begun
  // One warning for each refusal: the started tween, the tween that already has a group, the group
  // added to itself, and the addition after the group began. The duration is still that of the one
  // accepted tween.
  EXPECT_EQ(log.Count(LogLevel::Warning), 4u);
  EXPECT_FLOAT_EQ(group.Duration(), 1.0f);
}

TEST_F(TweenTest, YoyoLoopsRunBackAndForthAndCountSteps) {
  float value = 0;
  int steps = 0, completes = 0;
  // OnStepComplete fires at the end of each loop, including the last, while OnComplete fires once
  // after all three. The value goes 0 to 1, back to 0, then to 1 again, so an odd number of yoyo
  // loops ends on the end value.
  auto t = Linear(value, 1.0f, 0.5f).SetLoops(3, LoopType::Yoyo).OnStepComplete([&] { ++steps; }).OnComplete([&] {
    ++completes;
  });
  Step(0.25);
  EXPECT_NEAR(value, 0.5f, 1e-4f);
  Step(0.25);
  EXPECT_FLOAT_EQ(value, 1.0f);
  Step(0.125);  // backwards
  EXPECT_NEAR(value, 0.75f, 1e-4f);
  EXPECT_EQ(steps, 1);
  Step(0.125);
  Step(0.25);  // 1.0: back at the start, the third loop begins
  EXPECT_NEAR(value, 0.0f, 1e-4f);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(t.CompletedLoops(), 2);
  Step(0.125);  // forward again
  EXPECT_NEAR(value, 0.25f, 1e-4f);
  Step(0.25);
  Step(0.125);
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, RestartLoopsJumpBackAndEndlessLoopsKeepGoing) {
  float value = 0;
  Linear(value, 1.0f, 0.5f).SetLoops(2, LoopType::Restart);
  Step(0.25);
  Step(0.125);
  EXPECT_NEAR(value, 0.75f, 1e-4f);
  // The frame runs past the end of the first loop at 0.5, and the extra 0.125 s carries over into
  // the second: 0.125 / 0.5 = 0.25.
  Step(0.25);  // 0.625: second loop from the start
  EXPECT_NEAR(value, 0.25f, 1e-4f);

  float swing = 0;
  auto endless = Linear(swing, 1.0f, 0.25f).SetLoops(-1, LoopType::Yoyo);
  EXPECT_TRUE(std::isinf(endless.Duration()));
  Steps(40, 0.125);  // 5 s
  EXPECT_TRUE(endless.IsPlaying());
  // 5 s at 0.25 s per loop is 20 finished loops. That number is even, so the next loop runs
  // forward from 0.
  EXPECT_EQ(endless.CompletedLoops(), 20);
  EXPECT_NEAR(swing, 0.0f, 1e-5f);  // at the start of a forward loop
  Step(0.125);
  EXPECT_NEAR(swing, 0.5f, 1e-5f);
  // An endless tween has no final end, so Complete finishes the current loop. This one is running
  // forward, which leaves the value at 1.
  endless.Complete();  // ends at the end of the current loop
  EXPECT_FLOAT_EQ(swing, 1.0f);
  EXPECT_FALSE(endless.IsActive());
}

TEST_F(TweenTest, GroupLoopsReplayTheirTweens) {
  float a = 0;
  int nestedCompletes = 0, calls = 0;
  auto group = Tweens::Group();
  group.Append(Linear(a, 1.0f, 0.5f).OnComplete([&] { ++nestedCompletes; }))
      .InsertCallback(0, [&] { ++calls; })
      .SetLoops(2, LoopType::Restart);
  Step(0.25);
  EXPECT_NEAR(a, 0.5f, 1e-4f);
  Step(0.125);
  // No frame lands on 0.5, yet the first loop is still finished before the second begins: the
  // nested OnComplete has fired once, and the callback at time 0 has fired again for the new loop.
  Step(0.25);  // 0.625: second loop
  EXPECT_NEAR(a, 0.25f, 1e-4f);
  EXPECT_EQ(nestedCompletes, 1);
  EXPECT_EQ(calls, 2);
  Step(0.125);
  Step(0.25);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_EQ(nestedCompletes, 2);
  EXPECT_FALSE(group.IsActive());

  float b = 0;
  auto yoyo = Tweens::Group();
  // A yoyo group plays its tweens backwards on the second loop, so it ends with b at its start
  // value.
  yoyo.Append(Linear(b, 1.0f, 0.5f)).SetLoops(2, LoopType::Yoyo);
  Steps(3, 0.25);  // 0.75: halfway back
  EXPECT_NEAR(b, 0.5f, 1e-4f);
  Step(0.25);
  EXPECT_FLOAT_EQ(b, 0.0f);
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
  float a = 0, b = 0;
  int aComplete = 0, aKill = 0, bComplete = 0, bKill = 0;
  auto ta = Linear(a, 1.0f, 1.0f).OnComplete([&] { ++aComplete; }).OnKill([&] { ++aKill; });
  auto tb = Linear(b, 1.0f, 1.0f).OnComplete([&] { ++bComplete; }).OnKill([&] { ++bKill; });
  Step(0.25);
  ta.Kill();
  // Kill(true) jumps to the end value and fires OnComplete as well as OnKill. A plain Kill leaves
  // the value where it is and fires only OnKill.
  tb.Kill(true);
  EXPECT_NEAR(a, 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(aComplete, 0);
  EXPECT_EQ(aKill, 1);
  EXPECT_EQ(bComplete, 1);
  EXPECT_EQ(bKill, 1);
  EXPECT_FALSE(ta.IsActive());
  EXPECT_FALSE(tb.IsActive());
  Steps(4, 0.25);
  EXPECT_NEAR(a, 0.25f, 1e-4f);
  // Operations on dead handles do nothing.
  ta.Kill(true);
  ta.Complete();
  ta.Play();
  ta.Restart();
  // Setters on a dead handle must still return a usable handle so that a chain like this can go
  // on, but the new callback never runs.
  tb.SetDelay(1).OnComplete([&] { ++bComplete; });
  EXPECT_EQ(aComplete, 0);
  EXPECT_EQ(aKill, 1);
  EXPECT_EQ(bComplete, 1);
  // The bool conversion tells whether the handle was ever given a tween, and stays true after that
  // tween dies. IsActive tells whether the tween is still alive.
  EXPECT_TRUE(static_cast<bool>(ta));
  Tweener none;
  EXPECT_FALSE(static_cast<bool>(none));
  none.Kill();
  none.Complete();
  EXPECT_FALSE(none.IsActive());
}

TEST_F(TweenTest, CompleteWithoutCallbacksJumpsSilently) {
  float value = 0;
  int completes = 0, kills = 0;
  auto t = Linear(value, 3.0f, 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  // Passing false suppresses OnKill as well as OnComplete. The jump to the end value must work
  // even though no update has run yet.
  t.Complete(false);  // before it ever ran
  EXPECT_FLOAT_EQ(value, 3.0f);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 0);
  EXPECT_FALSE(t.IsActive());

  float kept = 0;
  // Without auto-kill, a finished tween stays active and complete but not playing, which is what
  // makes the later Restart possible.
  auto stays = Linear(kept, 1.0f, 0.5f).SetAutoKill(false);
  Steps(3, 0.25);
  EXPECT_TRUE(stays.IsActive());
  EXPECT_TRUE(stays.IsComplete());
  EXPECT_FALSE(stays.IsPlaying());
  stays.Restart();
  // Restart writes the start value at once, without waiting for a frame.
  EXPECT_FLOAT_EQ(kept, 0.0f);
  Step(0.25);
  EXPECT_NEAR(kept, 0.5f, 1e-4f);
}

TEST_F(TweenTest, PauseAndPlay) {
  float value = 0;
  auto t = Linear(value, 1.0f, 1.0f);
  Step(0.25);
  t.Pause();
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());
  // A full second passes while paused and is not made up later: after Play, one 0.25 s step takes
  // the value from 0.25 to 0.5.
  Steps(4, 0.25);
  EXPECT_NEAR(value, 0.25f, 1e-4f);
  t.Play();
  EXPECT_TRUE(t.IsPlaying());
  Step(0.25);
  EXPECT_NEAR(value, 0.5f, 1e-4f);
  t.TogglePause();
  Step(0.25);
  EXPECT_NEAR(value, 0.5f, 1e-4f);
}

TEST_F(TweenTest, ZeroDurationAndEmptyGroupCompleteAtTheNextUpdateNotInsideTheCall) {
  float value = 0;
  int tweenDone = 0, groupDone = 0;
  // OnComplete is attached after the tween has been created, so finishing inside the creating call
  // would be too early for it to fire. Waiting for an update gives the whole chain time to be set
  // up.
  auto t = Linear(value, 7.0f, 0.0f).OnComplete([&] { ++tweenDone; });
  auto g = Tweens::Group().OnComplete([&] { ++groupDone; });
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_EQ(tweenDone, 0);
  EXPECT_EQ(groupDone, 0);
  EXPECT_TRUE(t.IsActive());
  EXPECT_TRUE(g.IsActive());
  Step(0.0);  // even a frame that took no time
  EXPECT_FLOAT_EQ(value, 7.0f);
  EXPECT_EQ(tweenDone, 1);
  EXPECT_EQ(groupDone, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(g.IsActive());
}

TEST_F(TweenTest, TweensMadeInsideCallbacksStartAtTheFollowingUpdate) {
  float a = 0, b = 0;
  Tweener second;
  // The new tween has zero duration, so it would finish at once if the running update picked it
  // up. b staying at 0 after the first step shows that it waits for the next one.
  Linear(a, 1.0f, 0.1f).OnComplete([&] { second = Linear(b, 1.0f, 0.0f); });
  Step(0.1);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_TRUE(second.IsActive());
  EXPECT_FLOAT_EQ(b, 0.0f);
  Step(0.1);
  EXPECT_FLOAT_EQ(b, 1.0f);
}

TEST_F(TweenTest, DestroyedTargetKillsTheTweenSilently) {
  GameObject* box = GameObject::Create("Box");
  GameObject* other = GameObject::Create("Other");
  int callbacks = 0;
  // OnComplete and OnKill share one counter with the nested tween's OnKill, so a count of 0 at the
  // end covers them all.
  auto t = Tweens::Scale(box->transform(), 2.0f, 1.0f)
               .OnComplete([&] { ++callbacks; })
               .OnKill([&] { ++callbacks; })
               .OnUpdate([&] {});
  float free = 0;
  auto group = Tweens::Group();
  group.Append(Tweens::LocalMove(other->transform(), {1, 0, 0}, 1.0f).OnKill([&] { ++callbacks; }))
      .Join(Linear(free, 1.0f, 1.0f));
  Step(0.25);
  // Destroy takes effect only after the coming frame, whereas DestroyImmediate takes effect at
  // once. That is why two steps are needed before the tween on box must be dead.
  Destroy(box);
  DestroyImmediate(other);
  Step(0.25);  // box still intact this frame; the nested tween of `other` dies, its group goes on
  Step(0.25);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(group.IsActive());
  EXPECT_NEAR(free, 0.75f, 1e-4f);
  t.Complete();
  Steps(3, 0.25);
  EXPECT_EQ(callbacks, 0);
  // The group keeps its full length after losing a nested tween, and the remaining one reaches its
  // end as usual.
  EXPECT_FALSE(group.IsActive());
  EXPECT_FLOAT_EQ(free, 1.0f);
}

TEST_F(TweenTest, LibraryTimeScaleUndoesTheGameTimeScale) {
  Time::SetTimeScale(1.75f);
  // An ordinary tween is scaled by both factors: 1.75 * (1 / 1.75) = 1, so 0.4 s of real time
  // moves it by 0.4.
  Tweens::SetTimeScale(1.0f / 1.75f);
  float scaled = 0, unscaled = 0, real = 0, plain = 0;
  Linear(scaled, 1.0f, 1.0f);
  // SetUpdate(true) drops the game's time scale but keeps the library's, giving 0.4 / 1.75, about
  // 0.229. Realtime mode drops both.
  Linear(unscaled, 1.0f, 1.0f).SetUpdate(true);
  Linear(real, 1.0f, 1.0f).SetTimeMode(TweenTime::Realtime);
  Steps(4, 0.1);                     // 0.4 s of real time
  EXPECT_NEAR(scaled, 0.4f, 1e-4f);  // runs at real speed
  EXPECT_NEAR(unscaled, 0.4f / 1.75f, 1e-4f);
  EXPECT_NEAR(real, 0.4f, 1e-4f);
  Tweens::SetTimeScale(1.0f);
  Linear(plain, 1.0f, 1.0f);
  Step(0.1);
  // With the library scale back at 1, only the game's scale applies: 0.1 * 1.75 = 0.175.
  EXPECT_NEAR(plain, 0.175f, 1e-4f);
  LogCapture log;
  Tweens::SetTimeScale(-1.0f);
  // A negative scale is refused with a warning, and the previous value stays in force.
  EXPECT_FLOAT_EQ(Tweens::TimeScale(), 1.0f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "time scale"));
}

TEST_F(TweenTest, ThrowingCallbacksAreLoggedAndTheSystemGoesOn) {
  GameObject* box = GameObject::Create("Box");
  float a = 0, b = 0;
  int completes = 0;
  LogCapture log;
  // Passing a target puts its object's name in the log message, hence "Box.Tween.OnUpdate" here
  // and plain "Tween.setter" for the other tween.
  auto ta = Tweens::To<float>(
                box->transform(), [&] { return a; }, [&](float v) { a = v; }, 1.0f, 0.5f)
                .OnUpdate([] { throw std::runtime_error("boom"); })
                .OnComplete([&] { ++completes; });
  auto tb = Tweens::To<float>([&] { return b; },
                              [&](float v) {
                                // With steps of 0.25 s, the write at 0.5 passes and the one at
                                // 0.75 throws, so b keeps 0.5. The comparison relies on the value
                                // at 0.5 s not exceeding 0.5.
                                if (v > 0.5f) throw std::runtime_error("bad setter");
                                b = v;
                              },
                              1.0f, 1.0f)
                .SetEase(Ease::Linear);
  Steps(3, 0.25);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in Box.Tween.OnUpdate: boom"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in Tween.setter: bad setter"));
  EXPECT_FLOAT_EQ(a, 1.0f);
  // A throwing OnUpdate is logged but does not stop its tween, unlike a throwing setter.
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(tb.IsActive());  // a throwing setter kills its tween
  EXPECT_NEAR(b, 0.5f, 1e-4f);
  float c = 0;
  Linear(c, 1.0f, 0.25f);
  Step(0.25);
  EXPECT_FLOAT_EQ(c, 1.0f);
}

TEST_F(TweenTest, CallbacksMayKillTweensAndGroupsMidUpdate) {
  float a = 0, b = 0, c = 0;
  // Both handles are declared ahead of the callback because it captures them by reference.
  Tweener tb = Linear(b, 1.0f, 1.0f);
  TweenGroup group = Tweens::Group();
  Linear(a, 1.0f, 0.25f).OnComplete([&] {
    tb.Kill();
    group.Kill();
  });
  group.Append(Linear(c, 1.0f, 1.0f));
  Step(0.25);
  EXPECT_FALSE(tb.IsActive());
  EXPECT_FALSE(group.IsActive());
  // The group may or may not have moved c before it was killed within the same frame, so the test
  // takes whatever value is there and only requires that it no longer changes.
  float cAfter = c;
  Step(0.25);
  EXPECT_FLOAT_EQ(c, cAfter);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, CallbacksThatMoveOrDestroyTheirOwnTweenLeaveItConsistent) {
  // Destroyed at once from its own OnStart: the value is never written to the dead transform.
  GameObject* box = GameObject::Create("Box");
  int kills = 0;
  auto doomed =
      Tweens::Scale(box->transform(), 2.0f, 1.0f).OnStart([box] { DestroyImmediate(box); }).OnKill([&] { ++kills; });
  Step(0.25);
  EXPECT_FALSE(doomed.IsActive());
  // Losing the target ends a tween without OnKill, even when the tween's own callback destroyed
  // it.
  EXPECT_EQ(kills, 0);

  // Completed from its own OnUpdate while kept alive: it stays complete.
  float value = 0;
  Tweener self;
  // The callback uses self by reference, so the handle is assigned first and the callback runs
  // later, inside Step. Completing from there must not be undone by the rest of that update, which
  // had only reached 0.25.
  self = Linear(value, 1.0f, 1.0f).SetAutoKill(false).OnUpdate([&] { self.Complete(); });
  Step(0.25);
  EXPECT_TRUE(self.IsComplete());
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_EQ(self.CompletedLoops(), 1);

  // A group restarted by a callback of one of its tweens starts over cleanly.
  float a = 0, b = 0;
  int restarts = 0;
  auto group = Tweens::Group();
  group
      .Append(Linear(a, 1.0f, 0.25f).OnComplete([&] {
        // Restarts only on the first completion; an unconditional restart would loop forever and
        // never reach b. The second completion still counts, which makes the final total 2.
        if (restarts++ == 0) group.Restart();
      }))
      .Append(Linear(b, 1.0f, 0.25f));
  Step(0.25);
  EXPECT_EQ(restarts, 1);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_TRUE(group.IsPlaying());
  Step(0.25);
  Step(0.25);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(restarts, 2);
}

TEST_F(TweenTest, NestedTweensFollowTheirGroup) {
  float a = 0;
  auto nested = Linear(a, 1.0f, 1.0f);
  auto group = Tweens::Group();
  group.Append(nested);
  Step(0.25);
  nested.Pause();  // controlled by the group: no effect
  nested.Kill();
  Step(0.25);
  EXPECT_NEAR(a, 0.5f, 1e-4f);
  EXPECT_TRUE(nested.IsActive());
  // State flows from the group down to its tweens: pausing it stops the nested one from playing,
  // and killing it ends the nested one too.
  group.Pause();
  EXPECT_FALSE(nested.IsPlaying());
  Step(0.25);
  EXPECT_NEAR(a, 0.5f, 1e-4f);
  group.Kill();
  EXPECT_FALSE(nested.IsActive());
}

TEST_F(TweenTest, OperationsByTarget) {
  GameObject* box = GameObject::Create("Box");
  GameObject* other = GameObject::Create("Other");
  Transform* t = box->transform();
  int completes = 0;
  Tweens::Scale(t, 3.0f, 1.0f).OnComplete([&] { ++completes; });
  Tweens::LocalMove(t, {0, 2, 0}, 1.0f).OnComplete([&] { ++completes; });
  auto kept = Tweens::Scale(other->transform(), 2.0f, 1.0f);
  EXPECT_TRUE(Tweens::IsTweening(t));
  // The calls that take a target return how many tweens they acted on, here the scale and the
  // move. The tween on the other object is not counted or touched.
  EXPECT_EQ(Tweens::Pause(t), 2);
  Step(0.25);
  EXPECT_EQ(t->localScale(), Vector3::one());
  EXPECT_EQ(Tweens::Play(t), 2);
  EXPECT_EQ(Tweens::Complete(t), 2);
  EXPECT_EQ(t->localScale(), (Vector3{3, 3, 3}));
  EXPECT_EQ(t->localPosition(), (Vector3{0, 2, 0}));
  EXPECT_EQ(completes, 2);
  EXPECT_FALSE(Tweens::IsTweening(t));

  Tweens::Scale(t, 1.0f, 1.0f).OnComplete([&] { ++completes; });
  EXPECT_EQ(Tweens::Kill(t), 1);
  // The first Kill already removed the only tween on this target, so nothing is left to count.
  EXPECT_EQ(Tweens::Kill(t), 0);
  EXPECT_EQ(completes, 2);
  EXPECT_TRUE(kept.IsActive());
  // With true, the remaining tween is completed before it is killed, so its object ends at full
  // scale.
  EXPECT_EQ(Tweens::KillAll(true), 1);
  EXPECT_EQ(other->transform()->localScale(), (Vector3{2, 2, 2}));
}

TEST_F(TweenTest, TransformHelpers) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* child = GameObject::Create("Child", parent->transform());
  parent->transform()->SetPosition({10, 0, 0});
  Transform* t = child->transform();
  // Move works in world space, so the parent's offset of 10 must be taken off when the local
  // position is written: world (11, 2, 0) is local (1, 2, 0).
  Tweens::Move(t, {12, 4, 0}, 0.5f).SetEase(Ease::Linear);
  Step(0.25);
  EXPECT_NEAR(Vector3::Distance(t->position(), {11, 2, 0}), 0.0f, 1e-4f);  // halfway in world space
  EXPECT_NEAR(Vector3::Distance(t->localPosition(), {1, 2, 0}), 0.0f, 1e-4f);
  Step(0.25);
  EXPECT_NEAR(Vector3::Distance(t->position(), {12, 4, 0}), 0.0f, 1e-4f);

  GameObject* spinner = GameObject::Create("Spinner");
  spinner->transform()->SetParent(parent->transform());
  // Turning the parent after attaching the spinner gives it a world angle of 30, so halfway to 90
  // is 60.
  parent->transform()->SetEulerAngles({0, 30, 0});
  Tweens::Rotate(spinner->transform(), {0, 90, 0}, 0.5f).SetEase(Ease::Linear);
  Step(0.25);
  EXPECT_NEAR(spinner->transform()->eulerAngles().y, 60.0f, 0.05f);  // from the world 30 toward 90
  Step(0.25);
  // Compares the angle between rotations rather than their components, since a quaternion and its
  // negation are the same rotation.
  EXPECT_NEAR(Quaternion::Angle(spinner->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.05f);

  Tweens::LocalRotate(t, {0, 0, 90}, 1.0f).SetEase(Ease::Linear);
  Steps(2, 0.25);
  EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Euler(0, 0, 45)), 0.0f, 0.05f);

  LogCapture log;
  // A null transform logs an error and gives back a handle that is simply not active.
  EXPECT_FALSE(Tweens::Scale(nullptr, 1.0f, 1.0f).IsActive());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no transform"));
}

TEST_F(TweenTest, FadeChangesOnlyAlpha) {
  Color color{0.2f, 0.4f, 0.6f, 1.0f};
  // Here a null target is accepted, because the colour is reached through the getter and setter
  // alone.
  Tweens::Fade(
      nullptr, [&] { return color; }, [&](Color c) { color = c; }, 0.0f, 0.5f)
      .SetEase(Ease::Linear);
  Step(0.25);
  color.r = 0.9f;  // someone else changes the colour meanwhile
  // At 0.375 of 0.5 s alpha is 1 - 0.75 = 0.25. The red value survives because each update reads
  // the current colour and replaces only its alpha.
  Step(0.125);
  EXPECT_NEAR(color.a, 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(color.r, 0.9f);
  EXPECT_FLOAT_EQ(color.g, 0.4f);
}

TEST_F(TweenTest, ShakesAreSeededBoundedAndEndOnTheBase) {
  auto shakeRun = [&](uint32_t seed) {
    GameObject* box = GameObject::Create("Box");
    Transform* t = box->transform();
    t->SetLocalPosition({1, 2, 3});
    // Seeding must come before the shake is created so that both runs draw the same random numbers
    // from the shared generator.
    Random::InitState(seed);
    Tweens::ShakePosition(t, 0.5f, Vector3{0.5f, 1.0f, 0.0f}, 20, 90);
    std::vector<Vector3> samples;
    // Ten steps of 0.05 s cover the whole 0.5 s, so the last sample is taken at the end of the
    // shake, where the position must equal the base exactly.
    for (int i = 0; i < 10; ++i) {
      Step(0.05);
      samples.push_back(t->localPosition());
    }
    return samples;
  };
  auto first = shakeRun(7);
  auto again = shakeRun(7);
  EXPECT_EQ(first, again);
  bool moved = false;
  for (size_t i = 0; i + 1 < first.size(); ++i) {
    Vector3 offset = first[i] - Vector3{1, 2, 3};
    EXPECT_LE(std::fabs(offset.x), 0.5f + 1e-4f);
    EXPECT_LE(std::fabs(offset.y), 1.0f + 1e-4f);
    EXPECT_FLOAT_EQ(offset.z, 0.0f);
    // Without this check, a shake that never moved anything would pass the limits above.
    moved = moved || offset.sqrMagnitude() > 1e-4f;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(first.back(), (Vector3{1, 2, 3}));

  GameObject* box = GameObject::Create("Spinner");
  Tweens::ShakeRotation(box->transform(), 0.2f, 30.0f);
  // Both shakes run on one transform at the same time, and each must return its own property to
  // where it began.
  Tweens::ShakeScale(box->transform(), 0.2f, 0.5f);
  Step(0.1);
  EXPECT_GT(Quaternion::Angle(box->transform()->localRotation(), Quaternion::identity()), 0.01f);
  Step(0.1);
  EXPECT_NEAR(Quaternion::Angle(box->transform()->localRotation(), Quaternion::identity()), 0.0f, 0.05f);
  EXPECT_NEAR(Vector3::Distance(box->transform()->localScale(), Vector3::one()), 0.0f, 1e-5f);
}

TEST_F(TweenTest, DelayedCallFiresOnce) {
  int calls = 0;
  auto t = Tweens::DelayedCall(0.3f, [&] { ++calls; });
  Step(0.25);
  EXPECT_EQ(calls, 0);
  // The steps reach 0.25 and then 0.35 s, so the second one crosses the 0.3 s mark. The later step
  // shows that the call does not repeat.
  Step(0.1);
  EXPECT_EQ(calls, 1);
  Step(0.5);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(t.IsActive());
}

// Uses TEST rather than the fixture, so no runtime is created here. Creating a tween then logs an
// error and returns a handle that was never bound, on which calls such as IsActive still work.
TEST(TweensWithoutRuntime, ReturnEmptyHandles) {
  LogCapture log;
  float v = 0;
  auto t = Tweens::To<float>([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
  EXPECT_FALSE(static_cast<bool>(t));
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(Tweens::Group().IsActive());
  EXPECT_EQ(Tweens::ActiveCount(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no engine runtime"));
}

}  // namespace
}  // namespace Engine

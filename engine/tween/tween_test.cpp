#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/runtime.h"

namespace Engine {
namespace {

class TweenTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>(RuntimeOptions{clock});
  void Step(double seconds) {
    clock->Advance(seconds);
    runtime->Frame();
  }
};

TEST_F(TweenTest, FloatTweenReachesItsEndAndCompletesOnce) {
  float value = 0;
  int completed = 0;
  auto t = Tweens::To<float>([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f)
               .SetEase(Ease::Linear)
               .OnComplete([&] { ++completed; });
  Step(0.25);
  Step(0.25);
  EXPECT_NEAR(value, 5.0f, 1e-4f);
  Step(0.25);
  Step(0.25);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t.IsActive());
}

}  // namespace
}  // namespace Engine

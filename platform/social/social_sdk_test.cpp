/*
 * Checks the recorded calls and the delayed initialisation against a runtime driven by a fake
 * clock. Nothing posted by Init runs until a test calls Step, which makes the moment of completion
 * exact.
 */
#include "platform/social/social_sdk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/runtime.h"

namespace {

class SocialSdkTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  // Declared after the clock it takes and before sdk, whose initialiser looks up the current
  // runtime; members are built in this order.
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  Platform::SocialSdk& sdk = Platform::SocialSdk::Current();
  void Step() {
    clock->Advance(0.016);
    runtime.Frame();
  }
};

TEST_F(SocialSdkTest, InitCompletesOnceInALaterFrame) {
  int completions = 0;
  sdk.Init([&] { ++completions; });
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(sdk.IsInitialized());
  Step();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(sdk.IsInitialized());
  Step();
  // The second frame shows that the posted completion is not run again.
  EXPECT_EQ(completions, 1);
}

TEST_F(SocialSdkTest, ScriptedFailureLeavesItUninitialised) {
  sdk.SetInitSucceeds(false);
  // Starts as true so that the check below also fails if the callback is not run at all.
  bool initializedInCallback = true;
  sdk.Init([&] { initializedInCallback = sdk.IsInitialized(); });
  Step();
  EXPECT_FALSE(initializedInCallback);
  EXPECT_FALSE(sdk.IsInitialized());
}

TEST_F(SocialSdkTest, RecordsCallsInOrder) {
  sdk.SetLimitEventUsage(false);
  sdk.Init(nullptr);
  sdk.ActivateApp();
  sdk.LogAppEvent("level_end", {{"level", "3"}});
  EXPECT_EQ(sdk.Calls(),
            (std::vector<std::string>{"SetLimitEventUsage(false)", "Init", "ActivateApp", "LogAppEvent(level_end)"}));
  EXPECT_EQ(sdk.CountOf("Init"), 1);
  EXPECT_FALSE(sdk.LimitEventUsage());
}

}  // namespace

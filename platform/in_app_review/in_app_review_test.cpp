/*
 * Drives the review flow through a client and a runtime on a fake clock. Operations finish only
 * when Step runs a frame, so each test makes a call, steps, and then reads the result. The store
 * reference reaches the same service the client uses, for scripting results and checking recorded
 * calls.
 */
#include "platform/in_app_review/in_app_review.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/runtime.h"

using Platform::ReviewErrorCode;

namespace {

class InAppReviewTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  // Must come before store, whose initializer looks the service up through the current runtime.
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  Platform::InAppReview& store = Platform::InAppReview::Current();
  void Step() {
    clock->Advance(0.016);
    runtime.Frame();
  }
};

TEST_F(InAppReviewTest, RequestThenLaunchEndInLaterFrames) {
  Platform::ReviewManager client;
  auto request = client.RequestReviewFlow();
  EXPECT_FALSE(request->IsDone());
  Step();
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Error(), ReviewErrorCode::NoError);
  ASSERT_TRUE(request->Info().has_value());
  // Info is filled only once the request is done, hence the assertions before it is dereferenced.
  auto launch = client.LaunchReviewFlow(*request->Info());
  EXPECT_FALSE(launch->IsDone());
  Step();
  EXPECT_TRUE(launch->IsDone());
  EXPECT_EQ(launch->Error(), ReviewErrorCode::NoError);
  EXPECT_EQ(store.ClientsMade(), 1);
  EXPECT_EQ(store.Calls().size(), 2u);
}

TEST_F(InAppReviewTest, ScriptedErrorsAndSingleUseInformation) {
  store.SetRequestResult(ReviewErrorCode::PlayStoreNotFound);
  Platform::ReviewManager client;
  auto failed = client.RequestReviewFlow();
  Step();
  EXPECT_EQ(failed->Error(), ReviewErrorCode::PlayStoreNotFound);
  EXPECT_FALSE(failed->Info().has_value());

  store.SetRequestResult(ReviewErrorCode::NoError);
  auto request = client.RequestReviewFlow();
  Step();
  // A copy, because the same information is launched twice below.
  auto info = *request->Info();
  store.SetLaunchResult(ReviewErrorCode::ErrorLaunchingFlow);
  auto launch = client.LaunchReviewFlow(info);
  Step();
  EXPECT_EQ(launch->Error(), ReviewErrorCode::ErrorLaunchingFlow);

  // The script now allows success, so the error that follows can only come from the information
  // having been used by the failed launch.
  store.SetLaunchResult(ReviewErrorCode::NoError);
  auto again = client.LaunchReviewFlow(info);  // already used
  Step();
  EXPECT_EQ(again->Error(), ReviewErrorCode::ErrorLaunchingFlow);
  EXPECT_STREQ(Platform::ReviewErrorCodeName(ReviewErrorCode::ErrorLaunchingFlow), "ErrorLaunchingFlow");
}

}  // namespace

/*
 * Checks when queued callbacks run, using a runtime on a fake clock whose frames advance only
 * through Step. Requests are made between frames, inside a frame and from another callback.
 */
#include "platform/later_frame/later_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/runtime.h"

namespace {

class LaterFrameTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  void Step() {
    clock->Advance(0.016);
    runtime.Frame();
  }
};

TEST_F(LaterFrameTest, BetweenFramesRunsOnceInTheNextFrame) {
  int calls = 0;
  Platform::LaterFrame::Post([&] { ++calls; });
  EXPECT_EQ(calls, 0);  // never synchronously
  Step();
  EXPECT_EQ(calls, 1);
  // Two more frames show that a delivered callback has left the queue.
  Step();
  Step();
  EXPECT_EQ(calls, 1);
}

// A request made inside a frame (here from a routine-phase hook) is answered in the next frame,
// not in the same frame's completions step.
TEST_F(LaterFrameTest, InsideAFrameWaitsForTheNextFrame) {
  std::vector<int64_t> deliveredIn;
  int64_t askedIn = -1;
  int hook = runtime.AddHook(Engine::FramePhase::Update, [&] {
    // The hook runs in each frame, so this lets only the first one ask.
    if (askedIn >= 0) return;
    askedIn = runtime.TimeData().frameCount;
    Platform::LaterFrame::Post([&] { deliveredIn.push_back(runtime.TimeData().frameCount); });
  });
  Step();
  EXPECT_TRUE(deliveredIn.empty());
  Step();
  ASSERT_EQ(deliveredIn.size(), 1u);
  EXPECT_EQ(deliveredIn[0], askedIn + 1);
  runtime.RemoveHook(hook);
}

TEST_F(LaterFrameTest, CallbackQueuedByACallbackWaitsAnotherFrameAndOrderIsKept) {
  std::vector<int> order;
  Platform::LaterFrame::Post([&] {
    order.push_back(1);
    // Queued during delivery, so it waits for the second Step, while 2 was already queued and
    // still runs in the first. The order is 1, 2, then 3.
    Platform::LaterFrame::Post([&] { order.push_back(3); });
  });
  Platform::LaterFrame::Post([&] { order.push_back(2); });
  Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Platform::LaterFrame::Current().PendingCount(), 0u);
}

}  // namespace

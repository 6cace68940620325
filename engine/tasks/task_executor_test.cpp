/*
 * Exercises TaskExecutor through its public calls: posted and delayed work, Flush, SleepFor,
 * Cancel, Shutdown and the switch between real and simulated time. The fixture drives a Runtime
 * from a FakeClock, so one Frame call moves time and then runs a frame. Workers hand results back
 * through the runtime's dispatcher, whose posts run on the main thread during Frame. Real-time
 * cases therefore synchronise with Flush or a future, while simulated cases rely on Frame to
 * settle worker work before it returns.
 */
#include "engine/tasks/task_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

using namespace Engine;

namespace {

// A gate a worker waits at until the test opens it.
class Gate {
 public:
  // The flag stays true once set, so a Wait that begins after Open returns at once and no wake-up
  // is lost.
  void Open() {
    std::lock_guard lock(_mutex);
    _open = true;
    _cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(_mutex);
    _cv.wait(lock, [&] { return _open; });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _cv;
  bool _open = false;
};

class TaskExecutorTest : public ::testing::Test {
 protected:
  // Declared before the runtime because members are built in order and the runtime's options take
  // this clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime runtime{RuntimeOptions{clock}};
  TaskExecutor& tasks = runtime.Service<TaskExecutor>();
  std::vector<std::string> lines;  // main thread only

  void Frame(double dt = 1.0 / 60.0) {
    // The clock moves first, so delays that end within this step are already due when the frame
    // runs.
    clock->Advance(dt);
    runtime.Frame();
  }
  // Posts work whose result reaches the main thread.
  void PostReporting(const std::string& name, std::chrono::milliseconds slowness = {}) {
    auto dispatcher = runtime.Dispatcher();
    tasks.Post([this, dispatcher, name, slowness] {
      if (slowness.count() > 0) std::this_thread::sleep_for(slowness);
      // Only the dispatched part touches lines; it runs inside Frame on the main thread, which is
      // why lines needs no lock.
      dispatcher->Post([this, name] { lines.push_back(name); });
    });
  }
};

TEST_F(TaskExecutorTest, WorkRunsOnAWorkerAndItsResultOnTheMainThread) {
  std::promise<std::thread::id> ranOn;
  auto dispatcher = runtime.Dispatcher();
  std::thread::id resultOn;
  EXPECT_NE(tasks.Post([&, dispatcher] {
    ranOn.set_value(std::this_thread::get_id());
    EXPECT_TRUE(tasks.OnWorkerThread());
    dispatcher->Post([&] { resultOn = std::this_thread::get_id(); });
  }),
            0u);
  // Flush waits for the worker part alone. resultOn is written by the dispatched part, which has
  // to wait for the Frame below.
  ASSERT_TRUE(tasks.Flush(10));
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  EXPECT_FALSE(tasks.OnWorkerThread());
  Frame();
  EXPECT_EQ(resultOn, std::this_thread::get_id());
  EXPECT_EQ(tasks.Post(nullptr), 0u);
}

TEST_F(TaskExecutorTest, AThrowingTaskIsLoggedAndTheWorkersGoOn) {
  LogCapture log;
  tasks.Post([] { throw std::runtime_error("boom"); });
  // Flush succeeding here shows that a throwing task still counts as finished.
  ASSERT_TRUE(tasks.Flush(10));
  std::atomic<int> after{0};
  for (int i = 0; i < 3; ++i) tasks.Post([&] { ++after; });
  ASSERT_TRUE(tasks.Flush(10));
  EXPECT_EQ(after.load(), 3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in worker task: boom"));
}

TEST_F(TaskExecutorTest, FlushTimesOutOnUnfinishedWorkAndRefusesFromAWorker) {
  Gate gate;
  std::promise<bool> flushFromWorker;
  tasks.Post([&] {
    // A task that waited for all work to finish would wait for itself, so Flush has to return
    // false here instead of using up its ten seconds.
    flushFromWorker.set_value(tasks.Flush(10));
    gate.Wait();
  });
  // Getting the future proves the task is already running and heading for the gate, so the timeout
  // and the Running count of 1 below do not depend on thread timing.
  EXPECT_FALSE(flushFromWorker.get_future().get());
  EXPECT_FALSE(tasks.Flush(0.02));
  EXPECT_EQ(tasks.Running(), 1u);
  gate.Open();
  EXPECT_TRUE(tasks.Flush(10));
  EXPECT_EQ(tasks.Running(), 0u);
}

TEST_F(TaskExecutorTest, FlushWaitsForWorkPostedByWork) {
  std::atomic<int> done{0};
  tasks.Post([&] {
    // The pause gives the main thread time to enter Flush before the inner task is posted, so the
    // wait has to cover work that did not exist when it began.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tasks.Post([&] { ++done; });
    ++done;
  });
  ASSERT_TRUE(tasks.Flush(10));
  EXPECT_EQ(done.load(), 2);
}

// Simulated runs: delayed work waits the runtime clock's seconds and frames settle worker work.
TEST_F(TaskExecutorTest, SimulatedDelaysCountClockSecondsAndRunInDueOrder) {
  tasks.SetSimulated(true);
  std::mutex mutex;
  std::vector<std::string> ran;
  auto record = [&](std::string name) {
    // The name is captured by value because the parameter is gone once record returns; the mutex
    // and the vector are locals of the test and outlive the tasks.
    return [&, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  };
  tasks.PostDelayed(0.5, record("half"));
  tasks.PostDelayed(0.1, record("tenth"));
  TaskExecutor::TaskId cancelled = tasks.PostDelayed(0.2, record("cancelled"));
  tasks.PostDelayed(0.1, record("tenth again"));
  EXPECT_TRUE(tasks.Cancel(cancelled));
  EXPECT_FALSE(tasks.Cancel(cancelled));
  EXPECT_EQ(tasks.Delayed(), 3u);

  Frame(0.05);
  EXPECT_TRUE(ran.empty());
  Frame(0.05);  // t = 0.1: due, and finished before the frame ends
  EXPECT_EQ(ran, (std::vector<std::string>{"tenth", "tenth again"}));
  // Three more steps bring the clock to 0.4, still short of 0.5; the next one reaches it.
  for (int i = 0; i < 3; ++i) Frame(0.1);
  EXPECT_EQ(ran.size(), 2u);
  Frame(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"tenth", "tenth again", "half"}));
  EXPECT_EQ(tasks.Delayed(), 0u);
}

// Both cases share one runtime, so the second starts at a later clock reading. The lines can still
// match because the delays count from the moment of posting.
TEST_F(TaskExecutorTest, SimulatedFramesGiveTheSameLinesHoweverSlowTheWorkers) {
  struct Case {
    const char* name;
    std::chrono::milliseconds slowness;
  };
  const Case cases[] = {{"instant", std::chrono::milliseconds(0)}, {"slow", std::chrono::milliseconds(30)}};
  std::vector<std::vector<std::string>> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    tasks.SetSimulated(true);
    auto dispatcher = runtime.Dispatcher();
    lines.push_back("frame 0");
    PostReporting("probe answered", c.slowness);
    Frame();
    lines.push_back("frame 1");
    // A retry after a wait: posted from a worker, due in clock seconds.
    tasks.Post([this, dispatcher, slowness = c.slowness] {
      tasks.PostDelayed(0.05, [this, dispatcher, slowness] {
        std::this_thread::sleep_for(slowness);
        dispatcher->Post([this] { lines.push_back("retry answered"); });
      });
    });
    for (int i = 0; i < 6; ++i) {
      Frame();
      // The first pass, with i = 0, is frame 2. The retry falls due in the pass with i = 2, so its
      // line comes just before "frame 4".
      lines.push_back("frame " + std::to_string(i + 2));
    }
    runs.push_back(lines);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Posted at clock 1/60 (after frame 1), due 0.05 s later: the frame whose clock reads 4/60.
  EXPECT_EQ(runs[0], (std::vector<std::string>{"frame 0", "probe answered", "frame 1", "frame 2", "frame 3",
                                               "retry answered", "frame 4", "frame 5", "frame 6", "frame 7"}));
}

TEST_F(TaskExecutorTest, RealTimeDelaysRunWithoutFramesAndSurviveASwitchOfTimeLine) {
  std::promise<void> ran;
  tasks.PostDelayed(0.01, [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  // A real-time delay that has not run yet moves onto the simulated clock with its length.
  std::atomic<bool> moved{false};
  tasks.PostDelayed(60.0, [&] { moved = true; });
  tasks.SetSimulated(true);
  Frame(0.3);
  EXPECT_FALSE(moved.load());
  // The clock now stands 60.3 s past the switch, beyond the full 60 s length, so the moved delay
  // must run in this frame.
  clock->Advance(60.0);
  runtime.Frame();
  EXPECT_TRUE(moved.load());
}

TEST_F(TaskExecutorTest, ShutdownCancelsRefusesAndDoesNotBlockOnAStuckWorker) {
  LogCapture log;
  // Shared with the task because Shutdown may return while the worker still waits at the gate.
  auto gate = std::make_shared<Gate>();
  std::atomic<bool> delayedRan{false};
  tasks.Post([gate] { gate->Wait(); });
  tasks.PostDelayed(0.01, [&] { delayedRan = true; });
  // The limit of 0.02 s is longer than the 0.01 s delay, so the delay would fall due during the
  // wait if shutdown did not cancel it first.
  tasks.Shutdown(0.02);
  EXPECT_TRUE(tasks.IsShutDown());
  EXPECT_EQ(tasks.Post([] {}), 0u);
  EXPECT_EQ(tasks.PostDelayed(0.0, [] {}), 0u);
  EXPECT_EQ(tasks.Delayed(), 0u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "did not finish at shutdown"));
  gate->Open();
  // Flush still works after shutdown and waits for the released worker to finish.
  EXPECT_TRUE(tasks.Flush(10));
  EXPECT_FALSE(delayedRan.load());
}

TEST_F(TaskExecutorTest, SimulatedSleepsParkTheWorkerUntilTheClockReachesTheirEnd) {
  tasks.SetSimulated(true);
  auto dispatcher = runtime.Dispatcher();
  std::stop_source stop;
  // Starts as true so that the final false can only have come from SleepFor.
  std::atomic<bool> cancelledResult{true};
  // Posted between frames at clock 0: a retry that waits 0.05 s twice, then a wait that is stopped.
  tasks.Post([this, dispatcher] {
    for (int attempt = 1; attempt <= 2; ++attempt) {
      // The second sleep starts within the frame that ended the first, at clock 3/60, and so ends
      // at 0.05 + 0.05 = 0.10, which is clock 6/60.
      ASSERT_TRUE(tasks.SleepFor(0.05));
      dispatcher->Post([this, attempt] { lines.push_back("attempt " + std::to_string(attempt)); });
    }
  });
  tasks.Post([&, token = stop.get_token()] { cancelledResult = tasks.SleepFor(1000.0, token); });
  for (int frame = 1; frame <= 7; ++frame) {
    Frame();  // never held back by the parked workers
    lines.push_back("frame " + std::to_string(frame));
  }
  // Clock 3/60 reaches the first end (0.05), clock 6/60 the second (0.10).
  EXPECT_EQ(lines, (std::vector<std::string>{"frame 1", "frame 2", "attempt 1", "frame 3", "frame 4", "frame 5",
                                             "attempt 2", "frame 6", "frame 7"}));
  stop.request_stop();
  ASSERT_TRUE(tasks.Flush(10));
  EXPECT_FALSE(cancelledResult.load());
}

TEST_F(TaskExecutorTest, EachParkedSleeperIsReleasedAtTheFrameItIsDue) {
  tasks.SetSimulated(true);
  auto dispatcher = runtime.Dispatcher();
  // Frames between the ends wake nobody; the frame that reaches an end releases only those due.
  for (double seconds : {0.1, 0.05, 0.05, 0.2}) {
    tasks.Post([this, dispatcher, seconds] {
      ASSERT_TRUE(tasks.SleepFor(seconds));
      // The label gives hundredths of a second: 0.05 becomes 5 and 0.2 becomes 20. At 60 frames a
      // second these ends fall on frames 3, 6 and 12.
      dispatcher->Post(
          [this, seconds] { lines.push_back("woke after " + std::to_string(static_cast<int>(seconds * 100))); });
    });
  }
  for (int frame = 1; frame <= 13; ++frame) {
    Frame();
    EXPECT_EQ(tasks.Running(), 0u) << "a parked sleeper holds no frame back";
    lines.push_back("frame " + std::to_string(frame));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"frame 1", "frame 2", "woke after 5", "woke after 5", "frame 3", "frame 4",
                                             "frame 5", "woke after 10", "frame 6", "frame 7", "frame 8", "frame 9",
                                             "frame 10", "frame 11", "woke after 20", "frame 12", "frame 13"}));
}

TEST_F(TaskExecutorTest, ShutdownEndsParkedAndRealSleepsAtOnce) {
  for (bool simulated : {false, true}) {
    SCOPED_TRACE(simulated);
    TaskExecutor executor(runtime);
    executor.SetSimulated(simulated);
    std::promise<bool> slept;
    std::atomic<bool> started{false};
    executor.Post([&] {
      // Set before the sleep, so Shutdown may arrive just before or during SleepFor; the call must
      // return false in both cases.
      started = true;
      slept.set_value(executor.SleepFor(1000.0));
    });
    while (!started) std::this_thread::yield();
    executor.Shutdown(10);
    auto result = slept.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(result.get());
  }
}

TEST(TaskExecutorStandaloneTest, RunsWorkInRealTimeWithoutARuntime) {
  TaskExecutor executor;
  executor.SetSimulated(true);  // nothing to follow without a runtime
  EXPECT_FALSE(executor.Simulated());
  std::atomic<int> done{0};
  executor.Post([&] {
    EXPECT_TRUE(executor.SleepFor(0.001));
    ++done;
  });
  std::promise<void> delayed;
  executor.PostDelayed(0.001, [&] { delayed.set_value(); });
  ASSERT_EQ(delayed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The delayed task's future says nothing about the sleeping task, so Flush is needed before
  // reading the counter.
  ASSERT_TRUE(executor.Flush(10));
  EXPECT_EQ(done.load(), 1);
  double before = executor.Now();
  EXPECT_GE(executor.Now(), before);
}

TEST(TaskExecutorRuntimeTest, EachRuntimeHasItsOwnExecutorShutDownWithIt) {
  auto clock = std::make_shared<FakeClock>();
  std::atomic<int> done{0};
  {
    Runtime runtime{RuntimeOptions{clock}};
    auto& tasks = runtime.Service<TaskExecutor>();
    EXPECT_EQ(&tasks, &runtime.Service<TaskExecutor>());
    tasks.Post([&] { ++done; });
    tasks.PostDelayed(100.0, [&] { done += 10; });
  }
  // A delayed task that had run as well would have made this 11.
  EXPECT_EQ(done.load(), 1);  // the runtime's end waited for running work and dropped the delay
  Runtime next{RuntimeOptions{clock}};
  EXPECT_FALSE(next.Service<TaskExecutor>().IsShutDown());
  EXPECT_EQ(next.Service<TaskExecutor>().Delayed(), 0u);
}

}  // namespace

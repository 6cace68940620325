/*
 * Tests retries, circuit breaking, wraps, cancellation and result capture, with nearly all times
 * read from hand-driven clocks so that they can be compared exactly. Table tests feed rows of
 * actions and times to a policy, record what its hooks report as strings, and compare the whole
 * list, so the order and time of each hook call are part of the contract. Single-threaded tests
 * mostly use an auto-advancing clock, on which a retry wait moves time itself. Tests with a worker
 * thread must first wait until the worker sleeps on the clock and only then advance or cancel, or
 * the outcome would depend on thread timing. The last test runs the same policies on the engine's
 * task executor with simulated time.
 */
#include "platform/resilience/resilience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"

namespace {

using namespace Platform::Resilience;
using namespace std::chrono_literals;

// A call that reached the service and failed.
struct ServiceDown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stands in for an RPC status error: hooks read its fields through Fault::Visit.
struct RpcError : std::runtime_error {
  // The base class is initialised first, so the message is built while both parameters still hold
  // their text. Only then are they moved into the fields; the message must therefore not be built
  // from them later.
  RpcError(std::string statusCode, std::string statusDetail)
      : std::runtime_error("Status(StatusCode=\"" + statusCode + "\", Detail=\"" + statusDetail + "\")"),
        code(std::move(statusCode)),
        detail(std::move(statusDetail)) {}
  std::string code;
  std::string detail;
};

// The stream's default format drops trailing zeros, so 5 s prints as "5" and half a second as
// "0.5". The expected hook strings in the tables rely on exactly this form.
std::string Secs(Duration d) {
  std::ostringstream out;
  out << std::chrono::duration<double>(d).count();
  return out.str();
}

// Table cases print as their names in failure output.
template <class Case>
requires requires(const Case& c) { c.name; }
// The constraint limits this printer to types with a name member, so that it doesn't compete with
// the test library's printing of other types.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Lets tables hold plain seconds such as 6.9. The cast drops whatever is finer than one tick when
// Duration counts in integers, so exact comparisons are best kept to values that a tick can
// represent.
Duration FromSecs(double seconds) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------------------------------------
// Circuit breaker state machine

enum class Act { Succeed, Fail, FailUnhandled };
// Tells whether the action's body was entered. A refusal is a failure too, so the result alone
// would not separate it from a call that ran and threw.
enum class Seen { Ran, Refused };

// The time is absolute, counted from the start of the case, and must not decrease from one step to
// the next. For a refused step the act is never performed; it only says what the action would have
// done.
struct BreakerStep {
  double at;
  Act act;
  Seen seen;
  CircuitState after;
};

// The hook list must hold each expected call in order, with its time. A hook that fires once too
// often fails the case even when all the states are right.
struct BreakerCase {
  const char* name;
  int threshold;
  double breakSeconds;
  bool handleOnlyServiceDown;
  std::vector<BreakerStep> steps;
  std::vector<std::string> hooks;
};

class ResilienceBreakerTable : public testing::TestWithParam<BreakerCase> {};

// Drives one breaker through the steps of a case. Each step sets the clock, makes one call, then
// checks three things: whether the action ran, what the result says, and which state the breaker
// reports afterwards.
TEST_P(ResilienceBreakerTable, FollowsTheStateMachine) {
  const BreakerCase& c = GetParam();
  auto clock = std::make_shared<ManualPolicyClock>();
  std::vector<std::string> hooks;
  // The hooks append to one shared list and stamp each entry with the manual clock. That shows the
  // order between different hooks, such as half-open before reset, which separate counters could
  // not.
  auto breaker = CircuitBreaker(
      c.threshold, FromSecs(c.breakSeconds),
      [&](const Fault& fault, CircuitState previous, Duration duration, Context&) {
        hooks.push_back("break from " + std::string(CircuitStateName(previous)) + " for " + Secs(duration) + " @" +
                        Secs(clock->Elapsed()) + ": " + fault.Message());
      },
      [&](Context&) { hooks.push_back("reset @" + Secs(clock->Elapsed())); },
      [&] { hooks.push_back("half-open @" + Secs(clock->Elapsed())); },
      c.handleOnlyServiceDown ? Handle<ServiceDown>() : ExceptionPredicate{}, clock);

  for (size_t i = 0; i < c.steps.size(); ++i) {
    const BreakerStep& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at));
    // Advancing by the difference to the clock's own reading turns the absolute step time into a
    // relative one. From 2 to 7 this moves 5 s, and rounding in one step does not carry over into
    // the next.
    clock->Advance(FromSecs(step.at) - clock->Elapsed());
    bool ran = false;
    auto result = breaker->ExecuteAndCapture([&] {
      ran = true;
      if (step.act == Act::Fail) throw ServiceDown("down");
      if (step.act == Act::FailUnhandled) throw std::logic_error("bug");
      return 7;
    });
    EXPECT_EQ(ran, step.seen == Seen::Ran);
    if (step.seen == Seen::Refused) {
      ASSERT_TRUE(result.IsFailure());
      EXPECT_TRUE(result.FinalFault()->IsBrokenCircuit());
    } else if (step.act == Act::Succeed) {
      ASSERT_TRUE(result.IsSuccess());
      EXPECT_EQ(result.Value(), 7);
    } else {
      ASSERT_TRUE(result.IsFailure());
      // A failure that the breaker's predicate rejects is still captured as a failure, but is
      // marked as not handled. This is what separates ServiceDown from logic_error in the case
      // that handles only ServiceDown.
      EXPECT_EQ(result.HandledByPolicy(), step.act == Act::Fail);
    }
    // State is read after the call because a read can itself move an expired break to half-open.
    // Comparing names gives readable failure output, and wrapping one side in std::string makes
    // the comparison one of text.
    EXPECT_EQ(CircuitStateName(breaker->State()), std::string(CircuitStateName(step.after)));
  }
  EXPECT_EQ(hooks, c.hooks);
}

// Short aliases that keep each step on one row: time, act, whether it ran, state afterwards.
const auto S = Act::Succeed;
const auto F = Act::Fail;
const auto U = Act::FailUnhandled;
const auto Ran = Seen::Ran;
const auto Refused = Seen::Refused;
const auto Closed = CircuitState::Closed;
const auto Open = CircuitState::Open;

// Breaks end exactly at their deadline: opened at 2 for 5 s, the circuit refuses at 6.9 and lets a
// trial through at 7. One failed trial is enough to reopen, whatever the threshold, and the new
// break counts from the trial, so 7 leads to 12. In the last case the handled failures at 2 and 4
// reach the threshold of 2 despite the unhandled one at 3 between them: an unhandled exception
// neither adds to the count nor clears it, while a success does clear it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResilienceBreakerTable,
    testing::Values(
        BreakerCase{"OpensAfterThresholdConsecutiveFailures",
                    3,
                    5,
                    false,
                    {{0, F, Ran, Closed},
                     {1, F, Ran, Closed},
                     {2, F, Ran, Open},
                     {3, S, Refused, Open},
                     {6.9, S, Refused, Open}},
                    {"break from Closed for 5 @2: down"}},
        BreakerCase{"SuccessClearsTheCount",
                    3,
                    5,
                    false,
                    {{0, F, Ran, Closed},
                     {1, F, Ran, Closed},
                     {2, S, Ran, Closed},
                     {3, F, Ran, Closed},
                     {4, F, Ran, Closed},
                     {5, F, Ran, Open}},
                    {"break from Closed for 5 @5: down"}},
        BreakerCase{"SuccessfulTrialCloses",
                    3,
                    5,
                    false,
                    {{0, F, Ran, Closed},
                     {1, F, Ran, Closed},
                     {2, F, Ran, Open},
                     {7, S, Ran, Closed},
                     {8, F, Ran, Closed},
                     {9, F, Ran, Closed}},
                    {"break from Closed for 5 @2: down", "half-open @7", "reset @7"}},
        BreakerCase{"FailedTrialOpensForAWholeDurationAgain",
                    3,
                    5,
                    false,
                    {{0, F, Ran, Closed},
                     {1, F, Ran, Closed},
                     {2, F, Ran, Open},
                     {7, F, Ran, Open},
                     {11.9, S, Refused, Open},
                     {12, S, Ran, Closed}},
                    {"break from Closed for 5 @2: down", "half-open @7", "break from HalfOpen for 5 @7: down",
                     "half-open @12", "reset @12"}},
        BreakerCase{"ThresholdOfOne",
                    1,
                    1,
                    false,
                    {{0, F, Ran, Open}, {0.5, S, Refused, Open}, {1, S, Ran, Closed}},
                    {"break from Closed for 1 @0: down", "half-open @1", "reset @1"}},
        BreakerCase{
            "UnhandledExceptionsDoNotCount",
            2,
            5,
            true,
            {{0, U, Ran, Closed}, {1, U, Ran, Closed}, {2, F, Ran, Closed}, {3, U, Ran, Closed}, {4, F, Ran, Open}},
            {"break from Closed for 5 @4: down"}}),
    [](const testing::TestParamInfo<BreakerCase>& p) { return std::string(p.param.name); });

// Traces a trial that takes too long. The failure at 0 opens the circuit until 5, when the outer
// call becomes the trial. A nested call at 5 is refused; at 10 another one is admitted, succeeds
// and closes the circuit. The outer trial then succeeds on a circuit already closed, which must
// not fire the reset hook again, hence one reset. The nesting also requires that the breaker can
// be called from inside its own action without deadlock.
TEST(ResilienceBreaker, HalfOpenLetsOneTrialThroughPerBreakDuration) {
  auto clock = std::make_shared<ManualPolicyClock>();
  int resets = 0;
  auto breaker = CircuitBreaker(
      1, 5s, {}, [&](Context&) { ++resets; }, {}, {}, clock);
  EXPECT_TRUE(breaker->ExecuteAndCapture([] { throw ServiceDown("down"); }).IsFailure());
  clock->Advance(5s);

  // These stay empty until the trial's action fills them, so the later check that both are set
  // proves that the action ran to its end.
  std::optional<PolicyResult<void>> duringTrial;
  std::optional<PolicyResult<void>> afterAnotherDuration;
  auto trial = breaker->ExecuteAndCapture([&] {
    // The trial is still in flight: a second attempt is refused...
    duringTrial.emplace(breaker->ExecuteAndCapture([] {}));
    // ...until a whole break duration has passed without an answer.
    clock->Advance(5s);
    afterAnotherDuration.emplace(breaker->ExecuteAndCapture([] {}));
  });
  ASSERT_TRUE(duringTrial && afterAnotherDuration);
  ASSERT_TRUE(duringTrial->IsFailure());
  EXPECT_TRUE(duringTrial->FinalFault()->IsBrokenCircuit());
  EXPECT_TRUE(afterAnotherDuration->IsSuccess());
  EXPECT_TRUE(trial.IsSuccess());
  EXPECT_EQ(breaker->State(), CircuitState::Closed);
  EXPECT_EQ(resets, 1);
}

// Checks what remains readable while the circuit is open: the failure count keeps its value of 2,
// and a refusal carries the fault that opened the circuit, here the second one, not the first.
TEST(ResilienceBreaker, StateReadTurnsHalfOpenOnceAndRefusalCarriesTheLastFault) {
  auto clock = std::make_shared<ManualPolicyClock>();
  int halfOpens = 0;
  auto breaker = CircuitBreaker(
      2, 5s, {}, {}, [&] { ++halfOpens; }, {}, clock);
  breaker->ExecuteAndCapture([] { throw ServiceDown("first"); });
  breaker->ExecuteAndCapture([] { throw ServiceDown("second"); });
  EXPECT_EQ(breaker->ConsecutiveFailures(), 2);

  auto refused = breaker->ExecuteAndCapture([] {});
  ASSERT_TRUE(refused.IsFailure());
  // Visit runs its callback only when the fault holds the requested type. Without this flag a
  // refusal of another type would skip the inner checks and the test would pass without testing
  // anything.
  bool visited = false;
  refused.FinalFault()->Visit<BrokenCircuitException>([&](const BrokenCircuitException& e) {
    visited = true;
    ASSERT_TRUE(e.LastFault().has_value());
    EXPECT_EQ(e.LastFault()->Message(), "second");
  });
  EXPECT_TRUE(visited);

  // Tests both sides of the 5 s boundary: 4999 ms is still open, and one more millisecond is
  // enough. No call is made here, so the first State read itself performs the transition and fires
  // the hook. The second read finds it done, which keeps the count at one.
  clock->Advance(4999ms);
  EXPECT_EQ(breaker->State(), CircuitState::Open);
  clock->Advance(1ms);
  EXPECT_EQ(breaker->State(), CircuitState::HalfOpen);
  EXPECT_EQ(breaker->State(), CircuitState::HalfOpen);
  EXPECT_EQ(halfOpens, 1);
}

TEST(ResilienceBreaker, ManualResetClosesAndHooksMayReadTheState) {
  auto clock = std::make_shared<ManualPolicyClock>();
  // Declared before it is assigned because the hooks capture this variable by reference and use it
  // only once the breaker exists. They check that a hook already sees the new state, "Open" in the
  // break hook and "Closed" in the reset hook, and that reading the state from inside a hook does
  // not deadlock.
  std::shared_ptr<CircuitBreakerPolicy> breaker;
  std::vector<std::string> seen;
  breaker = CircuitBreaker(
      1, 1h,
      [&](const Fault&, CircuitState, Duration, Context&) { seen.push_back(CircuitStateName(breaker->State())); },
      [&](Context&) { seen.push_back(std::string("reset ") + CircuitStateName(breaker->State())); }, {}, {}, clock);
  breaker->ExecuteAndCapture([] { throw ServiceDown("down"); });
  EXPECT_EQ(breaker->State(), CircuitState::Open);
  // Closes the circuit by hand long before the one-hour break would end. The clock never moves in
  // this test, so nothing else could have closed it.
  breaker->Reset();
  EXPECT_EQ(breaker->State(), CircuitState::Closed);
  breaker->Reset();  // already closed: no second hook call
  EXPECT_EQ(seen, (std::vector<std::string>{"Open", "reset Closed"}));
  EXPECT_TRUE(breaker->ExecuteAndCapture([] {}).IsSuccess());
}

// Marks the edge of the accepted settings. A threshold of 0, a negative break, a negative retry
// count and a null policy in a wrap throw at creation, while a break of 0 s and a retry count of 0
// are legal and used by other tests here.
TEST(ResilienceBreaker, RejectsInvalidSettings) {
  EXPECT_THROW(CircuitBreaker(0, 5s), std::invalid_argument);
  EXPECT_THROW(CircuitBreaker(3, -1s), std::invalid_argument);
  EXPECT_THROW(WaitAndRetry(-1, 1s), std::invalid_argument);
  EXPECT_THROW(Wrap(WaitAndRetry(1, 1s), nullptr), std::invalid_argument);
}

// Transitions made from many threads at once must still form one valid path through the machine.
TEST(ResilienceBreaker, ConcurrentExecutionsKeepTransitionsConsistent) {
  // The clock is never advanced. The break duration of 0 s below makes an open circuit due for
  // half-open at once, so threads keep hitting the transitions instead of being refused for long.
  auto clock = std::make_shared<ManualPolicyClock>();
  std::vector<std::pair<std::string, CircuitState>> events;  // written under the breaker's lock
  // The vector has no lock of its own and relies on the breaker calling its hooks one at a time.
  // Only the break entries carry a state reported by the breaker; the states stored with the other
  // two are constants that the replay does not look at.
  auto breaker = CircuitBreaker(
      2, 0s, [&](const Fault&, CircuitState previous, Duration, Context&) { events.emplace_back("break", previous); },
      [&](Context&) { events.emplace_back("reset", CircuitState::Closed); },
      [&] { events.emplace_back("half-open", CircuitState::Open); }, {}, clock);

  constexpr int kThreads = 8;
  constexpr int kRuns = 300;
  std::atomic<int> successes{0};
  std::atomic<int> refusals{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRuns; ++i) {
        auto result = breaker->ExecuteAndCapture([&] {
          // Since 7 leaves remainder 1 when divided by 3, this fails unless i + t is a multiple of
          // 3. Each thread thus wants a success on every third run, at offsets that differ between
          // neighbouring threads, so successes and failures mix. For t = 0, run 0 succeeds and
          // runs 1 and 2 throw.
          if ((i * 7 + t) % 3 != 0) throw ServiceDown("down");
        });
        if (result.IsSuccess()) ++successes;
        if (result.IsFailure() && result.FinalFault()->IsBrokenCircuit()) ++refusals;
        (void)breaker->State();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // Replays the recorded events on a small model: closed or half-open may break, open may turn
  // half-open, and only half-open may reset. A duplicate or reordered event fails at its index.
  // The threads have been joined, so the list can be read without a lock.
  CircuitState state = CircuitState::Closed;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& [name, previous] = events[i];
    SCOPED_TRACE("event " + std::to_string(i) + " " + name);
    if (name == "break") {
      ASSERT_EQ(previous, state);
      ASSERT_NE(state, CircuitState::Open);
      state = CircuitState::Open;
    } else if (name == "half-open") {
      ASSERT_EQ(state, CircuitState::Open);
      state = CircuitState::HalfOpen;
    } else {
      ASSERT_EQ(state, CircuitState::HalfOpen);
      state = CircuitState::Closed;
    }
  }
  EXPECT_GT(successes.load(), 0);
  EXPECT_FALSE(events.empty());
}

// ---------------------------------------------------------------------------------------------
// Retry counts and waits

struct RetryCase {
  const char* name;
  // No value means retry without limit. The number counts retries only, so 2 allows three attempts
  // in all.
  std::optional<int> retryCount;
  int failuresBeforeSuccess;  // -1: never succeeds
  std::vector<double> waits;  // wait before retry n is waits[min(n, size) - 1]
  std::vector<double> attemptTimes;
  std::vector<std::string> retries;  // "n wait: message"
  OutcomeType outcome;
};

class ResilienceRetryTable : public testing::TestWithParam<RetryCase> {};

// Checks attempt times, announced retries and the final outcome together. Because sleeping moves
// the auto-advancing clock, the time of an attempt is the sum of the waits before it, and the test
// needs no second thread.
TEST_P(ResilienceRetryTable, RetriesAndWaitsAsConfigured) {
  const RetryCase& c = GetParam();
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  std::vector<std::string> retries;
  // Retry numbers start at 1, so the provider subtracts 1 to index the waits and repeats the last
  // one when they run out: with {1, 2, 4}, retry 3 waits 4 s and so would retry 5. The list must
  // not be empty. The hook receives the wait that is really used, which is why a provided -1 shows
  // up as 0.
  auto retry = RetryPolicy::Create(
      {.retryCount = c.retryCount,
       .sleepDuration = [&](int n, const Fault&,
                            Context&) { return FromSecs(c.waits[std::min<size_t>(n, c.waits.size()) - 1]); },
       .onRetry = [&](const Fault& fault, Duration wait, int n,
                      Context&) { retries.push_back(std::to_string(n) + " " + Secs(wait) + ": " + fault.Message()); },
       .handles = {},
       .clock = clock});

  std::vector<double> attemptTimes;
  auto result = retry->ExecuteAndCapture([&] {
    attemptTimes.push_back(std::chrono::duration<double>(clock->Elapsed()).count());
    const int attempt = static_cast<int>(attemptTimes.size());
    // Each message carries its attempt number, so the checks can tell which failure reached a hook
    // and which one ended up in the result. With -1 the action never succeeds, so such a case
    // needs a retry limit to end.
    if (c.failuresBeforeSuccess < 0 || attempt <= c.failuresBeforeSuccess)
      throw ServiceDown("down " + std::to_string(attempt));
    return attempt;
  });

  EXPECT_EQ(attemptTimes, c.attemptTimes);
  EXPECT_EQ(retries, c.retries);
  EXPECT_EQ(result.Outcome(), c.outcome);
  if (result.IsSuccess()) {
    EXPECT_EQ(result.Value(), static_cast<int>(c.attemptTimes.size()));
  }
  if (result.IsFailure()) {
    EXPECT_TRUE(result.HandledByPolicy());
    EXPECT_EQ(result.FinalFault()->Message(), "down " + std::to_string(c.attemptTimes.size()));
  }
  for (Duration slept : clock->SleepLog()) EXPECT_GT(slept, Duration::zero()) << "a zero wait must not sleep";
}

// A retry is announced only if it will happen. With a limit of 2 the attempts run at 0, 3 and 6 s,
// yet only "down 1" and "down 2" are announced; "down 3" appears as the final fault. Waits of 1, 2
// and 4 s put the attempts at 0, 1, 3 and 7 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResilienceRetryTable,
    testing::Values(
        RetryCase{"FirstAttemptSucceeds", std::nullopt, 0, {3}, {0}, {}, OutcomeType::Successful},
        RetryCase{"ForeverUntilSuccess",
                  std::nullopt,
                  4,
                  {3},
                  {0, 3, 6, 9, 12},
                  {"1 3: down 1", "2 3: down 2", "3 3: down 3", "4 3: down 4"},
                  OutcomeType::Successful},
        RetryCase{"LimitedRetriesGiveUp", 2, -1, {3}, {0, 3, 6}, {"1 3: down 1", "2 3: down 2"}, OutcomeType::Failure},
        RetryCase{"NoRetries", 0, -1, {3}, {0}, {}, OutcomeType::Failure},
        RetryCase{
            "LastRetryThatSucceeds", 2, 2, {3}, {0, 3, 6}, {"1 3: down 1", "2 3: down 2"}, OutcomeType::Successful},
        RetryCase{"WaitsFromTheProvider",
                  std::nullopt,
                  3,
                  {1, 2, 4},
                  {0, 1, 3, 7},
                  {"1 1: down 1", "2 2: down 2", "3 4: down 3"},
                  OutcomeType::Successful},
        RetryCase{"NegativeWaitCountsAsZero",
                  std::nullopt,
                  2,
                  {-1},
                  {0, 0, 0},
                  {"1 0: down 1", "2 0: down 2"},
                  OutcomeType::Successful}),
    [](const testing::TestParamInfo<RetryCase>& p) { return std::string(p.param.name); });

// The retry has no limit, so the only thing that can end it after one attempt is that the
// predicate rejects logic_error. The exception is still captured, marked as not handled, and no
// time passes on the clock.
TEST(ResilienceRetry, ExceptionsItDoesNotHandlePassStraightThrough) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  int retries = 0;
  auto retry = WaitAndRetryForever(
      3s, [&](const Fault&, Duration, int, Context&) { ++retries; }, Handle<ServiceDown>(), clock);
  int attempts = 0;
  auto result = retry->ExecuteAndCapture([&] {
    ++attempts;
    throw std::logic_error("bug");
  });
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(retries, 0);
  ASSERT_TRUE(result.IsFailure());
  EXPECT_FALSE(result.HandledByPolicy());
  EXPECT_TRUE(result.FinalFault()->Is<std::logic_error>());
  EXPECT_EQ(clock->Elapsed(), Duration::zero());
}

// ---------------------------------------------------------------------------------------------
// Wraps

TEST(ResilienceWrap, RetryOutsideBreakerInsideRetriesEveryAttemptThroughTheBreaker) {
  // Five retries make six attempts, at 0 to 5 s. The failures at 0 and 1 s open the breaker until
  // 11 s, so the other four attempts are refused without calling the action. Five retries are
  // announced: two after real calls, three after refusals. The sixth attempt's refusal has no
  // retry left and becomes the final fault.
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  std::vector<std::string> retries;
  auto breaker = CircuitBreaker(2, 10s, {}, {}, {}, {}, clock);
  auto retry = WaitAndRetry(
      5, 1s,
      [&](const Fault& fault, Duration, int, Context&) {
        retries.push_back(fault.IsBrokenCircuit() ? "refused" : "call");
      },
      {}, clock);
  auto policy = Wrap(retry, breaker);

  int calls = 0;
  auto result = policy->ExecuteAndCapture([&] {
    ++calls;
    throw ServiceDown("down");
  });
  EXPECT_EQ(calls, 2);  // the breaker opened at the second failure and refused the rest
  EXPECT_EQ(retries, (std::vector<std::string>{"call", "call", "refused", "refused", "refused"}));
  ASSERT_TRUE(result.IsFailure());
  EXPECT_TRUE(result.FinalFault()->IsBrokenCircuit());
  EXPECT_EQ(breaker->State(), CircuitState::Open);
}

// The breaker sees only the end of each inner sequence. Three calls per execution count as one
// failure, so the circuit stays closed after the first execution and opens after the second, at 4
// s. The third is refused before the inner retry starts, which leaves the call count at 6.
TEST(ResilienceWrap, BreakerOutsideRetryInsideCountsAWholeRetrySequenceAsOneFailure) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  auto breaker = CircuitBreaker(2, 10s, {}, {}, {}, {}, clock);
  auto policy = Wrap(breaker, WaitAndRetry(2, 1s, {}, {}, clock));

  int calls = 0;
  auto failing = [&] {
    ++calls;
    throw ServiceDown("down");
  };
  EXPECT_TRUE(policy->ExecuteAndCapture(failing).IsFailure());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(breaker->State(), CircuitState::Closed);
  EXPECT_TRUE(policy->ExecuteAndCapture(failing).IsFailure());
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(breaker->State(), CircuitState::Open);
  auto refused = policy->ExecuteAndCapture(failing);
  EXPECT_EQ(calls, 6);
  EXPECT_TRUE(refused.FinalFault()->IsBrokenCircuit());
}

// The middle policy starts afresh for each outer attempt, so it announces 2 retries twice, 4 in
// total. The threshold of 100 keeps the innermost breaker closed, and its failure count then
// confirms that all 6 calls passed through it.
TEST(ResilienceWrap, ThreePoliciesNestOutermostFirst) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  int outerRetries = 0;
  int middleRetries = 0;
  auto outer = WaitAndRetry(
      1, 1s, [&](const Fault&, Duration, int, Context&) { ++outerRetries; }, {}, clock);
  auto middle = WaitAndRetry(
      2, 1s, [&](const Fault&, Duration, int, Context&) { ++middleRetries; }, {}, clock);
  auto breaker = CircuitBreaker(100, 1s, {}, {}, {}, {}, clock);
  auto policy = Wrap(outer, middle, breaker);

  int calls = 0;
  EXPECT_TRUE(policy
                  ->ExecuteAndCapture([&] {
                    ++calls;
                    throw ServiceDown("down");
                  })
                  .IsFailure());
  EXPECT_EQ(calls, 6);  // (1 + 1 outer) x (1 + 2 middle)
  EXPECT_EQ(outerRetries, 1);
  EXPECT_EQ(middleRetries, 4);
  EXPECT_EQ(breaker->ConsecutiveFailures(), 6);
}

// ---------------------------------------------------------------------------------------------
// Cancellation

TEST(ResilienceCancellation, CancellingDuringAWaitEndsTheExecutionWithoutAnotherAttempt) {
  // In its default mode this clock blocks a sleeper until the test advances it. The worker
  // therefore stays in the 3 s wait, and only the cancellation can end the execution.
  auto clock = std::make_shared<ManualPolicyClock>();
  std::atomic<int> retries{0};
  auto retry = WaitAndRetryForever(
      3s, [&](const Fault&, Duration, int, Context&) { ++retries; }, {}, clock);
  CancellationSource source;
  std::atomic<int> calls{0};
  ThreadExecutor executor;
  auto task = retry->ExecuteAndCaptureAsync(
      executor,
      [&] {
        ++calls;
        throw ServiceDown("down");
      },
      std::make_shared<Context>(), source.Token());

  // Cancelling before the worker sleeps would test a different path, possibly without any attempt
  // or announced retry. Once it is asleep, exactly one call and one announcement have happened,
  // and both counts can be checked exactly.
  ASSERT_TRUE(clock->WaitForSleepers(1));
  source.Cancel();
  ASSERT_TRUE(task.WaitFor(10s));
  EXPECT_TRUE(task.Result().IsCancelled());
  EXPECT_TRUE(task.Result().FinalFault()->IsCancellation());
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(retries.load(), 1);
  EXPECT_EQ(clock->Elapsed(), Duration::zero());
  EXPECT_EQ(clock->Sleepers(), 0u);
}

TEST(ResilienceCancellation, CancellingStopsALongRealWaitPromptly) {
  // A promise can be set only once, and a second set_value would throw. That fits, because the
  // cancelled wait must not be followed by another announced retry.
  std::promise<void> waiting;
  auto retry = WaitAndRetryForever(1h, [&](const Fault&, Duration, int, Context&) { waiting.set_value(); });
  CancellationSource source;
  ThreadExecutor executor;
  auto task = retry->ExecuteAndCaptureAsync(
      executor, [] { throw ServiceDown("down"); }, nullptr, source.Token());
  // The hook runs before the wait, so the cancellation may arrive just before or during the real
  // sleep; both must end the task. The 30 s limit below leaves room for a slow machine and is
  // still far under an hour.
  waiting.get_future().wait();  // the retry announced its wait and is about to sleep for an hour
  source.Cancel();
  ASSERT_TRUE(task.WaitFor(30s));
  EXPECT_TRUE(task.Result().IsCancelled());
}

// Both kinds of policy must look at the token before the first attempt. The counter is shared by
// the two halves, so it has to remain 0 to the end.
TEST(ResilienceCancellation, AlreadyCancelledTokenRunsNoAttempt) {
  CancellationSource source;
  source.Cancel();
  int calls = 0;
  auto result = WaitAndRetryForever(3s)->ExecuteAndCapture([&] { ++calls; }, source.Token());
  EXPECT_TRUE(result.IsCancelled());
  EXPECT_EQ(calls, 0);
  auto breakerResult = CircuitBreaker(1, 1s)->ExecuteAndCapture([&] { ++calls; }, source.Token());
  EXPECT_TRUE(breakerResult.IsCancelled());
  EXPECT_EQ(calls, 0);
}

TEST(ResilienceCancellation, CancelledWhileAnAttemptRunsAnnouncesNoRetry) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  int retries = 0;
  // With a threshold of 1 a single counted failure would open the circuit. A closed breaker with a
  // count of 0 thus proves that a cancellation thrown by the action is not counted.
  auto breaker = CircuitBreaker(1, 5s, {}, {}, {}, {}, clock);
  auto policy = Wrap(WaitAndRetryForever(
                         3s, [&](const Fault&, Duration, int, Context&) { ++retries; }, {}, clock),
                     breaker);
  CancellationSource source;
  auto result = policy->ExecuteAndCapture(
      [&](const CancellationToken& token) {
        source.Cancel();
        token.ThrowIfCancellationRequested();  // an action that honours its token
      },
      source.Token());
  EXPECT_TRUE(result.IsCancelled());
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(breaker->State(), CircuitState::Closed) << "a cancellation is not a failure of the service";
  EXPECT_EQ(breaker->ConsecutiveFailures(), 0);
}

// Quit while a failing call is under way: the failure counts against the service, but no retry is announced.
TEST(ResilienceCancellation, CancelledWhileAFailingAttemptRunsAnnouncesNoRetry) {
  // Unlike the test above, the action throws an ordinary failure after the token was cancelled.
  // The breaker counts it, but the outer retry sees the cancelled token before it calls its hook
  // or sleeps, and the result is reported as cancelled although the last exception was
  // ServiceDown.
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  int retries = 0;
  auto breaker = CircuitBreaker(3, 5s, {}, {}, {}, {}, clock);
  auto policy = Wrap(WaitAndRetryForever(
                         3s, [&](const Fault&, Duration, int, Context&) { ++retries; }, {}, clock),
                     breaker);
  CancellationSource source;
  int calls = 0;
  auto result = policy->ExecuteAndCapture(
      [&] {
        ++calls;
        source.Cancel();
        throw ServiceDown("down");
      },
      source.Token());
  EXPECT_TRUE(result.IsCancelled());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(clock->SleepLog().size(), 0u);
  EXPECT_EQ(breaker->ConsecutiveFailures(), 1);
}

// The post-init pattern: the context carries the cancellation source, a hook may reach it.
TEST(ResilienceCancellation, SourceCarriedInTheContextCancelsFromAHook) {
  // Cancelling the source obtained from the context must cancel the token taken from the local
  // source. The first failure waits 3 s. The second, at 3 s, is announced, its hook cancels, and
  // the following wait ends without moving even an auto-advancing clock, so the time stays at 3 s
  // with two calls.
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  CancellationSource source;
  Context context("RetryContext");
  context.Set("CancellationTokenSource", source);
  std::vector<std::string> seen;
  auto retry = WaitAndRetryForever(
      3s,
      [&](const Fault&, Duration, int n, Context& ctx) {
        seen.push_back(ctx.Name() + " " + std::to_string(n));
        if (n == 2) ctx.Get<CancellationSource>("CancellationTokenSource")->Cancel();
      },
      {}, clock);
  int calls = 0;
  auto result = retry->ExecuteAndCapture(
      [&] {
        ++calls;
        throw ServiceDown("down");
      },
      context, source.Token());
  EXPECT_TRUE(result.IsCancelled());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"RetryContext 1", "RetryContext 2"}));
  EXPECT_EQ(clock->Elapsed(), 3s);
}

// ---------------------------------------------------------------------------------------------
// Execute and capture

struct CaptureCase {
  const char* name;
  std::function<int()> action;
  OutcomeType outcome;
  std::string message;
  // Whether the policy's predicate accepted the exception. It and the message are compared only
  // for cases that do not succeed.
  bool handled;
};

class ResilienceCaptureTable : public testing::TestWithParam<CaptureCase> {};

TEST_P(ResilienceCaptureTable, NeverThrowsAndReportsTheOutcome) {
  const CaptureCase& c = GetParam();
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  auto policy = WaitAndRetry(1, 1s, {}, Handle<std::runtime_error>(), clock);
  // Empty until assigned inside the no-throw check, so that the result outlives that statement. If
  // capturing did throw, the assertion after it stops the test before an empty value is read.
  std::optional<PolicyResult<int>> result;
  EXPECT_NO_THROW(result.emplace(policy->ExecuteAndCapture(c.action)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Outcome(), c.outcome);
  if (c.outcome == OutcomeType::Successful) {
    EXPECT_EQ(result->Value(), 42);
    EXPECT_FALSE(result->FinalFault().has_value());
  } else {
    ASSERT_TRUE(result->FinalFault().has_value());
    EXPECT_EQ(result->FinalFault()->Message(), c.message);
    EXPECT_EQ(result->HandledByPolicy(), c.handled);
    // A failed result has no value to give, so asking for one throws logic_error. Callers must
    // look at the outcome first.
    EXPECT_THROW((void)result->Value(), std::logic_error);
  }
}

// The policy handles runtime_error, which covers ServiceDown by inheritance but not logic_error. A
// thrown int has no message of its own and is reported with a fixed text. The last case shows that
// a cancellation exception counts as cancellation only if the execution's own token was cancelled;
// otherwise it is an ordinary failure.
INSTANTIATE_TEST_SUITE_P(Cases, ResilienceCaptureTable,
                         testing::Values(CaptureCase{"Value", [] { return 42; }, OutcomeType::Successful, "", false},
                                         CaptureCase{"HandledException", []() -> int { throw ServiceDown("boom"); },
                                                     OutcomeType::Failure, "boom", true},
                                         CaptureCase{"UnhandledException",
                                                     []() -> int { throw std::logic_error("bug"); },
                                                     OutcomeType::Failure, "bug", false},
                                         CaptureCase{"NonStandardException", []() -> int { throw 17; },
                                                     OutcomeType::Failure, "Unknown exception", false},
                                         CaptureCase{"CancellationWithoutCancelledToken",
                                                     []() -> int { throw OperationCanceledException(); },
                                                     OutcomeType::Failure, "The operation was canceled.", true}),
                         [](const testing::TestParamInfo<CaptureCase>& p) { return std::string(p.param.name); });

// The only retry is used up after the RpcError, so the ServiceDown of the second attempt never
// reaches the hook and only one line is recorded. The final fault belongs to the last attempt and
// keeps nothing of the first one's type.
TEST(ResilienceCapture, HookReadsTheFieldsOfItsOwnExceptionType) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  std::vector<std::string> lines;
  auto retry = WaitAndRetry(
      1, 3s,
      [&](const Fault& fault, Duration, int n, Context&) {
        // Visit returns whether the type matched, which lets the hook fall back to the plain
        // message for other exceptions. Fields such as the code are reachable only inside the
        // callback.
        const bool rpc = fault.Visit<RpcError>([&](const RpcError& e) {
          lines.push_back(e.code + " - " + e.detail + " - " + fault.Message() + " - Retrying " + std::to_string(n));
        });
        if (!rpc) lines.push_back(fault.Message());
      },
      {}, clock);
  int calls = 0;
  auto result = retry->ExecuteAndCapture([&] {
    if (++calls == 1) throw RpcError("Unavailable", "no route");
    throw ServiceDown("plain");
  });
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Unavailable - no route - Status(StatusCode=\"Unavailable\", Detail=\"no route\") - Retrying 1"}));
  ASSERT_TRUE(result.IsFailure());
  EXPECT_TRUE(result.FinalFault()->Is<ServiceDown>());
  EXPECT_FALSE(result.FinalFault()->Is<RpcError>());
}

TEST(ResilienceCapture, ThrowingHookIsCapturedAndExecuteRethrowsTheOriginal) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  // An exception from a hook ends even an endless retry and takes the place of the action's own
  // failure: the captured message is "hook", not "down".
  auto retry = WaitAndRetryForever(
      1s, [](const Fault&, Duration, int, Context&) { throw std::runtime_error("hook"); }, {}, clock);
  auto captured = retry->ExecuteAndCapture([] { throw ServiceDown("down"); });
  ASSERT_TRUE(captured.IsFailure());
  EXPECT_EQ(captured.FinalFault()->Message(), "hook");

  // Execute, in contrast to the capturing call, throws once the retries are used up. The exception
  // arrives with its own type, so callers can catch ServiceDown directly.
  auto plain = WaitAndRetry(1, 1s, {}, {}, clock);
  Context context;
  EXPECT_THROW(plain->Execute([]() -> int { throw ServiceDown("down"); }, context), ServiceDown);
  EXPECT_EQ(plain->Execute([] { return std::string("ok"); }, context), "ok");
}

// Because the completion runs before the task counts as done, its two values can be checked as
// soon as WaitFor returns. The thread numbers show that it ran on the worker and not on the
// waiting thread.
TEST(ResilienceCapture, AsyncCompletionRunsOnTheWorkerBeforeTheTaskIsDone) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::AutoAdvance);
  auto policy = Wrap(WaitAndRetryForever(3s, {}, {}, clock), CircuitBreaker(3, 5s, {}, {}, {}, {}, clock));
  const int testThread = CurrentThreadNumber();
  std::atomic<int> completionThread{0};
  std::atomic<int> completionValue{0};
  int calls = 0;
  ThreadExecutor executor;
  auto task = policy->ExecuteAndCaptureAsync(
      executor,
      [&] {
        if (++calls < 2) throw ServiceDown("down");
        return 5;
      },
      nullptr, {},
      [&](const PolicyResult<int>& result) {
        completionThread = CurrentThreadNumber();
        completionValue = result.IsSuccess() ? result.Value() : -1;
      });
  ASSERT_TRUE(task.WaitFor(10s));
  EXPECT_TRUE(task.Result().IsSuccess());
  EXPECT_EQ(task.Result().Value(), 5);
  EXPECT_EQ(completionValue.load(), 5);
  EXPECT_NE(completionThread.load(), testThread);
  // The task is marked done by the worker itself, so its thread may still be finishing at that
  // moment. Joining first makes the running count of 0 certain.
  executor.JoinAll();
  EXPECT_EQ(executor.Running(), 0u);
}

// An inline executor runs the whole execution inside the starting call, so the task is done
// without any waiting. A null context is accepted here.
TEST(ResilienceCapture, AsyncOnAnInlineExecutorIsDoneOnReturn) {
  InlineExecutor executor;
  auto retry = WaitAndRetry(0, 0s);
  auto task = retry->ExecuteAndCaptureAsync(
      executor, [] { return 1; }, nullptr);
  ASSERT_TRUE(task.IsDone());
  EXPECT_EQ(task.Result().Value(), 1);
  // A default-constructed task belongs to no execution, so asking about it throws instead of
  // reporting it as done or pending.
  EXPECT_THROW((void)PolicyTask<int>().IsDone(), std::logic_error);
}

// ---------------------------------------------------------------------------------------------
// The post-init / transport timeline: retry forever 3 s apart around a breaker that opens after
// 3 consecutive failures for 5 s, against a service that refuses every call until `upAt`.

struct TimelineCase {
  const char* name;
  // Must be a multiple of 3, since the test advances upAt / 3 times by 3 s. With 13 it would stop
  // at 12, the call there would fail, and the task would then sleep until the wait for it timed
  // out.
  int upAt;
  std::vector<std::string> events;
};

class ResilienceTimeline : public testing::TestWithParam<TimelineCase> {};

TEST_P(ResilienceTimeline, RetriesThroughTheBreakerOnTheFakeClock) {
  const TimelineCase& c = GetParam();
  auto clock = std::make_shared<ManualPolicyClock>();
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<int> hookThreads;
  auto at = [&] { return "@" + Secs(clock->Elapsed()) + " "; };
  // Hooks and the action run on the worker while the test thread reads the lists at the end, hence
  // the lock. The time stamps are exact because the test moves the clock only while the worker
  // sleeps.
  auto record = [&](const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(at() + event);
    hookThreads.push_back(CurrentThreadNumber());
  };

  auto breaker = CircuitBreaker(
      3, 5s,
      [&](const Fault& fault, CircuitState previous, Duration duration, Context&) {
        record("break from " + std::string(CircuitStateName(previous)) + " for " + Secs(duration) +
               "s: " + fault.Message());
      },
      [&](Context&) { record("RPC: Closing the circuit"); },
      [&] { record("RPC: Half-open: Next call decides if we continue"); }, {}, clock);
  auto retry = WaitAndRetryForever(
      3s,
      [&](const Fault& fault, Duration wait, int n, Context&) {
        std::string line;
        // A refusal by the breaker is not an RpcError, so the visit returns false and the line
        // carries the refusal's own message without a retry number.
        if (!fault.Visit<RpcError>([&](const RpcError& e) {
              line = "RPC: Exception: " + e.code + " - " + e.detail + " - Retrying " + std::to_string(n);
            }))
          line = "RPC: Exception: " + fault.Message();
        record(line + " (wait " + Secs(wait) + "s)");
      },
      {}, clock);
  auto policy = Wrap(retry, breaker);

  CancellationSource cancellation;
  auto context = std::make_shared<Context>("RetryContext");
  context->Set("CancellationTokenSource", cancellation);
  ThreadExecutor executor;
  auto task = policy->ExecuteAndCaptureAsync(
      executor,
      [&] {
        // Recorded before the outcome is decided, so each call that gets through leaves a line. A
        // try that shows only an exception line, as at 9 s, was refused by the breaker.
        record("call");
        if (clock->Elapsed() < std::chrono::seconds(c.upAt)) throw RpcError("Unavailable", "connect failed");
        return std::string("reply");
      },
      context, cancellation.Token());

  const int waits = c.upAt / 3;
  for (int i = 0; i < waits; ++i) {
    // Holding back until the worker sleeps ensures that all events of the current time are
    // recorded before it changes. Advance removes a woken sleeper before it returns, so the next
    // round cannot mistake the previous sleep for a new one.
    ASSERT_TRUE(clock->WaitForSleepers(1)) << "retry " << i + 1 << " never waited";
    clock->Advance(3s);
  }
  ASSERT_TRUE(task.WaitFor(10s));
  ASSERT_TRUE(task.Result().IsSuccess());
  EXPECT_EQ(task.Result().Value(), "reply");
  EXPECT_EQ(clock->Elapsed(), std::chrono::seconds(c.upAt));
  EXPECT_EQ(clock->SleepLog(), std::vector<Duration>(waits, 3s));
  EXPECT_EQ(breaker->State(), CircuitState::Closed);

  std::lock_guard lock(mutex);
  EXPECT_EQ(events, c.events);
  for (int thread : hookThreads) EXPECT_NE(thread, CurrentThreadNumber()) << "hooks run on the worker";
}

// Failures at 0, 3 and 6 s open the circuit until 11 s, so the try at 9 is refused and the one at
// 12 is the trial. If that fails, the break lasts until 17 s, 15 is refused and 18 is the next
// trial. Refusals use up retry numbers, so the failure at 12 announces number 5. The breaker is
// the inner policy, so its break line comes before the retry line of the same failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResilienceTimeline,
    testing::Values(
        TimelineCase{
            "TrialAtTwelveSucceeds",
            12,
            {"@0 call", "@0 RPC: Exception: Unavailable - connect failed - Retrying 1 (wait 3s)", "@3 call",
             "@3 RPC: Exception: Unavailable - connect failed - Retrying 2 (wait 3s)", "@6 call",
             "@6 break from Closed for 5s: Status(StatusCode=\"Unavailable\", Detail=\"connect failed\")",
             "@6 RPC: Exception: Unavailable - connect failed - Retrying 3 (wait 3s)",
             "@9 RPC: Exception: The circuit is open and is not allowing calls. (wait 3s)",
             "@12 RPC: Half-open: Next call decides if we continue", "@12 call", "@12 RPC: Closing the circuit"}},
        TimelineCase{
            "TrialAtTwelveFailsAndTheNextOneAtEighteenSucceeds",
            18,
            {"@0 call", "@0 RPC: Exception: Unavailable - connect failed - Retrying 1 (wait 3s)", "@3 call",
             "@3 RPC: Exception: Unavailable - connect failed - Retrying 2 (wait 3s)", "@6 call",
             "@6 break from Closed for 5s: Status(StatusCode=\"Unavailable\", Detail=\"connect failed\")",
             "@6 RPC: Exception: Unavailable - connect failed - Retrying 3 (wait 3s)",
             "@9 RPC: Exception: The circuit is open and is not allowing calls. (wait 3s)",
             "@12 RPC: Half-open: Next call decides if we continue", "@12 call",
             "@12 break from HalfOpen for 5s: Status(StatusCode=\"Unavailable\", Detail=\"connect failed\")",
             "@12 RPC: Exception: Unavailable - connect failed - Retrying 5 (wait 3s)",
             "@15 RPC: Exception: The circuit is open and is not allowing calls. (wait 3s)",
             "@18 RPC: Half-open: Next call decides if we continue", "@18 call", "@18 RPC: Closing the circuit"}}),
    [](const testing::TestParamInfo<TimelineCase>& p) { return std::string(p.param.name); });

// One breaker shared by two executions (single and batch calls of the transport): their failures
// count together, and a failure that lands after the circuit opened does not break it twice.
TEST(ResilienceSharedBreaker, CountsFailuresOfConcurrentExecutionsTogether) {
  // Two workers share one policy object and therefore one failure count, while each has its own
  // retry loop and its own token.
  auto clock = std::make_shared<ManualPolicyClock>();
  std::atomic<int> breaks{0};
  auto breaker = CircuitBreaker(
      3, 5s, [&](const Fault&, CircuitState, Duration, Context&) { ++breaks; }, {}, {}, {}, clock);
  std::atomic<int> calls{0};
  std::atomic<int> refusals{0};
  auto retry = WaitAndRetryForever(
      3s, [&](const Fault& fault, Duration, int, Context&) { refusals += fault.IsBrokenCircuit() ? 1 : 0; }, {}, clock);
  auto policy = Wrap(retry, breaker);
  auto action = [&] {
    ++calls;
    throw ServiceDown("down");
  };
  CancellationSource single;
  CancellationSource batch;
  ThreadExecutor executor;
  auto first = policy->ExecuteAndCaptureAsync(executor, action, nullptr, single.Token());
  auto second = policy->ExecuteAndCaptureAsync(executor, action, nullptr, batch.Token());

  // Both first calls have failed by the time both workers sleep, so the count is 2, one short of
  // the threshold, and the circuit is still closed.
  ASSERT_TRUE(clock->WaitForSleepers(2));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(breaker->State(), CircuitState::Closed);
  clock->Advance(3s);
  ASSERT_TRUE(clock->WaitForSleepers(2));
  EXPECT_EQ(breaker->State(), CircuitState::Open);
  EXPECT_EQ(breaks.load(), 1);
  // Which worker comes first at 3 s is open. The first failure opens the circuit; the other worker
  // is either refused, giving 3 calls and 1 refusal, or was already inside its call, giving 4
  // calls and none. The sum is 4 either way, and a late failure must not cause a second break.
  EXPECT_EQ(calls.load() + refusals.load(), 4);
  EXPECT_GE(calls.load(), 3);

  // Both loops retry forever and the clock no longer moves, so each needs its own cancellation to
  // finish.
  single.Cancel();
  batch.Cancel();
  ASSERT_TRUE(first.WaitFor(10s));
  ASSERT_TRUE(second.WaitFor(10s));
  EXPECT_TRUE(first.Result().IsCancelled());
  EXPECT_TRUE(second.Result().IsCancelled());
}

// ---------------------------------------------------------------------------------------------
// Clocks and context

TEST(ResilienceClock, ManualSleeperWakesOnlyAtItsDeadline) {
  // The sleeper stays registered at 4 s and is released at exactly 5 s. It is gone from the count
  // as soon as Advance returns, before the thread has been joined; tests that advance in rounds
  // depend on this. SleepFor returns true when the wait ran its full length.
  ManualPolicyClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] { woke = clock.SleepFor(5s, {}); });
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.Advance(4s);
  EXPECT_EQ(clock.Sleepers(), 1u);
  clock.Advance(1s);
  EXPECT_EQ(clock.Sleepers(), 0u);
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

// Only a lower bound is checked, as a real sleep may last longer than asked. A wait on a cancelled
// token returns false at once, even for an hour.
TEST(ResilienceClock, SystemClockWaitsAndStopsOnCancellation) {
  SystemPolicyClock clock;
  const TimePoint before = clock.Now();
  EXPECT_TRUE(clock.SleepFor(2ms, {}));
  EXPECT_GE(clock.Now() - before, 2ms);
  CancellationSource source;
  source.Cancel();
  EXPECT_FALSE(clock.SleepFor(1h, source.Token()));
  // An ordinary addition would overflow here: one second below the maximum plus an hour. The
  // result stays at the maximum instead, so a huge wait cannot wrap round to a deadline in the
  // past.
  EXPECT_EQ(SaturatingAdd(TimePoint::max() - 1s, 1h), TimePoint::max());
}

// An entry is found only under the type it was stored with. Asking for the int as a string gives
// an empty result, just like a missing key, and neither converts nor throws.
TEST(ResilienceContext, HoldsTypedEntries) {
  Context context("RetryContext");
  EXPECT_EQ(context.Name(), "RetryContext");
  context.Set("count", 3);
  EXPECT_EQ(context.Get<int>("count"), 3);
  EXPECT_FALSE(context.Get<std::string>("count").has_value());
  EXPECT_FALSE(context.Get<int>("missing").has_value());
  EXPECT_TRUE(context.Remove("count"));
  EXPECT_FALSE(context.Contains("count"));
}

}  // namespace

// ---- on the engine's task executor ----------------------------------------------------------------

namespace {

// A simulated run: retry waits and breaker breaks count the runtime clock and never hold frames back.
TEST(ResilienceOnTasks, RetryWaitsAndBreaksCountSimulatedSecondsWithoutStallingFrames) {
  auto fake = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{fake}};
  auto& tasks = runtime.Service<Engine::TaskExecutor>();
  tasks.SetSimulated(true);
  // The policy clock and the executor use the same task executor, so attempts, retry waits and
  // breaks all follow one simulated time.
  auto clock = std::make_shared<TaskPolicyClock>(tasks);
  TaskExecutorAdapter executor(tasks);

  std::mutex mutex;
  std::vector<double> attemptsAt;  // simulated seconds of each attempt
  auto breaker = CircuitBreaker(2, 10s, {}, {}, {}, {}, clock);
  auto retry = WaitAndRetryForever(3s, {}, {}, clock);
  auto policy = Wrap(retry, breaker);
  CancellationSource source;
  auto task = policy->ExecuteAndCaptureAsync(
      executor,
      [&] {
        // The attempt may run on another thread than the one that reads the list, so both sides
        // take the lock. The size is tested after the push: attempts 1 to 3 throw and the fourth
        // succeeds.
        std::lock_guard lock(mutex);
        attemptsAt.push_back(tasks.Now());
        if (attemptsAt.size() < 4) throw ServiceDown("down");
      },
      std::make_shared<Context>(), source.Token());

  // 30 simulated seconds in 0.1 s frames; every frame returns while the retry waits.
  for (int frame = 0; frame < 300 && !task.IsDone(); ++frame) {
    // Time moves only here, in steps of 0.1 s, and each frame then lets due work run. The limit of
    // 300 frames gives 30 s, enough for the success at 27 s, and keeps a stuck retry from looping
    // forever.
    fake->Advance(0.1);
    runtime.Frame();
  }
  ASSERT_TRUE(task.WaitFor(10s));
  EXPECT_TRUE(task.Result().IsSuccess());
  std::lock_guard lock(mutex);
  ASSERT_EQ(attemptsAt.size(), 4u);
  // Failures at 0 and 3 s open the circuit until 13 s: the tries at 6, 9 and 12 s are refused
  // without running; the trial at 15 s fails and opens it until 25 s; the trial at 27 s succeeds.
  const double expected[] = {0.0, 3.0, 15.0, 27.0};
  // Many added steps of 0.1 do not give exact multiples in floating point, so the times are
  // compared with a small tolerance.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(attemptsAt[i], expected[i], 1e-6) << i;
}

}  // namespace

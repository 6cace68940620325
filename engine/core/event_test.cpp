/*
 * Exercises the engine's event through its public calls, with handlers that append to a local list
 * or raise a counter so that order and call counts can be compared exactly. The cases cover
 * tokens, changes made while an invoke is running, throwing handlers, and the lifetime of
 * subscriptions, events and copies. Handlers capture locals by reference, so those locals have to
 * outlive each invoke that reaches them.
 */
#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::Event;
using Engine::Subscription;

namespace {

// Tokens count up from 1, so a gets 1 and b gets 2; 0 stays free to mean that nothing was added.
TEST(EventTest, HandlersRunInOrderWithArgumentsAndTokensRemoveThem) {
  Event<int, const std::string&> event;
  std::vector<std::string> calls;
  int a = event.Add([&](int n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
  int b = event.Add([&](int n, const std::string& s) { calls.push_back("b" + std::to_string(n) + s); });
  EXPECT_NE(a, b);
  EXPECT_EQ(event.Count(), 2);
  event.Invoke(1, "x");
  event.Remove(a);
  event.Remove(a);      // twice: nothing
  event.Remove(12345);  // unknown: nothing
  event.Remove(0);
  event.Invoke(2, "y");
  // The second invoke yields just b2y because a was removed between the two calls.
  EXPECT_EQ(calls, (std::vector<std::string>{"a1x", "b1x", "b2y"}));
  EXPECT_EQ(event.Count(), 1);
  EXPECT_EQ(event.Add(nullptr), 0);
  EXPECT_EQ(event.Count(), 1);
  event.Clear();
  EXPECT_EQ(event.Count(), 0);
  EXPECT_FALSE(event);
}

// One rule for changes during an invoke, whoever makes them.
TEST(EventTest, ChangesDuringInvokeFollowOneRule) {
  // One row describes what the first handler does during the first invoke, and the calls expected
  // from that invoke and from the next one.
  struct Case {
    const char* name;
    bool removeLaterHandler;  // the first handler removes the third
    bool removeSelf;          // the first handler removes itself
    bool addHandler;          // the first handler adds a new one
    bool clear;               // the first handler clears the event
    std::vector<std::string> first, second;
  };
  const Case cases[] = {
      {"remove later", true, false, false, false, {"1", "2"}, {"1", "2"}},
      {"remove self", false, true, false, false, {"1", "2", "3"}, {"2", "3"}},
      {"add", false, false, true, false, {"1", "2", "3"}, {"1", "2", "3", "new"}},
      {"clear", false, false, false, true, {"1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event<> event;
    std::vector<std::string> calls;
    int first = 0, third = 0;
    // Limits the change to the first invoke, so the second one shows the settled handler list.
    bool done = false;
    // The token is captured by reference because it is assigned after the lambda is built, yet
    // before the invoke reads it.
    first = event.Add([&] {
      calls.push_back("1");
      if (done) return;
      done = true;
      if (c.removeLaterHandler) event.Remove(third);
      if (c.removeSelf) event.Remove(first);
      if (c.addHandler) event.Add([&] { calls.push_back("new"); });
      if (c.clear) event.Clear();
    });
    event.Add([&] { calls.push_back("2"); });
    third = event.Add([&] { calls.push_back("3"); });
    event.Invoke();
    EXPECT_EQ(calls, c.first);
    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, c.second);
  }
}

// Uses the same three handlers for both calls, with the throwing one in the middle, so the third
// shows whether the invoke went on.
TEST(EventTest, InvokeLetsAnExceptionThroughAndInvokeEachGoesOn) {
  Event<int> event;
  std::vector<int> calls;
  event.Add([&](int n) { calls.push_back(n); });
  event.Add([](int) { throw std::runtime_error("bad"); });
  event.Add([&](int n) { calls.push_back(n * 10); });

  EXPECT_THROW(event.Invoke(1), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<int>{1}));

  calls.clear();
  std::vector<std::string> errors;
  event.InvokeEach(
      [&](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          errors.push_back(e.what());
        }
      },
      2);
  // With argument 2 the outer handlers record 2 and 2 * 10 = 20, although the middle one threw
  // between them.
  EXPECT_EQ(calls, (std::vector<int>{2, 20}));
  EXPECT_EQ(errors, (std::vector<std::string>{"bad"}));
}

TEST(EventTest, SubscriptionRemovesOnDestructionResetAndMoveAndOutlivesTheEvent) {
  Event<> event;
  int calls = 0;
  {
    Subscription sub = event.Subscribe([&] { ++calls; });
    EXPECT_TRUE(sub.Active());
    event.Invoke();
  }
  event.Invoke();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(event.Count(), 0);

  Subscription moved;
  {
    Subscription sub = event.Subscribe([&] { ++calls; });
    // The registration moves to the outer variable, so the end of this scope removes nothing and
    // the next invoke raises calls from 1 to 2.
    moved = std::move(sub);
    EXPECT_FALSE(sub.Active());  // NOLINT(bugprone-use-after-move): moved-from is empty
  }
  event.Invoke();
  EXPECT_EQ(calls, 2);
  moved.Reset();
  moved.Reset();
  event.Invoke();
  EXPECT_EQ(calls, 2);

  // Assigning over a live subscription releases the old handler.
  Subscription reassigned = event.Subscribe([&] { calls += 100; });
  // The new handler is added before the old one is released. A surviving old handler would make
  // calls 103 instead of 3.
  reassigned = event.Subscribe([&] { ++calls; });
  event.Invoke();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(event.Count(), 1);

  auto shortLived = std::make_unique<Event<>>();
  // The subscription holds a weak pointer to the event's state, so it does not keep that state
  // alive.
  Subscription late = shortLived->Subscribe([] {});
  shortLived.reset();
  late.Reset();  // the event is gone: nothing happens
  EXPECT_FALSE(late.Active());
  EXPECT_FALSE(event.Subscribe(nullptr).Active());
}

// Reset marks the node as removed, and the running invoke checks that mark in its snapshot before
// calling the second handler.
TEST(EventTest, SubscriptionResetDuringInvokeSkipsTheHandler) {
  Event<> event;
  std::vector<int> calls;
  Subscription second;
  event.Add([&] {
    calls.push_back(1);
    second.Reset();
  });
  second = event.Subscribe([&] { calls.push_back(2); });
  event.Invoke();
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

// Unlike Clear, destroying the event does not mark its handlers as removed, so the second one
// still runs and calls reaches 2.
TEST(EventTest, HandlerMayDestroyTheEventItRunsIn) {
  auto event = std::make_unique<Event<>>();
  int calls = 0;
  event->Add([&] {
    ++calls;
    event.reset();
  });
  event->Add([&] { ++calls; });
  event->Invoke();
  EXPECT_EQ(calls, 2);  // the invoke finishes its snapshot safely
  EXPECT_EQ(event, nullptr);
}

TEST(EventTest, CopiesAreIndependentAndSubscriptionsStayWithTheOriginal) {
  Event<> original;
  int calls = 0;
  Subscription sub = original.Subscribe([&] { ++calls; });
  Event<> copy = original;
  // The copy has its own nodes, so this removal reaches just the original's. Of the two invokes
  // below, the copy's is the one that counts.
  sub.Reset();
  original.Invoke();
  copy.Invoke();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(original.Count(), 0);
  EXPECT_EQ(copy.Count(), 1);

  Event<> moved = std::move(copy);
  moved.Invoke();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(copy.Count(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
}

}  // namespace

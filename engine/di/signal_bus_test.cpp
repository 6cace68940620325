/*
 * Checks the signal bus through its public templates: handler forms and order, undeclared and
 * doubly declared signals, subscriptions changed during a firing, throwing handlers, member
 * handlers, nested firing, parent and child buses, and the thread check. Handlers append short
 * strings to a journal, so one vector comparison shows which ran, in what order and with which
 * value. The fixture declares ScoreSignal and PingSignal before each test, while UndeclaredSignal
 * is declared nowhere. Error lines are read through a LogCapture made just before the calls under
 * test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/di/signal_bus.h"

using namespace Engine;

namespace {

struct ScoreSignal {
  int points;
};
struct PingSignal {};
struct UndeclaredSignal {};

class Listener {
 public:
  explicit Listener(std::vector<std::string>* journal, std::string name) : _journal(journal), _name(std::move(name)) {}
  // The virtual destructor makes the type polymorphic, so SignalBus::OwnerKey resolves a pointer
  // to any base to the address of the whole object.
  virtual ~Listener() = default;
  void OnScore(const ScoreSignal& s) { _journal->push_back(_name + ":" + std::to_string(s.points)); }
  void OnPing() { _journal->push_back(_name + ":ping"); }

 private:
  // Not owned: the journal must outlive every call of a handler.
  std::vector<std::string>* _journal;
  std::string _name;
};

class SignalBusTest : public ::testing::Test {
 protected:
  // The owner name is what the message about a double declaration quotes as the container.
  SignalBus bus{nullptr, "Test"};
  std::vector<std::string> journal;
  void SetUp() override {
    bus.DeclareSignal<ScoreSignal>();
    bus.DeclareSignal<PingSignal>();
  }
  // The returned lambda keeps its own copy of the name and reaches the journal through the
  // fixture. "first" with 7 points records "first:7".
  auto Recorder(const std::string& name) {
    return [this, name](const ScoreSignal& s) { journal.push_back(name + ":" + std::to_string(s.points)); };
  }
};

TEST_F(SignalBusTest, HandlersOfEveryFormRunInSubscriptionOrderBeforeFireReturns) {
  Listener member(&journal, "member");
  bus.Subscribe<ScoreSignal>(Recorder("first"));
  // Takes no argument, so Wrap picks its second branch and drops the signal.
  bus.Subscribe<ScoreSignal>([this] { journal.push_back("no-record"); });
  bus.Subscribe<ScoreSignal>(&member, &Listener::OnScore);
  bus.Subscribe<ScoreSignal>(Recorder("last"));
  bus.Fire(ScoreSignal{7});
  EXPECT_EQ(journal, (std::vector<std::string>{"first:7", "no-record", "member:7", "last:7"}));
  EXPECT_TRUE(bus.TryFire(ScoreSignal{2}));
  // Four handlers ran in each of two firings, which makes eight entries.
  EXPECT_EQ(journal.size(), 8u);
  EXPECT_EQ(journal.back(), "last:2");
}

TEST_F(SignalBusTest, UndeclaredSignals) {
  LogCapture log;
  EXPECT_FALSE(bus.TryFire(UndeclaredSignal{}));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "try-fire of an undeclared signal is silent";

  // Fire passes required = true to Dispatch where TryFire passes false. That flag is the one
  // difference between the logged and the silent call.
  bus.Fire(UndeclaredSignal{});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Fired undeclared signal 'UndeclaredSignal'"));

  log.Clear();
  SignalSubscription token = bus.Subscribe<UndeclaredSignal>([this] { journal.push_back("never"); });
  EXPECT_FALSE(token.valid());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Subscribed to undeclared signal 'UndeclaredSignal'"));
  // The refused subscription must not declare the signal as a side effect.
  EXPECT_FALSE(bus.IsDeclared<UndeclaredSignal>());
  EXPECT_TRUE(journal.empty());
}

TEST_F(SignalBusTest, DeclaringTwiceIsAnErrorAndKeepsTheSubscriptions) {
  bus.Subscribe<ScoreSignal>(Recorder("kept"));
  LogCapture log;
  // If the second declaration replaced the first, "kept" would be lost with it and the journal
  // below would stay empty.
  bus.DeclareSignal<ScoreSignal>();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Signal 'ScoreSignal' is declared twice in container 'Test'"));
  bus.Fire(ScoreSignal{1});
  EXPECT_EQ(journal, (std::vector<std::string>{"kept:1"}));
}

TEST_F(SignalBusTest, AHandlerSubscribedDuringAFiringIsNotCalledByIt) {
  // Limits the adding to the first firing. Without it every firing would subscribe one more "late"
  // handler.
  bool added = false;
  bus.Subscribe<ScoreSignal>([&](const ScoreSignal& s) {
    journal.push_back("adder:" + std::to_string(s.points));
    if (!added) {
      added = true;
      bus.Subscribe<ScoreSignal>(Recorder("late"));
    }
  });
  bus.Subscribe<ScoreSignal>(Recorder("second"));
  bus.Fire(ScoreSignal{1});
  EXPECT_EQ(journal, (std::vector<std::string>{"adder:1", "second:1"}));
  journal.clear();
  bus.Fire(ScoreSignal{2});
  EXPECT_EQ(journal, (std::vector<std::string>{"adder:2", "second:2", "late:2"}));
}

// Three handlers A, B, C; during the first firing `remover` unsubscribes `removed`.
struct RemovalCase {
  const char* name;
  // Both are indices into A, B, C: 0 is A and 2 is C.
  int remover;
  int removed;
  std::vector<std::string> firstFiring;
  std::vector<std::string> secondFiring;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class SignalBusRemovalTest : public SignalBusTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(SignalBusRemovalTest, UnsubscribingDuringAFiring) {
  const RemovalCase& c = GetParam();
  // Sized up front and captured by reference: the handlers run only after the loop has filled
  // every token, so A can remove C although C subscribed later.
  std::vector<SignalSubscription> tokens(3);
  bool done = false;
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value because the loop variable is gone when the handlers run. The
    // other captures live through both firings.
    tokens[static_cast<size_t>(i)] = bus.Subscribe<PingSignal>([&, i] {
      journal.push_back(names[i]);
      if (i == c.remover && !done) {
        done = true;
        bus.Unsubscribe(tokens[static_cast<size_t>(c.removed)]);
      }
    });
  }
  bus.Fire<PingSignal>();
  EXPECT_EQ(journal, c.firstFiring);
  journal.clear();
  bus.Fire<PingSignal>();
  EXPECT_EQ(journal, c.secondFiring);
}

// Each row gives the remover, the removed handler and the two expected journals. With 1 and 1, B
// records itself before it unsubscribes, so the first firing gives A, B, C and the second A, C.
// The name of the case becomes part of the test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, SignalBusRemovalTest,
                         ::testing::Values(RemovalCase{"NotYetReachedIsSkipped", 0, 2, {"A", "B"}, {"A", "B"}},
                                           RemovalCase{"ItselfStillRanThisTime", 1, 1, {"A", "B", "C"}, {"A", "C"}},
                                           RemovalCase{"AlreadyRanIsUnaffected", 2, 0, {"A", "B", "C"}, {"B", "C"}},
                                           RemovalCase{"TheNextOne", 0, 1, {"A", "C"}, {"A", "C"}}),
                         [](const ::testing::TestParamInfo<RemovalCase>& p) { return std::string(p.param.name); });

TEST_F(SignalBusTest, UnsubscribingUnknownEmptyOrSpentTokensDoesNothing) {
  SignalSubscription kept = bus.Subscribe<ScoreSignal>(Recorder("kept"));
  SignalSubscription spent = bus.Subscribe<ScoreSignal>(Recorder("spent"));
  bus.Unsubscribe(spent);
  SignalBus other;
  other.DeclareSignal<ScoreSignal>();
  SignalSubscription foreign = other.Subscribe<ScoreSignal>([] {});

  LogCapture log;
  bus.Unsubscribe(SignalSubscription{});
  bus.Unsubscribe(spent);
  bus.Unsubscribe(foreign);  // removes it from its own bus, nothing here
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  EXPECT_EQ(other.SubscriberCount<ScoreSignal>(), 0);
  bus.Fire(ScoreSignal{3});
  EXPECT_EQ(journal, (std::vector<std::string>{"kept:3"}));
  // valid() only tests the id, and Unsubscribe takes its token by const reference. It says that a
  // subscription was made, not that it still stands.
  EXPECT_TRUE(kept.valid());
}

TEST_F(SignalBusTest, AThrowingHandlerIsLoggedAndTheFiringGoesOn) {
  bus.Subscribe<ScoreSignal>(Recorder("before"));
  bus.Subscribe<ScoreSignal>([](const ScoreSignal&) { throw std::runtime_error("boom"); });
  // An int does not derive from std::exception, so there is no what() to quote and the message is
  // the "Unknown exception" one.
  bus.Subscribe<ScoreSignal>([] { throw 42; });
  bus.Subscribe<ScoreSignal>(Recorder("after"));
  LogCapture log;
  bus.Fire(ScoreSignal{5});
  EXPECT_EQ(journal, (std::vector<std::string>{"before:5", "after:5"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in a handler of signal 'ScoreSignal': boom"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unknown exception in a handler of signal 'ScoreSignal'"));
}

TEST_F(SignalBusTest, MemberHandlersAreFoundAgainByOwnerAndMethod) {
  Listener a(&journal, "a"), b(&journal, "b");
  bus.Subscribe<ScoreSignal>(&a, &Listener::OnScore);
  bus.Subscribe<PingSignal>(&a, &Listener::OnPing);
  bus.Subscribe<ScoreSignal>(&b, &Listener::OnScore);
  EXPECT_FALSE(bus.TryUnsubscribe<PingSignal>(&b, &Listener::OnPing)) << "b never subscribed to ping";
  EXPECT_TRUE(bus.TryUnsubscribe<ScoreSignal>(&b, &Listener::OnScore));
  // The call before already removed it, so the same owner and method are no longer found.
  EXPECT_FALSE(bus.TryUnsubscribe<ScoreSignal>(&b, &Listener::OnScore));
  bus.Fire(ScoreSignal{1});
  bus.Fire<PingSignal>();
  // Only the entries of a remain: removing b's handler left a's subscription to the same method
  // alone, because the owner is part of the match.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "a:ping"}));

  journal.clear();
  // One call drops both of a's subscriptions, though they are on different signals.
  bus.UnsubscribeAll(&a);
  bus.Fire(ScoreSignal{2});
  bus.Fire<PingSignal>();
  EXPECT_TRUE(journal.empty());
}

class Tagged {
 public:
  virtual ~Tagged() = default;
  std::string label = "named";
};
// Tagged comes first among the bases, so the Listener part lies at an offset inside the object and
// its address differs from that of the whole.
class TaggedListener : public Tagged, public Listener {
 public:
  explicit TaggedListener(std::vector<std::string>* journal) : Listener(journal, "both") {}
};

TEST_F(SignalBusTest, AnOwnerIsFoundThroughAnyOfItsBases) {
  TaggedListener both(&journal);
  Listener* asListener = &both;
  // The casts to void* keep the raw addresses. Compared directly, &both would be converted to
  // Listener* and the two would be equal.
  ASSERT_NE(static_cast<void*>(asListener), static_cast<void*>(&both)) << "the test needs a base at an offset";
  bus.Subscribe<ScoreSignal>(&both, &Listener::OnScore);
  bus.Subscribe<PingSignal>(&both, &Listener::OnPing);
  EXPECT_TRUE(bus.TryUnsubscribe<ScoreSignal>(asListener, &Listener::OnScore));
  // Tagged has no handler methods of its own. Its pointer still gives the key under which OnPing
  // was subscribed, since OwnerKey goes by the complete object.
  bus.UnsubscribeAll(static_cast<Tagged*>(&both));
  bus.Fire(ScoreSignal{1});
  bus.Fire<PingSignal>();
  EXPECT_TRUE(journal.empty());
}

TEST_F(SignalBusTest, AHandlerMayFireAnotherSignalWhichRunsToCompletionInside) {
  bus.Subscribe<ScoreSignal>([&](const ScoreSignal& s) {
    journal.push_back("score-in");
    // The nested Fire returns only after its handlers have run, so "ping" lands between "score-in"
    // and "score-out".
    if (s.points > 0) bus.Fire<PingSignal>();
    journal.push_back("score-out");
  });
  bus.Subscribe<PingSignal>([&] { journal.push_back("ping"); });
  bus.Fire(ScoreSignal{1});
  EXPECT_EQ(journal, (std::vector<std::string>{"score-in", "ping", "score-out"}));
}

TEST(SignalBusHierarchy, SignalsLiveWhereTheyWereDeclared) {
  SignalBus main(nullptr, "Main");
  // The child holds a plain pointer to its parent, so main is made first and destroyed last.
  SignalBus game(&main, "Game");
  main.DeclareSignal<PingSignal>();
  game.DeclareSignal<ScoreSignal>();
  std::vector<std::string> journal;

  // A handler subscribed through the child hears the parent's signal fired through the parent.
  game.Subscribe<PingSignal>([&] { journal.push_back("game heard ping"); });
  main.Subscribe<PingSignal>([&] { journal.push_back("main heard ping"); });
  main.Fire<PingSignal>();
  EXPECT_EQ(journal, (std::vector<std::string>{"game heard ping", "main heard ping"}));
  // Both subscriptions sit on the one declaration in main, also the one made through game.
  EXPECT_EQ(main.SubscriberCount<PingSignal>(), 2);

  // The child's own signals are not visible from the parent.
  journal.clear();
  game.Subscribe<ScoreSignal>([&](const ScoreSignal& s) { journal.push_back("score " + std::to_string(s.points)); });
  EXPECT_FALSE(main.IsDeclared<ScoreSignal>());
  // The lookup goes from child to parent and not back, so main does not find what game declared.
  EXPECT_FALSE(main.TryFire(ScoreSignal{1}));
  EXPECT_TRUE(game.TryFire(ScoreSignal{2}));
  EXPECT_EQ(journal, (std::vector<std::string>{"score 2"}));
}

#ifndef NDEBUG
// Handlers run game code: firing from a worker thread would race the frame.
TEST_F(SignalBusTest, FiringOffTheMainThreadStops) {
  // This style runs the death statement in a freshly started test process rather than in a bare
  // fork, which matters because the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  bus.Subscribe<PingSignal>([this] { journal.push_back("ping"); });
  EXPECT_DEATH(
      {
        std::thread worker([this] { bus.Fire<PingSignal>(); });
        worker.join();
      },
      "SignalBus::Fire was called off the main thread");
  // The death happened in the child process. The bus and journal here are untouched, so this
  // firing records exactly one "ping".
  bus.Fire<PingSignal>();
  EXPECT_EQ(journal, (std::vector<std::string>{"ping"}));
}
#endif

}  // namespace

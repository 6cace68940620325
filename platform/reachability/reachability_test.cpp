/*
 * Covers forced answers, the sorting of interface lists, and how long a reading is kept. The first
 * tests use the machine's own interfaces, while the KeptAnswerTest fixture swaps in a reader and
 * clock it controls. Forced values and sources are shared by the whole process, so tests put them
 * back when they end.
 */
#include "platform/reachability/reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Platform::InternetReachability;
using Platform::Reachability;

namespace {

TEST(Reachability, ForcedAnswersWinUntilCleared) {
  Reachability::ForceOffline();
  EXPECT_EQ(Reachability::Current(), InternetReachability::NotReachable);
  Reachability::ForceOnline();
  EXPECT_EQ(Reachability::Current(), InternetReachability::ReachableViaLocalAreaNetwork);
  Reachability::Force(InternetReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Reachability::Current(), InternetReachability::ReachableViaCarrierDataNetwork);
  Reachability::Force(std::nullopt);
  // The machine's real state is unknown to the test, so the expected value is read directly
  // instead of being written down.
  EXPECT_EQ(Reachability::Current(), Reachability::FromInterfaces());
}

TEST(Reachability, ScopedForceIsUndoneAtScopeEnd) {
  {
    Platform::ScopedReachability offline(InternetReachability::NotReachable);
    EXPECT_EQ(Reachability::Current(), InternetReachability::NotReachable);
  }
  EXPECT_EQ(Reachability::Current(), Reachability::FromInterfaces());
}

struct ClassifyCase {
  const char* name;
  std::vector<Reachability::InterfaceEntry> entries;
  InternetReachability expected;
};

TEST(Reachability, ClassifiesInterfaceLists) {
  using E = Reachability::InterfaceEntry;
  // Fields in order: up, running, loopback, internetAddress. Each entry below misses a different
  // condition, apart from ethernet, which meets them all.
  const E loopback{true, true, true, true};
  const E ethernet{true, true, false, true};
  const E ethernetDown{false, false, false, true};
  const E cableOut{true, false, false, true};  // up but no carrier
  const E linkLayerOnly{true, true, false, false};
  const ClassifyCase cases[] = {
      {"no interfaces", {}, InternetReachability::NotReachable},
      {"loopback only", {loopback}, InternetReachability::NotReachable},
      {"ethernet up", {loopback, ethernet}, InternetReachability::ReachableViaLocalAreaNetwork},
      {"ethernet down", {loopback, ethernetDown}, InternetReachability::NotReachable},
      {"up without carrier", {cableOut}, InternetReachability::NotReachable},
      {"link layer entry only", {loopback, linkLayerOnly}, InternetReachability::NotReachable},
  };
  for (const auto& c : cases) EXPECT_EQ(Reachability::Classify(c.entries), c.expected) << c.name;
}

// Interfaces and a real-time clock the test controls.
class KeptAnswerTest : public ::testing::Test {
 protected:
  InternetReachability interfaces = InternetReachability::ReachableViaLocalAreaNetwork;
  // A plain int is enough, since Current calls the reader with its mutex held.
  int reads = 0;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  void SetUp() override {
    // Also drops any answer kept by an earlier test, so each test here starts with no reading.
    Reachability::SetSources(
        [this] {
          ++reads;
          return interfaces;
        },
        [this] { return now; });
  }
  void TearDown() override {
    Reachability::Force(std::nullopt);
    // The installed functions point at this fixture, so they have to go before it is destroyed.
    Reachability::SetSources(nullptr, nullptr);
  }
};

TEST_F(KeptAnswerTest, InterfacesAreReadAtMostOnceASecond) {
  using std::chrono::milliseconds;
  struct Step {
    const char* name;
    milliseconds advance;
    InternetReachability interfacesNow;
    InternetReachability expected;
    int readsSoFar;
  };
  const auto online = InternetReachability::ReachableViaLocalAreaNetwork;
  const auto offline = InternetReachability::NotReachable;
  // Advances add up: the reading at 0 ms still serves at 999 ms and expires at exactly 1000 ms.
  // The new one serves at 1500 ms, though the interfaces are back online, and is replaced at 6500
  // ms.
  const Step steps[] = {
      {"first call reads", milliseconds(0), online, online, 1},
      {"same instant", milliseconds(0), online, online, 1},
      {"just under a second: the kept answer, though the cable is out", milliseconds(999), offline, online, 1},
      {"a second after the read: read again", milliseconds(1), offline, offline, 2},
      {"half a second later", milliseconds(500), online, offline, 2},
      {"well past", milliseconds(5000), online, online, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    now += s.advance;
    interfaces = s.interfacesNow;
    EXPECT_EQ(Reachability::Current(), s.expected);
    EXPECT_EQ(reads, s.readsSoFar);
  }
}

TEST_F(KeptAnswerTest, ForcingBypassesAndThenDropsTheKeptAnswer) {
  EXPECT_EQ(Reachability::Current(), InternetReachability::ReachableViaLocalAreaNetwork);
  // Changed behind the kept answer, so the final check can tell a new reading from the old one.
  interfaces = InternetReachability::NotReachable;
  Reachability::ForceOnline();
  EXPECT_EQ(Reachability::Current(), InternetReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(reads, 1) << "a forced answer reads nothing";
  Reachability::Force(std::nullopt);
  EXPECT_EQ(Reachability::Current(), InternetReachability::NotReachable) << "read afresh, not the kept answer";
  EXPECT_EQ(reads, 2);
}

// The clock stands still, so the first answer can't expire. Whichever thread gets the lock first
// does the reading, and the remaining calls out of 800 find it kept.
TEST_F(KeptAnswerTest, ACallerOnEveryThreadSharesOneRead) {
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (Reachability::Current() != InternetReachability::ReachableViaLocalAreaNetwork) ++wrong;
    });
  // Joined before reads is looked at, so no thread can still be changing it.
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(reads, 1);
}

}  // namespace

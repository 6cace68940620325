#include "platform/reachability/reachability.h"

#include <gtest/gtest.h>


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

}  // namespace

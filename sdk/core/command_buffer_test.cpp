/*
 * Checks which command the buffer reports as its last one. A clock set by hand gives the entries
 * their time stamps, so equal times and backward steps can be produced exactly.
 */
#include "sdk/core/command_buffer.h"

#include <gtest/gtest.h>

#include <chrono>

using Orv::Core::OrvCommandBuffer;
using Element = Orv::Core::OrvCommandBufferElement::Element;

namespace {

struct ManualClock {
  std::chrono::system_clock::time_point now{std::chrono::seconds(1700000000)};
  // The function reads now at each call through this, so the clock must outlive the buffer and
  // stay where it is.
  OrvCommandBuffer::UtcClock Fn() {
    return [this] { return now; };
  }
};

TEST(OrvCommandBuffer, NewBufferAnswersUnknown) {
  OrvCommandBuffer buffer;
  EXPECT_EQ(buffer.GetLastCommand(), Element::Unknown);
  EXPECT_EQ(buffer.Count(), 0u);
}

TEST(OrvCommandBuffer, NewestEntryWins) {
  ManualClock clock;
  OrvCommandBuffer buffer(clock.Fn());
  buffer.OnShowInterstitial();
  EXPECT_EQ(buffer.GetLastCommand(), Element::ShowInterstitial);
  clock.now += std::chrono::milliseconds(5);
  buffer.OnLevelEvent();
  EXPECT_EQ(buffer.GetLastCommand(), Element::LevelEvent);
  clock.now += std::chrono::milliseconds(5);
  buffer.OnShowRewarded();
  EXPECT_EQ(buffer.GetLastCommand(), Element::ShowRewarded);
  EXPECT_EQ(buffer.Count(), 3u);
}

TEST(OrvCommandBuffer, WithinOneTickTheFirstAddedWins) {
  ManualClock clock;
  OrvCommandBuffer buffer(clock.Fn());
  buffer.OnLevelEvent();
  clock.now += std::chrono::seconds(1);
  buffer.OnShowRewarded();
  // Same time stamp as the rewarded entry. Only a strictly later time replaces the newest entry,
  // so neither this one nor the next takes over.
  buffer.OnShowInterstitial();
  buffer.OnLevelEvent();
  EXPECT_EQ(buffer.GetLastCommand(), Element::ShowRewarded);
}

// The wall clock may step back; the entry with the latest time stamp is still the answer.
TEST(OrvCommandBuffer, OrderedByTimeNotByAddition) {
  ManualClock clock;
  OrvCommandBuffer buffer(clock.Fn());
  buffer.OnShowInterstitial();
  // The level event is stamped 10 seconds before the interstitial, though it is added after it.
  clock.now -= std::chrono::seconds(10);
  buffer.OnLevelEvent();
  EXPECT_EQ(buffer.GetLastCommand(), Element::ShowInterstitial);
}

// With no clock passed, the constructor must put in the system clock, since calling an empty
// std::function throws.
TEST(OrvCommandBuffer, DefaultClockIsTheSystemClock) {
  OrvCommandBuffer buffer;
  buffer.OnShowRewarded();
  EXPECT_EQ(buffer.GetLastCommand(), Element::ShowRewarded);
}

}  // namespace

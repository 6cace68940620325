/*
 * Tests the snowflake generator with the real clock, with a clock the test sets by hand, and from
 * several threads at once. The hand-set clock is a lambda that reads a local variable by
 * reference, so changing the variable moves the time for the next id.
 */
#include "platform/unique_ids/snowflake_id_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using Platform::SnowflakeIdGenerator;

namespace {

TEST(SnowflakeIdGenerator, ManyDrawnFastAreDistinctAndIncreasing) {
  SnowflakeIdGenerator generator(0);
  std::vector<int64_t> ids(200000);
  // One millisecond holds 4096 ids, so this many need at least 49 different timestamps, borrowed
  // or real.
  for (auto& id : ids) id = generator.Next();
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << "at " << i;
  EXPECT_GT(ids.front(), 0);
}

TEST(SnowflakeIdGenerator, CarriesTheTimeGeneratorAndSequence) {
  int64_t now = SnowflakeIdGenerator::kEpochUnixMs + 123456;
  SnowflakeIdGenerator generator(7, [&] { return now; });
  int64_t first = generator.Next();
  int64_t second = generator.Next();
  EXPECT_EQ(SnowflakeIdGenerator::TimestampUnixMs(first), now);
  EXPECT_EQ(SnowflakeIdGenerator::GeneratorIdOf(first), 7);
  EXPECT_EQ(SnowflakeIdGenerator::SequenceOf(first), 0);
  EXPECT_EQ(SnowflakeIdGenerator::SequenceOf(second), 1);
  // A later millisecond resets the sequence to 0.
  now += 5;
  int64_t third = generator.Next();
  EXPECT_EQ(SnowflakeIdGenerator::TimestampUnixMs(third), now);
  EXPECT_EQ(SnowflakeIdGenerator::SequenceOf(third), 0);
}

// A stopped clock, a clock that steps back and an exhausted millisecond all keep ids increasing.
TEST(SnowflakeIdGenerator, StaysIncreasingWhenTheClockStallsOrStepsBack) {
  int64_t now = SnowflakeIdGenerator::kEpochUnixMs + 1000;
  SnowflakeIdGenerator generator(0, [&] { return now; });
  int64_t last = generator.Next();
  // The first id took sequence 0 of millisecond 1000, so these 12288 end at sequence 0 of
  // millisecond 1003, three ahead of the clock.
  for (int i = 0; i < 3 * 4096; ++i) {  // three milliseconds' worth in a frozen millisecond
    int64_t id = generator.Next();
    ASSERT_GT(id, last);
    last = id;
  }
  // The clock now reads 500 while the generator stands at 1003 and goes on counting from there.
  now -= 500;  // clock steps back
  for (int i = 0; i < 10; ++i) {
    int64_t id = generator.Next();
    ASSERT_GT(id, last);
    last = id;
  }
}

TEST(SnowflakeIdGenerator, DistinctAcrossThreads) {
  SnowflakeIdGenerator generator(0);
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  std::vector<std::vector<int64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes only to its own list, so the generator is the only object they share.
      drawn[t].reserve(kEach);
      for (int i = 0; i < kEach; ++i) drawn[t].push_back(generator.Next());
    });
  for (auto& t : threads) t.join();
  std::set<int64_t> all;
  for (auto& list : drawn) {
    // Ids drawn by one thread must rise even when other threads draw in between.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    all.insert(list.begin(), list.end());
  }
  // The set drops duplicates, so a repeated id would make it smaller than 80000.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(SnowflakeIdGenerator, RefusesGeneratorIdsOutsideTheField) {
  EXPECT_THROW(SnowflakeIdGenerator(-1), std::invalid_argument);
  // 1024 is the first value that needs an eleventh bit.
  EXPECT_THROW(SnowflakeIdGenerator(1024), std::invalid_argument);
  EXPECT_NO_THROW(SnowflakeIdGenerator(1023));
}

}  // namespace

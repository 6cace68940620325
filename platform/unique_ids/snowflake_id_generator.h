#pragma once
// 64-bit ids of the snowflake kind: milliseconds since an epoch, a generator id and a sequence.
//
//   bit 63      sign, always 0
//   bits 22-62  milliseconds since 2020-01-01T00:00:00Z (41 bits, about 69 years)
//   bits 12-21  generator id (0-1023)
//   bits 0-11   sequence within one millisecond (0-4095)
//
// Ids from one generator are strictly increasing: when the clock stands still or steps back, or a
// millisecond's 4096 ids are used up, the generator carries on from its own last millisecond
// instead of waiting for the clock. Safe to use from several threads.

#include <cstdint>
#include <functional>
#include <mutex>

namespace Platform {

class SnowflakeIdGenerator {
 public:
  static constexpr int64_t kEpochUnixMs = 1577836800000;  // 2020-01-01T00:00:00Z
  static constexpr int kGeneratorBits = 10;
  static constexpr int kSequenceBits = 12;
  static constexpr int64_t kMaxGeneratorId = (int64_t{1} << kGeneratorBits) - 1;
  static constexpr int64_t kMaxSequence = (int64_t{1} << kSequenceBits) - 1;

  using UnixMsClock = std::function<int64_t()>;

  // Generator ids outside 0-1023 are refused with std::invalid_argument. The clock defaults to
  // the system clock in Unix milliseconds.
  explicit SnowflakeIdGenerator(int64_t generatorId, UnixMsClock clock = {});

  int64_t Next();

  int64_t GeneratorId() const { return _generatorId; }

  // The parts of an id made by any generator of this layout.
  static int64_t TimestampUnixMs(int64_t id) { return (id >> (kGeneratorBits + kSequenceBits)) + kEpochUnixMs; }
  static int64_t GeneratorIdOf(int64_t id) { return (id >> kSequenceBits) & kMaxGeneratorId; }
  static int64_t SequenceOf(int64_t id) { return id & kMaxSequence; }

 private:
  int64_t _generatorId;
  UnixMsClock _clock;
  std::mutex _mutex;
  int64_t _lastMs = -1;  // since the epoch
  int64_t _sequence = 0;
};

}  // namespace Platform

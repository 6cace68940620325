#include "platform/unique_ids/snowflake_id_generator.h"

#include <chrono>
#include <stdexcept>

namespace Platform {

namespace {
int64_t SystemUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

SnowflakeIdGenerator::SnowflakeIdGenerator(int64_t generatorId, UnixMsClock clock)
    : _generatorId(generatorId), _clock(clock ? std::move(clock) : UnixMsClock(SystemUnixMs)) {
  if (generatorId < 0 || generatorId > kMaxGeneratorId)
    throw std::invalid_argument("snowflake generator id must be within 0-1023");
}

int64_t SnowflakeIdGenerator::Next() {
  std::lock_guard lock(_mutex);
  int64_t now = _clock() - kEpochUnixMs;
  if (now < 0) now = 0;  // a clock before the epoch still gives valid, increasing ids
  if (now > _lastMs) {
    _lastMs = now;
    _sequence = 0;
  } else if (_sequence < kMaxSequence) {
    ++_sequence;
  } else {
    ++_lastMs;  // borrow the next millisecond rather than repeat or wait
    _sequence = 0;
  }
  return (_lastMs << (kGeneratorBits + kSequenceBits)) | (_generatorId << kSequenceBits) | _sequence;
}

}  // namespace Platform

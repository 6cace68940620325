#pragma once
// The SDK's 64-bit id source (session ids): one generator with generator id 0 for the process.

#include <cstdint>

#include "platform/unique_ids/snowflake_id_generator.h"
#include "sdk/core/auto_singleton.h"

namespace Orv::Crypto {

class Snowflake : public Components::AutoSingleton<Snowflake> {
 public:
  // An id that no earlier call in this process returned; ids increase.
  int64_t Generate() { return _generator.Next(); }

 private:
  friend class Components::AutoSingleton<Snowflake>;
  Snowflake() : _generator(0) {}
  Platform::SnowflakeIdGenerator _generator;
};

}  // namespace Orv::Crypto

#pragma once

// Plausible standing answers for every rpc, so a local game pointed at the backend starts up as
// it would against the real services.

#include "tools/test_backend/test_backend.h"

namespace gameconfig::v6::config::resources {
class Config;
}

namespace Tools {

// A configuration reply with remote values, revenue thresholds, a stepback set and a consent
// record.
gameconfig::v6::config::resources::Config SampleConfig();

// Sets a standing reply on every rpc of backend.
void ScriptSampleAnswers(TestBackend& backend);

}  // namespace Tools

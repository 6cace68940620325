/*
 * Logs the offending entry point's name before aborting, so the stop leaves a trace of its cause.
 */
#include "engine/core/main_thread.h"

#include <cstdlib>
#include <string>

#include "engine/core/log.h"

namespace Engine {

void StopOffMainThread(const char* entry) {
  Debug::LogError(std::string(entry) + " was called off the main thread; engine calls belong on the main thread.");
  std::abort();
}

}  // namespace Engine

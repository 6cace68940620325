#pragma once
// Debug builds stop the process when an engine entry point is called off the main thread: such a
// call races every step of the frame, and the fault shows up far from its cause. Release builds do
// not check.

#include <thread>

namespace Engine {

[[noreturn]] void StopOffMainThread(const char* entry);

inline void CheckMainThread([[maybe_unused]] std::thread::id mainThread, [[maybe_unused]] const char* entry) {
#ifndef NDEBUG
  if (std::this_thread::get_id() != mainThread) StopOffMainThread(entry);
#endif
}

}  // namespace Engine

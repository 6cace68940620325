#pragma once
// Delivery of stand-in service callbacks the way the real services deliver them: asynchronously,
// exactly once, in the completions step of the first frame after the one that asked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Engine {
class Runtime;
}

namespace Platform {

class LaterFrame {
 public:
  explicit LaterFrame(Engine::Runtime& runtime);
  ~LaterFrame();
  LaterFrame(const LaterFrame&) = delete;
  LaterFrame& operator=(const LaterFrame&) = delete;

  // The current runtime's queue.
  static LaterFrame& Current();
  // Shorthand for Current().Enqueue(callback).
  static void Post(std::function<void()> callback);

  // Main thread only. A callback queued while callbacks are delivered waits for the next frame.
  void Enqueue(std::function<void()> callback);
  size_t PendingCount() const { return _pending.size(); }

 private:
  struct Pending {
    int64_t requestFrame;
    std::function<void()> callback;
  };
  void Deliver();

  Engine::Runtime& _runtime;
  int _hook = 0;
  std::vector<Pending> _pending;
};

}  // namespace Platform

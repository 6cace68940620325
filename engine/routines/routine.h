#pragma once
// Routines: C++20 coroutines started on a host component and resumed by the frame.
//
//   Engine::Routine Blink(Engine::Handle<Light> light) {
//     co_yield Engine::WaitForSecondsRealtime{0.5f};
//     ...
//   }
//   auto handle = Engine::StartRoutine(this, Blink(light));
//
// The first step runs inside the start call.
// Yield named values rather than temporaries with destructors (a handle, a predicate): GCC 12
// mishandles the lifetime of such temporaries across a suspension. A routine ends when its steps run out, when it is
// stopped through its handle, or when its host is destroyed or deactivated. Write routines as
// functions taking their state by value: a lambda's captures die with the lambda object.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace Engine {

class Component;
struct RoutineState;

struct WaitForNextFrame {};
inline constexpr WaitForNextFrame NextFrame{};
// Seconds of scaled game time.
struct WaitForSeconds {
  float seconds;
};
// Seconds of unscaled real time; resumes in the first frame whose real time has reached
// start + seconds, never in the starting frame.
struct WaitForSecondsRealtime {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};

// Copyable handle of one running routine. Stopping a null, finished or stopped handle does nothing.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool IsRunning() const;
  void Stop() const;
  explicit operator bool() const { return !_state.expired(); }
  bool operator==(const RoutineHandle& o) const { return _state.lock() == o._state.lock(); }

 private:
  friend class RoutineScheduler;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : _state(std::move(s)) {}
  std::weak_ptr<RoutineState> _state;
};

// Waits until another routine has ended.
struct WaitForRoutine {
  RoutineHandle routine;
};

class Routine {
 public:
  struct promise_type;
  using Wait = std::variant<std::monostate, WaitForNextFrame, WaitForSeconds, WaitForSecondsRealtime, WaitUntil,
                            WaitWhile, WaitForRoutine, std::shared_ptr<Routine>>;

  struct promise_type {
    Wait wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    std::suspend_always yield_value(std::nullptr_t) {
      wait = WaitForNextFrame{};
      return {};
    }
    std::suspend_always yield_value(const WaitForNextFrame& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const WaitForSeconds& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const WaitForSecondsRealtime& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const WaitUntil& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const WaitWhile& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const WaitForRoutine& w) {
      wait = w;
      return {};
    }
    std::suspend_always yield_value(const RoutineHandle& h) {
      wait = WaitForRoutine{h};
      return {};
    }
    // A nested routine runs on the same host; the caller resumes when it has ended.
    std::suspend_always yield_value(Routine&& nested) {
      wait = std::make_shared<Routine>(std::move(nested));
      return {};
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : _handle(o._handle) { o._handle = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _handle = o._handle;
      o._handle = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }
  bool valid() const { return static_cast<bool>(_handle); }

 private:
  friend class RoutineScheduler;
  explicit Routine(std::coroutine_handle<promise_type> h) : _handle(h) {}
  std::coroutine_handle<promise_type> Release() {
    auto h = _handle;
    _handle = {};
    return h;
  }
  void Reset() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
  std::coroutine_handle<promise_type> _handle;
};

// Starts `routine` on `host` (must be active); `name` lets StopRoutines(host, name) find it.
// An inactive or missing host starts nothing and logs an error.
RoutineHandle StartRoutine(Component* host, Routine routine, const std::string& name = {});
void StopRoutine(const RoutineHandle& handle);
void StopAllRoutines(Component* host);
void StopRoutines(Component* host, const std::string& name);

}  // namespace Engine

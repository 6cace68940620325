#pragma once
// Sets a flag for a scope and puts the previous value back when the scope ends, also when it
// ends by an exception.

namespace Engine {

class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag, bool value = true) : _flag(flag), _previous(flag) { _flag = value; }
  ~ScopedFlag() { _flag = _previous; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& _flag;
  bool _previous;
};

}  // namespace Engine

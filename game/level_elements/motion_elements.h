#pragma once
// Moving obstacles of racks: way-point movers, rotaters, pulsing scalers and followers. Each
// starts when its object becomes active and stops when it is deactivated.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/routines/routine.h"

namespace LevelElements {

struct WayPoint {
  Engine::Vector3 Position;   // offset from the mover's starting local position
  float WaitDuration = 0.0f;  // game seconds to wait on arrival
};

class Mover : public Engine::Component {
 public:
  struct Config {
    bool playOnEnable = true;
    float delay = 0.5f;              // real seconds before the first move
    float speed = 5.0f;              // units per second
    bool shouldReturnAtEnd = false;  // back and forth instead of looping
    std::vector<WayPoint> wayPoints;
  };
  Mover() = default;
  explicit Mover(Config config) : _config(std::move(config)) {}

  void Move();
  void MoveToNextWayPoint();

  int CurrentIndex() const { return _currentIndex; }
  const Config& config() const { return _config; }
  // Real seconds from now during which the mover stays where it stands (waits, and way points
  // it already stands at, included): 0 while it travels, infinite when it never moves again.
  float StillFor() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  static Engine::Routine WaitRoutine(Engine::Handle<Mover> mover);
  void StopPending();

  enum class Phase { Idle, Delaying, Moving, Waiting };
  Config _config;
  Phase _phase = Phase::Idle;
  float _phaseEndsAt = 0.0f;  // real seconds (the unscaled clock)
  int _currentIndex = 0;
  int _indexAdditionAmount = 1;
  Engine::Vector3 _initialPosition;
  Engine::RoutineHandle _delayHandle;
  Engine::RoutineHandle _waitRoutine;
};

enum class RotationDirection { X = 0, Y = 1, Z = 2 };

class Rotater : public Engine::Component {
 public:
  struct Config {
    float rotationSpeed = 5.0f;  // degrees per game second
    float delay = 0.0f;          // real seconds
    bool playOnEnable = true;
    RotationDirection direction = RotationDirection::Z;
  };
  Rotater() = default;
  explicit Rotater(Config config) : _config(config) {}

  bool IsPlaying() const { return _shouldPlay; }
  // Playing, or waiting out its delay to play.
  bool WillTurn() const { return _shouldPlay || _delayHandle.IsRunning(); }
  const Config& config() const { return _config; }

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

 private:
  Config _config;
  bool _shouldPlay = false;
  Engine::RoutineHandle _delayHandle;
};

class Scaler : public Engine::Component {
 public:
  struct Config {
    bool playOnEnable = true;
    float delay = 0.0f;     // real seconds
    float duration = 1.0f;  // seconds of one way
    Engine::Vector3 toScale = Engine::Vector3::one();
  };
  Scaler() = default;
  explicit Scaler(Config config) : _config(config) {}

  // Real seconds from now before the pulse starts (0 once it runs, infinite when it never will).
  float StillFor() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  Config _config;
  bool _pulsing = false;
  float _pulseStartsAt = 0.0f;  // real seconds
  Engine::RoutineHandle _delayHandle;
};

class Follower : public Engine::Component {
 public:
  Follower() = default;
  Follower(Engine::Transform* target, Engine::Vector3 offset) : _target(target), _offset(offset) {}
  void SetTarget(Engine::Transform* target, Engine::Vector3 offset) {
    _target = Engine::Handle<Engine::Transform>(target);
    _offset = offset;
  }
  void Update() override;

 private:
  Engine::Handle<Engine::Transform> _target;
  Engine::Vector3 _offset;
};

}  // namespace LevelElements

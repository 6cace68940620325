/*
 * Drives obstacles along way points, by turning, by pulsing in scale and by following another
 * transform. Mover, Rotater and Scaler start from OnEnable through a delayed routine and are
 * halted in OnDisable, while Follower copies a position in Update. Mover alternates between a
 * tween and a wait routine, each leading to the other, and records its phase so that StillFor can
 * predict how long it stays put. Predictions use the unscaled clock, so waits given in game time
 * are converted first.
 */
#include "game/level_elements/motion_elements.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"

namespace LevelElements {

using Vennik::RoutineManager;

// ---- mover -----------------------------------------------------------------------------------

namespace {
constexpr float kNever = std::numeric_limits<float>::infinity();
float RealNow() { return Engine::Time::unscaledTime(); }
// Real seconds a wait of `gameSeconds` lasts at the current time scale.
float RealSeconds(float gameSeconds) {
  // A 2 s wait at scale 0.5 lasts 4 real seconds. At scale 0 game time stands still, so the wait
  // has no end.
  float scale = Engine::Time::timeScale();
  return scale > 0.0f ? gameSeconds / scale : kNever;
}
}  // namespace

// The starting position is taken anew at every enable, and the way point offsets count from it.
// The callback holds a handle because the mover may be gone when the delay ends.
void Mover::OnEnable() {
  _currentIndex = 0;
  _indexAdditionAmount = 1;
  _initialPosition = transform()->localPosition();
  _phase = Phase::Idle;
  if (!_config.playOnEnable) return;
  _phase = Phase::Delaying;
  _phaseEndsAt = RealNow() + _config.delay;
  Engine::Handle<Mover> self(this);
  _delayHandle = RoutineManager::DoAfterGivenTime(_config.delay, [self] {
    if (auto* mover = self.Get()) mover->Move();
  });
}

void Mover::OnDisable() {
  _phase = Phase::Idle;
  _currentIndex = 0;
  _indexAdditionAmount = 1;
  Engine::Tweens::Complete(transform(), false);
  StopPending();
}

void Mover::StopPending() {
  RoutineManager::StopChildRoutine(_delayHandle);
  RoutineManager::StopChildRoutine(_waitRoutine);
  _delayHandle = {};
  _waitRoutine = {};
}

void Mover::Move() {
  if (_config.wayPoints.empty()) return;  // nothing to travel to
  Engine::Vector3 target = _initialPosition + _config.wayPoints[_currentIndex].Position;
  if (!target.IsFinite()) {
    Engine::Debug::LogError("Mover: refused a way point that is not finite");
    return;
  }
  float distance = Engine::Vector3::Distance(transform()->localPosition(), target);
  // Closer than 0.1 counts as arrived: the wait at this way point begins without a tween. StillFor
  // uses the same limit, so the two must change together.
  if (distance < 0.1f) {
    MoveToNextWayPoint();
    return;
  }
  // The negated comparison refuses NaN as well.
  if (!(_config.speed > 0.0f) || !std::isfinite(_config.speed)) {
    Engine::Debug::LogError("Mover: the speed must be a positive number");
    _phase = Phase::Idle;
    return;
  }
  _phase = Phase::Moving;
  _phaseEndsAt = RealNow() + distance / _config.speed;
  Engine::Handle<Mover> self(this);
  Engine::Tweens::LocalMove(transform(), target, distance / _config.speed)
      .SetEase(Engine::Ease::Linear)
      .OnComplete([self] {
        if (auto* mover = self.Get()) mover->MoveToNextWayPoint();
      });
}

// Leaves the index alone: it starts the wait at the way point just reached, and WaitRoutine picks
// the next one afterwards.
void Mover::MoveToNextWayPoint() {
  _phase = Phase::Waiting;
  _phaseEndsAt =
      RealNow() + RealSeconds(_config.wayPoints.empty() ? 0.0f : _config.wayPoints[_currentIndex].WaitDuration);
  _waitRoutine = RoutineManager::StartChildRoutine(WaitRoutine(Engine::Handle<Mover>(this)));
}

float Mover::StillFor() const {
  if (_phase == Phase::Idle || _config.wayPoints.empty()) return kNever;
  if (_phase == Phase::Moving) return 0.0f;
  // Walk the way points to come as the wait routine will, while each is where the mover stands.
  float still = std::max(0.0f, _phaseEndsAt - RealNow());
  Engine::Vector3 here = transform()->localPosition();
  int count = static_cast<int>(_config.wayPoints.size());
  int index = _currentIndex;
  int step = _indexAdditionAmount;
  bool first = _phase == Phase::Delaying;  // the delay ends in a move to the current way point
  // The bound covers a full round trip, so running out of steps means that no way point to come is
  // 0.1 or more away. Example: 1 s of waiting left, the next way point also here with a 2 s wait
  // at scale 0.5, the one after it elsewhere, gives 1 + 4 = 5 s.
  for (int n = 0; n < 2 * count + 2; ++n) {
    if (!first) {
      index = ((index + step) % count + count) % count;
      if (_config.shouldReturnAtEnd) {
        if (index == 0)
          step = 1;
        else if (index == count - 1)
          step = -1;
      }
    }
    first = false;
    if (Engine::Vector3::Distance(here, _initialPosition + _config.wayPoints[index].Position) >= 0.1f) return still;
    still += RealSeconds(_config.wayPoints[index].WaitDuration);
  }
  return kNever;
}

Engine::Routine Mover::WaitRoutine(Engine::Handle<Mover> mover) {
  if (!mover || mover->_config.wayPoints.empty()) co_return;
  Engine::WaitForSeconds wait{mover->_config.wayPoints[mover->_currentIndex].WaitDuration};
  co_yield wait;
  Mover* m = mover.Get();
  if (!m) co_return;
  int count = static_cast<int>(m->_config.wayPoints.size());
  // Adding count before the second remainder keeps a negative step in range, as % keeps the sign:
  // with 3 way points, 2 + 1 gives 0 and 0 - 1 gives 2.
  m->_currentIndex = ((m->_currentIndex + m->_indexAdditionAmount) % count + count) % count;
  if (m->gameObject()->activeInHierarchy()) m->Move();
  // Turning after Move is in time, because the step is next read when the following wait is over.
  // Three way points are visited as 0, 1, 2, 1, 0, 1.
  if (m->_config.shouldReturnAtEnd) {
    if (m->_currentIndex == 0)
      m->_indexAdditionAmount = 1;
    else if (m->_currentIndex == count - 1)
      m->_indexAdditionAmount = -1;
  }
}

// ---- rotater ---------------------------------------------------------------------------------

void Rotater::OnEnable() {
  if (!_config.playOnEnable) return;
  Engine::Handle<Rotater> self(this);
  _delayHandle = RoutineManager::DoAfterGivenTime(_config.delay, [self] {
    if (auto* r = self.Get()) r->_shouldPlay = true;
  });
}

void Rotater::OnDisable() {
  _shouldPlay = false;
  RoutineManager::StopChildRoutine(_delayHandle);
  _delayHandle = {};
}

void Rotater::FixedUpdate() {
  if (!_shouldPlay) return;
  float angle = _config.rotationSpeed * Engine::Time::fixedDeltaTime();
  Engine::Vector3 euler;
  switch (_config.direction) {
    case RotationDirection::X: euler.x = angle; break;
    case RotationDirection::Y: euler.y = angle; break;
    case RotationDirection::Z: euler.z = angle; break;
  }
  transform()->Rotate(euler);
}

// ---- scaler ----------------------------------------------------------------------------------

float Scaler::StillFor() const {
  if (_pulsing) return 0.0f;
  // _pulseStartsAt counts only while the delay routine runs; a value left from an earlier enable
  // is not read.
  if (!_delayHandle.IsRunning()) return kNever;
  return std::max(0.0f, _pulseStartsAt - RealNow());
}

void Scaler::OnEnable() {
  if (!_config.playOnEnable) return;
  _pulseStartsAt = RealNow() + _config.delay;
  Engine::Handle<Scaler> self(this);
  _delayHandle = RoutineManager::DoAfterGivenTime(_config.delay, [self] {
    Scaler* s = self.Get();
    if (!s) return;
    s->_pulsing = true;
    // The yoyo repeats without end, so OnDisable has to finish it. A duration of 1 s makes 2 s out
    // and back.
    Engine::Tweens::Scale(s->transform(), s->_config.toScale, s->_config.duration)
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Yoyo);
  });
}

void Scaler::OnDisable() {
  _pulsing = false;
  RoutineManager::StopChildRoutine(_delayHandle);
  _delayHandle = {};
  Engine::Tweens::Complete(transform(), false);
}

// ---- follower --------------------------------------------------------------------------------

void Follower::Update() {
  Engine::Transform* target = _target.Get();
  if (!target) return;
  // The offset is added as it is and does not turn with the target. Once the target is gone, the
  // follower stays at its last position.
  Engine::Vector3 position = target->position() + _offset;
  if (!position.IsFinite()) {
    Engine::Debug::LogError("Follower: refused a position that is not finite");
    return;
  }
  transform()->SetPosition(position);
}

}  // namespace LevelElements

#include "game/level_elements/motion_elements.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"

namespace LevelElements {

using Vennik::RoutineManager;

// ---- mover -----------------------------------------------------------------------------------

void Mover::OnEnable() {
  _currentIndex = 0;
  _indexAdditionAmount = 1;
  _initialPosition = transform()->localPosition();
  if (!_config.playOnEnable) return;
  Engine::Handle<Mover> self(this);
  _delayHandle = RoutineManager::DoAfterGivenTime(_config.delay, [self] {
    if (auto* mover = self.Get()) mover->Move();
  });
}

void Mover::OnDisable() {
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
  if (distance < 0.1f) {
    MoveToNextWayPoint();
    return;
  }
  if (!(_config.speed > 0.0f) || !std::isfinite(_config.speed)) {
    Engine::Debug::LogError("Mover: the speed must be a positive number");
    return;
  }
  Engine::Handle<Mover> self(this);
  Engine::Tweens::LocalMove(transform(), target, distance / _config.speed)
      .SetEase(Engine::Ease::Linear)
      .OnComplete([self] {
        if (auto* mover = self.Get()) mover->MoveToNextWayPoint();
      });
}

void Mover::MoveToNextWayPoint() {
  _waitRoutine = RoutineManager::StartChildRoutine(WaitRoutine(Engine::Handle<Mover>(this)));
}

Engine::Routine Mover::WaitRoutine(Engine::Handle<Mover> mover) {
  if (!mover || mover->_config.wayPoints.empty()) co_return;
  Engine::WaitForSeconds wait{mover->_config.wayPoints[mover->_currentIndex].WaitDuration};
  co_yield wait;
  Mover* m = mover.Get();
  if (!m) co_return;
  int count = static_cast<int>(m->_config.wayPoints.size());
  m->_currentIndex = ((m->_currentIndex + m->_indexAdditionAmount) % count + count) % count;
  if (m->gameObject()->activeInHierarchy()) m->Move();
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

void Scaler::OnEnable() {
  if (!_config.playOnEnable) return;
  Engine::Handle<Scaler> self(this);
  _delayHandle = RoutineManager::DoAfterGivenTime(_config.delay, [self] {
    Scaler* s = self.Get();
    if (!s) return;
    Engine::Tweens::Scale(s->transform(), s->_config.toScale, s->_config.duration)
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Yoyo);
  });
}

void Scaler::OnDisable() {
  RoutineManager::StopChildRoutine(_delayHandle);
  _delayHandle = {};
  Engine::Tweens::Complete(transform(), false);
}

// ---- follower --------------------------------------------------------------------------------

void Follower::Update() {
  Engine::Transform* target = _target.Get();
  if (!target) return;
  Engine::Vector3 position = target->position() + _offset;
  if (!position.IsFinite()) {
    Engine::Debug::LogError("Follower: refused a position that is not finite");
    return;
  }
  transform()->SetPosition(position);
}

}  // namespace LevelElements

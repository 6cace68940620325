/*
 * Runs a particle effect: its play state, its emission clock and the motion of its particles. Play
 * starts the clock; Simulate ages and moves the particles already there, then steps the clock
 * through the duration and passes each stretch to EmitWindow, which turns bursts and rate into
 * calls to Emit. New particles therefore first move in the next step. After a stop without
 * clearing, the remaining particles go on moving until they die.
 */
#include "engine/rendering/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"

namespace Engine {

namespace {
// Floors that keep the loops finite: a zero duration would never use up a looping step, and a zero
// repeat interval would never reach the end of the window.
constexpr double kMinDuration = 0.05;
constexpr double kMinRepeatInterval = 0.0001;
}  // namespace

ParticleSystem::Burst ParticleSystem::EmissionModule::GetBurst(int index) const {
  if (index < 0 || index >= burstCount()) return {};
  return bursts[static_cast<size_t>(index)];
}

void ParticleSystem::EmissionModule::SetBurst(int index, const Burst& burst) {
  if (index < 0 || index >= burstCount()) {
    Debug::LogError("ParticleSystem.SetBurst index " + std::to_string(index) + " out of range (" +
                    std::to_string(burstCount()) + " bursts)");
    return;
  }
  bursts[static_cast<size_t>(index)] = burst;
}

std::vector<ParticleSystem*> ParticleSystem::Targets(bool withChildren) {
  if (!withChildren || !gameObject()) return {this};
  return gameObject()->GetComponentsInChildren<ParticleSystem>(true);
}

// Only a start from Stopped resets the clock and the rate carry; resuming from Paused continues
// where it was. Neither removes particles left from before.
void ParticleSystem::PlaySelf() {
  if (_state == State::Playing) return;
  if (_state == State::Stopped) {
    _time = 0;
    _rateCarry = 0;
    _emitting = true;
  }
  _state = State::Playing;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
  _state = State::Stopped;
  _emitting = false;
  _time = 0;
  if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) _particles.clear();
}

void ParticleSystem::Play(bool withChildren) {
  for (auto* ps : Targets(withChildren)) ps->PlaySelf();
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  for (auto* ps : Targets(withChildren)) ps->StopSelf(behavior);
}

void ParticleSystem::Pause(bool withChildren) {
  for (auto* ps : Targets(withChildren))
    if (ps->_state == State::Playing) ps->_state = State::Paused;
}

void ParticleSystem::Clear(bool withChildren) {
  for (auto* ps : Targets(withChildren)) ps->_particles.clear();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (isEmitting() || !_particles.empty()) return true;
  if (!withChildren || !gameObject()) return false;
  for (auto* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    if (ps != this && (ps->isEmitting() || ps->particleCount() > 0)) return true;
  return false;
}

void ParticleSystem::Emit(int count) {
  Vector3 origin = transform() ? transform()->position() : Vector3::zero();
  Vector3 forward = transform() ? transform()->forward() : Vector3::forward();
  // Whatever would exceed maxParticles is dropped, not queued.
  for (int i = 0; i < count && particleCount() < _main.maxParticles; ++i) {
    Particle p;
    p.startLifetime = _main.startLifetime.Evaluate(Random::value());
    // Written as a negated test so that NaN is refused too. A particle born dead still uses up one
    // of the count.
    if (!(p.startLifetime > 0.0f)) continue;  // born dead
    p.remainingLifetime = p.startLifetime;
    p.startSize = _main.startSize.Evaluate(Random::value());
    p.startColor = _main.startColor.Evaluate(Random::value());
    p.position = origin;
    p.velocity = forward * _main.startSpeed.Evaluate(Random::value());
    _particles.push_back(p);
  }
}

// Emission due in [from, to) of the current cycle.
void ParticleSystem::EmitWindow(double from, double to) {
  if (!_emission.enabled || to <= from) return;
  for (const Burst& b : _emission.bursts) {
    double interval = std::max<double>(b.repeatInterval, kMinRepeatInterval);
    // Index of the first repeat at or after the window's start. With time 0.5, interval 1 and from
    // 2.0, ceil(1.5) gives 2, which fires at 2.5.
    double first = std::max(0.0, std::ceil((from - b.time) / interval));
    for (double c = first;; c += 1.0) {
      // A cycleCount of 0 or less sets no limit on the repeats.
      if (b.cycleCount > 0 && c >= b.cycleCount) break;
      double at = b.time + c * interval;
      // The end is exclusive, so a burst exactly on a boundary fires in the next window and not in
      // both.
      if (at >= to) break;
      if (at < from) continue;
      if (b.probability < 1.0f && Random::value() > b.probability) continue;
      Emit(static_cast<int>(std::lround(std::max(0.0f, b.count.Evaluate(Random::value())))));
      if (particleCount() >= _main.maxParticles) break;
    }
  }
  // The fraction is carried between steps: a rate of 10 with steps of 0.02 adds 0.2 each time,
  // about one particle every five steps.
  _rateCarry += std::max(0.0f, _emission.rateOverTime.Evaluate(Random::value())) * (to - from);
  if (_rateCarry >= 1.0) {
    double whole = std::floor(_rateCarry);
    _rateCarry -= whole;
    Emit(static_cast<int>(whole));
  }
}

void ParticleSystem::Simulate(float dt) {
  // The negated comparison rejects NaN as well as negative steps.
  if (_state == State::Paused || !(dt >= 0.0f)) return;
  Vector3 gravity = Vector3{0.0f, -9.81f, 0.0f} * _main.gravityModifier;
  for (Particle& p : _particles) {
    p.remainingLifetime -= dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  _particles.erase(std::remove_if(_particles.begin(), _particles.end(),
                                  [](const Particle& p) { return p.remainingLifetime <= 0.0f; }),
                   _particles.end());
  if (_state != State::Playing) return;

  const double duration = std::max<double>(_main.duration, kMinDuration);
  double left = dt;
  while (_emitting) {
    // A step may cross the end of a cycle. With duration 1, _time 0.9 and dt 0.3, a looping system
    // emits for 0.9 to 1.0, wraps, then emits for 0 to 0.2.
    double to = std::min(_time + left, duration);
    EmitWindow(_time, to);
    left -= to - _time;
    _time = to;
    if (_time < duration) break;
    if (!_main.loop) {
      _emitting = false;
      break;
    }
    _time = 0;  // next cycle; its bursts fire again
    if (left <= 0.0) break;
  }
  // A one-shot effect counts as playing until its last particle dies; from Stopped, the next Play
  // starts at time 0.
  if (!_emitting && _particles.empty()) _state = State::Stopped;
}

void ParticleSystem::Awake() { Runtime::Current().Service<RenderingSystem>().Register(this); }

void ParticleSystem::OnEnable() {
  // Starts this system alone, since particle systems on children get their own OnEnable.
  if (_main.playOnAwake) Play(false);
}

// An inactive effect shows nothing; it starts afresh when the object comes back.
void ParticleSystem::OnDisable() { StopSelf(ParticleSystemStopBehavior::StopEmittingAndClear); }

}  // namespace Engine

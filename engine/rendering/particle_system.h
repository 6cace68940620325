#pragma once
// Particle systems as data with a simple headless simulation: particles are emitted by rate and
// bursts while playing, start with values drawn from the main module, move with their start
// speed along the emitter's forward axis and die at the end of their lifetime. The simulation
// runs once per frame after LateUpdate (scaled time unless main().useUnscaledTime).

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine {

enum class ParticleSystemCurveMode { Constant, TwoConstants };
enum class ParticleSystemGradientMode { Color, TwoColors };
enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// A value that is either one constant or drawn between two constants.
struct MinMaxCurve {
  ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
  float constantMin = 0.0f;
  float constantMax = 0.0f;

  MinMaxCurve(float constant = 0.0f) : constantMin(constant), constantMax(constant) {}  // NOLINT: implicit
  MinMaxCurve(float min, float max) : mode(ParticleSystemCurveMode::TwoConstants), constantMin(min), constantMax(max) {}
  // The value in Constant mode.
  float constant() const { return constantMax; }
  // t in 0..1 picks between the constants.
  float Evaluate(float t) const {
    return mode == ParticleSystemCurveMode::Constant ? constantMax : Mathf::Lerp(constantMin, constantMax, t);
  }
  bool operator==(const MinMaxCurve&) const = default;
};

// A colour that is either one colour or drawn between two.
struct MinMaxGradient {
  ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
  Color colorMin = Color::white();
  Color colorMax = Color::white();

  MinMaxGradient(Color color = Color::white()) : colorMin(color), colorMax(color) {}  // NOLINT: implicit
  MinMaxGradient(Color min, Color max) : mode(ParticleSystemGradientMode::TwoColors), colorMin(min), colorMax(max) {}
  Color color() const { return colorMax; }
  Color Evaluate(float t) const {
    return mode == ParticleSystemGradientMode::Color ? colorMax : Color::Lerp(colorMin, colorMax, t);
  }
  bool operator==(const MinMaxGradient&) const = default;
};

class ParticleSystem : public Component {
 public:
  struct Burst {
    float time = 0.0f;          // seconds into the cycle
    MinMaxCurve count = 30.0f;  // particles per burst, rounded to the nearest whole number
    int cycleCount = 1;         // 0: repeat for the rest of the cycle
    float repeatInterval = 0.01f;
    float probability = 1.0f;
    Burst() = default;
    Burst(float time_, MinMaxCurve count_, int cycles = 1, float interval = 0.01f)
        : time(time_), count(count_), cycleCount(cycles), repeatInterval(interval) {}
  };
  struct MainModule {
    float duration = 5.0f;  // seconds of one emission cycle (at least 0.05)
    bool loop = true;
    MinMaxCurve startLifetime = 5.0f;
    MinMaxCurve startSpeed = 5.0f;
    MinMaxCurve startSize = 1.0f;
    MinMaxGradient startColor = Color::white();
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    bool playOnAwake = true;  // plays whenever the object becomes active
    bool useUnscaledTime = false;
  };
  struct EmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime = 10.0f;  // particles per second
    std::vector<Burst> bursts;
    int burstCount() const { return static_cast<int>(bursts.size()); }
    Burst GetBurst(int index) const;               // a default burst when out of range
    void SetBurst(int index, const Burst& burst);  // out of range: error line, nothing changes
    void SetBursts(std::vector<Burst> list) { bursts = std::move(list); }
  };
  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float startSize;
    Color startColor;
    float startLifetime;
    float remainingLifetime;
  };

  MainModule& main() { return _main; }
  const MainModule& main() const { return _main; }
  EmissionModule& emission() { return _emission; }
  const EmissionModule& emission() const { return _emission; }

  // Starts a stopped system from the beginning of its cycle (bursts fire again), resumes a paused
  // one; a playing one goes on.
  void Play(bool withChildren = true);
  // Ends emission; live particles play out, or vanish with StopEmittingAndClear.
  void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  // Removes every live particle; playing goes on.
  void Clear(bool withChildren = true);
  // Emits at once, playing or not.
  void Emit(int count);

  bool isPlaying() const { return _state == State::Playing; }
  bool isPaused() const { return _state == State::Paused; }
  bool isEmitting() const { return _state == State::Playing && _emitting; }
  // Not playing and no particle left.
  bool isStopped() const { return _state == State::Stopped && _particles.empty(); }
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(_particles.size()); }
  const std::vector<Particle>& particles() const { return _particles; }
  float time() const { return static_cast<float>(_time); }

  // Moves the simulation by dt seconds; the rendering system calls it every frame.
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class State { Stopped, Playing, Paused };
  std::vector<ParticleSystem*> Targets(bool withChildren);
  void PlaySelf();
  void StopSelf(ParticleSystemStopBehavior behavior);
  void EmitWindow(double from, double to);

  MainModule _main;
  EmissionModule _emission;
  std::vector<Particle> _particles;
  State _state = State::Stopped;
  bool _emitting = false;
  double _time = 0;  // seconds into the current cycle
  double _rateCarry = 0;
};

}  // namespace Engine

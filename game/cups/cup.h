#pragma once
// Cups: the targets of a throw. A cup notices a ball dropping into its opening, tells the game
// what kind of hit it was and plays its collection. The ordinary cup is removed about 0.75 s
// after the hit; a bonus cup shrinks and takes balls again; the blocker, time-toggle and linked
// cups add movement or a condition to the ordinary one.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/rendering/particle_system.h"
#include "engine/routines/routine.h"
#include "game/presentation/presentation_pool_views.h"

namespace Engine {
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class Transform;
}  // namespace Engine

namespace Signals::Logic {
struct BallMissedSignal;
struct BallEnteredToCupSignal;
}  // namespace Signals::Logic

class Ball;

class Cup : public Engine::Component, public Engine::Injectable<Cup> {
 public:
  static constexpr const char* Tag = "Cup";
  static constexpr const char* BallTag = "Ball";
  static constexpr const char* EmissionColor = "_EmissionColor";

  void Construct(Engine::SignalBus& signalBus, Core::View::SplashParticleView::Pool& splashParticlePool);
  // The parts a cup template wires up: body renderer and mesh holder, and where splashes start.
  void SetParts(Engine::MeshRenderer* bodyMeshRenderer, Engine::MeshFilter* bodyMeshFilter,
                Engine::Transform* splashContainer);

  Engine::Transform* SplashContainer() const { return _splashContainer.Get(); }
  Engine::MeshRenderer* BodyMeshRenderer() const { return _bodyMeshRenderer.Get(); }
  const std::shared_ptr<Engine::Material>& BodyCopyMaterial() const { return _bodyCopyMaterial; }

  Engine::Vector3 InitialScale = Engine::Vector3::one();
  Engine::Vector3 InitialRotation;
  bool IsCollected = false;
  bool IsCollidedWithBall = false;

  void OnBallThrew();
  // The trigger entry of the cup's opening.
  void HandleBallEntry(Engine::Collider& collider);
  // A touch of the cup's solid body by a ball at that contact.
  void HandleBodyContact(Engine::Vector3 contactNormal);
  void ChangeMaterial(std::shared_ptr<Engine::Material> material, std::shared_ptr<Engine::Material> copyMaterial);
  void ChangeMesh(std::shared_ptr<Engine::Mesh> mesh);
  void PlayShakeAnimation(Engine::Vector3 contactNormal);

  void Start() final;
  void OnDestroy() final;
  void OnTriggerEnter(Engine::Collider& other) override { HandleBallEntry(other); }
  void OnCollisionEnter(const Engine::Collision& collision) override;

 protected:
  virtual void OnStartHook();
  virtual void OnTeardownHook();
  virtual void CollectOperation() = 0;

  Engine::SignalBus* SignalBus = nullptr;
  Core::View::SplashParticleView::Pool* SplashParticlePool = nullptr;

 private:
  std::shared_ptr<Engine::Material> _bodyCopyMaterial;
  Engine::Handle<Engine::MeshRenderer> _bodyMeshRenderer;
  Engine::Handle<Engine::MeshFilter> _bodyMeshFilter;
  Engine::Handle<Engine::Transform> _splashContainer;
  Engine::SignalSubscription _threwSubscription;
  bool _subscribed = false;
};

class DefaultCup : public Cup {
 public:
  // The latest a collection's splash goes back to its pool, real seconds after it began.
  static constexpr float SplashReturnDelay = 1.5f;
  // The collection's splash while it plays (null before a hit and once returned).
  Core::View::SplashParticleView* ActiveSplash() const { return _splash.Get(); }

 protected:
  void CollectOperation() override;

 private:
  Engine::Handle<Core::View::SplashParticleView> _splash;
  std::shared_ptr<bool> _splashReturned;
};

class BonusCup : public Cup {
 public:
  BonusCup() = default;
  BonusCup(float minScale, float maxScale) : _minScale(minScale), _maxScale(maxScale) {}

  float MinScale() const { return _minScale; }
  float MaxScale() const { return _maxScale; }
  void SetCoinEffect(Engine::ParticleSystem* coinEffect) {
    _coinEffect = Engine::Handle<Engine::ParticleSystem>(coinEffect);
  }
  Engine::ParticleSystem* CoinEffect() const { return _coinEffect.Get(); }

  void ScaleUp();
  void ScaleDown();
  void OnBallMissed();

 protected:
  void OnStartHook() override;
  void OnTeardownHook() override;
  void CollectOperation() override;

 private:
  float _minScale = 0.5f;
  float _maxScale = 1.0f;
  Engine::Handle<Engine::ParticleSystem> _coinEffect;
  Engine::MinMaxCurve _coinEffectInitialCurve;
  float _initialBurstCount = 0.0f;
  Engine::SignalSubscription _missedSubscription;
};

class BlockerCup : public DefaultCup {
 public:
  struct Config {
    float delay = 0.0f;
    float waitTimeAtTop = 1.0f;
    float waitTimeAtBottom = 1.0f;
    float duration = 0.5f;
  };
  BlockerCup() = default;
  explicit BlockerCup(Config config) : _config(config) {}
  // The blocker's pose as given is its closed pose; it turns about its local x axis from there.
  void SetBlocker(Engine::Transform* blocker);
  Engine::Transform* Blocker() const { return _blocker.Get(); }
  bool IsAtTop() const { return _isAtTop; }
  const Config& config() const { return _config; }
  // Whether the blocker lies folded away, clear of the opening, all the time from `from` to `to`
  // real seconds from now (as its routine will turn it at the current time scale).
  bool OpenThrough(float from, float to) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  static Engine::Routine RotateRoutine(Engine::Handle<BlockerCup> cup);
  Config _config;
  // Real time the current turn (or the first delay, when _delaying) began.
  float _phaseStartedAt = 0.0f;
  bool _delaying = false;
  bool _running = false;
  Engine::Handle<Engine::Transform> _blocker;
  Engine::Vector3 _closedEuler;
  bool _isAtTop = false;
  Engine::RoutineHandle _rotateRoutine;
};

class TimeToggleCup : public DefaultCup {
 public:
  struct Config {
    float delay = 0.0f;
    float waitTimeAtTop = 1.0f;
    float waitTimeAtBottom = 1.0f;
    float moveDuration = 0.5f;
    Engine::Vector3 toggleRelativePosition;
  };
  TimeToggleCup() = default;
  explicit TimeToggleCup(Config config) : _config(config) {}
  void SetMain(Engine::Transform* main) { _main = Engine::Handle<Engine::Transform>(main); }
  bool IsAtBottom() const { return _isAtBottom; }
  const Config& config() const { return _config; }
  // Whether the body rests at its first place all the time from `from` to `to` real seconds from
  // now (as its routine will move it at the current time scale).
  bool AtRestThrough(float from, float to) const;

 protected:
  void OnStartHook() override;
  void OnTeardownHook() override;

 private:
  static Engine::Routine ToggleRoutine(Engine::Handle<TimeToggleCup> cup);
  Config _config;
  float _phaseStartedAt = 0.0f;
  bool _delaying = false;
  bool _running = false;
  Engine::Handle<Engine::Transform> _main;
  bool _isAtBottom = false;
  Engine::Vector3 _initialPosition;
  Engine::RoutineHandle _toggleRoutine;
};

class LinkedCup : public DefaultCup {
 public:
  void SetMain(Engine::Transform* main) { _main = Engine::Handle<Engine::Transform>(main); }
  void SetLinkedCup(DefaultCup* linked) { _linkedCup = Engine::Handle<DefaultCup>(linked); }
  void Close();
  void Open();
  bool IsOpen() const;
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);

  void OnDisable() override;

 protected:
  void OnStartHook() override;

 private:
  Engine::Handle<Engine::Transform> _main;
  Engine::Handle<DefaultCup> _linkedCup;
  Engine::Vector3 _initialMainScale = Engine::Vector3::one();
  Engine::SignalSubscription _enteredSubscription;
  bool _subscribed = false;
};

#pragma once
// The thrown ball and its pool. One pool serves both sides' throwers.

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/templates.h"
#include "engine/di/di_container.h"
#include "engine/di/memory_pool.h"
#include "engine/di/signal_bus.h"
#include "game/data/game_settings.h"
#include "game/data/material_container.h"
#include "game/presentation/presentation_pool_views.h"

namespace Engine {
class Material;
class MeshRenderer;
class Rigidbody;
class Runtime;
class TrailRenderer;
}  // namespace Engine

class Ball : public Engine::Component, public Engine::Injectable<Ball> {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/Ball";
  // Balls sit on a layer of their own that does not collide with itself: two balls may overlap at
  // the launch point before the first step.
  static constexpr int Layer = 10;
  static constexpr const char* LayerName = "Ball";
  // The template's sphere: at scale s the ball's radius is s x this.
  static constexpr float TemplateRadius = 0.5f;
  static constexpr float Mass = 0.05f;
  static constexpr const char* TableTag = "Table";

  // Registers the ball's template; the template also keeps balls from colliding with balls.
  static void RegisterTemplate(Engine::TemplateRegistry& templates);
  // The layer's name and the ball-ball exclusion on the runtime's physics world.
  static void DefineLayer(Engine::Runtime& runtime);

  // The ball touched the table since it was last cleared; read by the cups.
  bool IsCollidedWithGround = false;

  // The fire particle pool is looked up on first use, so making balls does not build it early.
  void Construct(Engine::SignalBus& signalBus, Engine::DiContainer& container);

  Engine::Rigidbody* Rigidbody();
  Engine::TrailRenderer* TrailRenderer();
  Engine::MeshRenderer* MeshRenderer();

  // true: the body moves freely; false: all positions and rotations frozen.
  void EnableMovement(bool status);
  // Marks the ball thrown. A velocity that is not finite is refused with an error line.
  void SetVelocity(Engine::Vector3 velocity);
  // Rescales so the x scale equals radius, keeping the proportions.
  void Scale(float radius);
  void ChangeMaterial(std::shared_ptr<Engine::Material> material);
  void ChangeTrailMaterial(std::shared_ptr<Engine::Material> material);
  void EnableComboEffect(bool status);
  void Clear();

  bool IsThrown() const { return _isThrown; }
  int CollisionWithGroundCount() const { return _collisionWithGroundCount; }
  Core::View::FireParticleView* ActiveFireParticle() const { return _activeFireParticle.Get(); }

  void OnDisable() override { Clear(); }
  void OnCollisionEnter(const Engine::Collision& collision) override;

 private:
  Engine::Handle<Engine::Rigidbody> _rigidbody;
  Engine::Handle<Engine::TrailRenderer> _trailRenderer;
  Engine::Handle<Engine::MeshRenderer> _meshRenderer;
  Engine::SignalBus* _signalBus = nullptr;
  Core::View::FireParticleView::Pool* FireParticlePool();
  std::weak_ptr<Engine::DiContainer> _container;
  Core::View::FireParticleView::Pool* _fireParticlePool = nullptr;
  bool _isThrown = false;
  int _collisionWithGroundCount = 0;
  Engine::Handle<Core::View::FireParticleView> _activeFireParticle;
};

class Ball::Pool : public Engine::MemoryPool<Ball> {
 public:
  static constexpr int Size = 6;
  static constexpr const char* GroupName = "Pool-Ball";
  using Inject = Engine::Deps<Engine::SignalBus, Core::Data::GameSettings, Core::Data::MaterialContainer>;

  Pool(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
       Core::Data::MaterialContainer& materialContainer);
  ~Pool() override;

  Ball* LastSpawnedBall() const { return _lastSpawnedBall.Get(); }

 protected:
  void OnCreated(Ball& ball) override;
  void OnSpawned(Ball& ball) override;
  void OnDespawned(Ball& ball) override;

 private:
  void OnBounceShotOccured();

  Engine::SignalBus& _signalBus;
  Core::Data::GameSettings& _gameSettings;
  Core::Data::MaterialContainer& _materialContainer;
  Engine::Handle<Ball> _lastSpawnedBall;
  Engine::SignalSubscription _bounceSubscription;
};

/*
 * Holds the thrown ball and the pool that recycles it. A ball counts ground hits only between
 * SetVelocity, which marks it as thrown, and Clear, which the pool calls on despawn. The pool also
 * sets the radius and rotation on spawn, and recolours the latest ball when a bounce shot is
 * signalled. Component getters look up on first use and cache a handle.
 */
#include "game/ball/ball.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/trail_renderer.h"
#include "game/level_elements/caught_object.h"
#include "game/signals/signals.h"

using Signals::Logic::BallCollidedWithGroundSignal;
using Signals::Logic::BounceShotOccuredSignal;

// Balls share one layer that ignores itself, so they pass through each other. Call this before
// balls are in play.
void Ball::DefineLayer(Engine::Runtime& runtime) {
  runtime.Tags().DefineLayer(Layer, LayerName);
  runtime.Service<Engine::PhysicsWorld>().IgnoreLayerCollision(Layer, Layer, true);
}

void Ball::RegisterTemplate(Engine::TemplateRegistry& templates) {
  templates.Register(TemplatePath, [](Engine::Transform* parent) {
    Engine::GameObject* go = Engine::GameObject::Create("Ball", parent);
    go->SetTag("Ball");
    go->SetLayer(Layer);
    auto* sphere = go->AddComponent<Engine::SphereCollider>();
    sphere->SetRadius(TemplateRadius);
    auto material = std::make_shared<Engine::PhysicMaterial>("Ball");
    material->bounciness = 0.75f;
    material->dynamicFriction = 0.2f;
    material->staticFriction = 0.2f;
    sphere->SetSharedMaterial(std::move(material));
    auto* body = go->AddComponent<Engine::Rigidbody>();
    body->SetMass(Mass);
    body->SetAngularDrag(0.5f);
    body->SetInterpolation(Engine::RigidbodyInterpolation::Interpolate);
    auto* filter = go->AddComponent<Engine::MeshFilter>();
    filter->SetSharedMesh(Engine::Mesh::CreatePrimitive(Engine::PrimitiveType::Sphere));
    go->AddComponent<Engine::MeshRenderer>();
    auto* trail = go->AddComponent<Engine::TrailRenderer>();
    trail->SetTime(0.25f);
    trail->SetStartWidth(0.6f);
    trail->SetEndWidth(0.0f);
    go->AddComponent<Ball>();
    return go;
  });
}

// The container is held weakly, so a ball does not keep it alive. weak_from_this needs a container
// owned by a shared_ptr; otherwise the pointer stays empty and no fire particles are found.
void Ball::Construct(Engine::SignalBus& signalBus, Engine::DiContainer& container) {
  _signalBus = &signalBus;
  _container = container.weak_from_this();
}

// A failed lookup is not remembered: while the pool is null, the next call tries again.
Core::View::FireParticleView::Pool* Ball::FireParticlePool() {
  if (!_fireParticlePool) {
    if (auto container = _container.lock())
      _fireParticlePool = container->TryResolve<Core::View::FireParticleView::Pool>();
  }
  return _fireParticlePool;
}

Engine::Rigidbody* Ball::Rigidbody() {
  if (!_rigidbody) _rigidbody = Engine::Handle<Engine::Rigidbody>(GetComponent<Engine::Rigidbody>());
  return _rigidbody.Get();
}
Engine::TrailRenderer* Ball::TrailRenderer() {
  if (!_trailRenderer) _trailRenderer = Engine::Handle<Engine::TrailRenderer>(GetComponent<Engine::TrailRenderer>());
  return _trailRenderer.Get();
}
Engine::MeshRenderer* Ball::MeshRenderer() {
  if (!_meshRenderer) _meshRenderer = Engine::Handle<Engine::MeshRenderer>(GetComponent<Engine::MeshRenderer>());
  return _meshRenderer.Get();
}

// Freezing position and rotation holds the ball still without removing its body.
void Ball::EnableMovement(bool status) {
  if (auto* body = Rigidbody())
    body->SetConstraints(status ? Engine::RigidbodyConstraints::None
                                : Engine::RigidbodyConstraints::FreezePosition |
                                      Engine::RigidbodyConstraints::FreezeRotation);
}

// A NaN or infinite velocity is refused before anything changes, so the ball does not count as
// thrown either.
void Ball::SetVelocity(Engine::Vector3 velocity) {
  if (!velocity.IsFinite()) {
    Engine::Debug::LogError("Ball: refused a launch velocity that is not finite");
    return;
  }
  _isThrown = true;
  if (auto* body = Rigidbody()) body->SetVelocity(velocity);
}

// Brings the local x scale to the radius and multiplies y and z by the same factor, which keeps
// the proportions. From a scale of (2, 2, 2), a radius of 0.5 gives the factor 0.25 and the scale
// (0.5, 0.5, 0.5).
void Ball::Scale(float radius) {
  if (!std::isfinite(radius) || radius <= 0.0f) {
    Engine::Debug::LogError("Ball: refused a radius that is not a positive number");
    return;
  }
  Engine::Vector3 scale = transform()->localScale();
  // The factor divides by scale.x, so a zero or non-finite scale is first replaced by one.
  if (scale.x == 0.0f || !scale.IsFinite()) scale = Engine::Vector3::one();
  transform()->SetLocalScale(scale * (radius / scale.x));
}

void Ball::ChangeMaterial(std::shared_ptr<Engine::Material> material) {
  if (auto* r = MeshRenderer()) r->SetSharedMaterial(std::move(material));
}

void Ball::ChangeTrailMaterial(std::shared_ptr<Engine::Material> material) {
  if (auto* r = TrailRenderer()) r->SetSharedMaterial(std::move(material));
}

void Ball::EnableComboEffect(bool status) {
  if (status) {
    auto* pool = FireParticlePool();
    if (!pool) return;
    auto* fire = pool->Spawn();
    if (!fire) return;
    fire->transform()->SetParent(transform(), false);
    fire->transform()->SetLocalPosition(Engine::Vector3::zero());
    _activeFireParticle = Engine::Handle<Core::View::FireParticleView>(fire);
    return;
  }
  if (auto* fire = _activeFireParticle.Get()) {
    // The handle is emptied before the despawn, so the ball no longer refers to a particle that is
    // back in the pool.
    _activeFireParticle.Reset();
    if (auto* pool = FireParticlePool()) pool->Despawn(fire);
  }
}

void Ball::Clear() {
  IsCollidedWithGround = false;
  _isThrown = false;
  _collisionWithGroundCount = 0;
  EnableComboEffect(false);
  if (auto* trail = TrailRenderer()) trail->Clear();
  // The true argument includes inactive children, so caught objects that are hidden are cleared as
  // well.
  for (auto* caught : GetComponentsInChildren<LevelElements::CaughtObject>(true)) caught->Clear();
}

// Table contacts before the throw are ignored, so a ball resting there is not a hit. The signal
// fires while the counter is 0, 1 or 2, which means at most three times until Clear; later hits
// only set the flag again.
void Ball::OnCollisionEnter(const Engine::Collision& collision) {
  if (!_isThrown) return;
  Engine::GameObject* other = collision.gameObject();
  if (!other || !other->CompareTag(TableTag)) return;
  IsCollidedWithGround = true;
  if (_collisionWithGroundCount <= 2) {
    // Without contact points, the ball's own position stands in for the place of the hit.
    Engine::Vector3 point = collision.contactCount() > 0 ? collision.contacts[0].point : transform()->position();
    ++_collisionWithGroundCount;
    if (_signalBus) _signalBus->Fire(BallCollidedWithGroundSignal(Engine::Handle<Ball>(this), point));
  }
}

// ---- pool ------------------------------------------------------------------------------------

Ball::Pool::Pool(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                 Core::Data::MaterialContainer& materialContainer)
    : _signalBus(signalBus), _gameSettings(gameSettings), _materialContainer(materialContainer) {
  _bounceSubscription =
      _signalBus.Subscribe<BounceShotOccuredSignal>([this](const BounceShotOccuredSignal&) { OnBounceShotOccured(); });
}

// The subscribed lambda captures this pool, so it must be removed before the pool is gone.
Ball::Pool::~Pool() { _signalBus.Unsubscribe(_bounceSubscription); }

void Ball::Pool::OnCreated(Ball& ball) {
  MemoryPool::OnCreated(ball);
  ball.Scale(_gameSettings.BallRadius);
}

// The radius is set again on each spawn, so a reused ball follows the current BallRadius.
void Ball::Pool::OnSpawned(Ball& ball) {
  ball.Scale(_gameSettings.BallRadius);
  ball.transform()->SetEulerAngles(Engine::Vector3::zero());
  MemoryPool::OnSpawned(ball);
  _lastSpawnedBall = Engine::Handle<Ball>(&ball);
}

// Clear returns the fire particle and resets the hit state. The standard materials then undo a
// bounce shot's look, so the next spawn starts plain.
void Ball::Pool::OnDespawned(Ball& ball) {
  MemoryPool::OnDespawned(ball);
  ball.Clear();
  ball.ChangeMaterial(_materialContainer.Ball);
  ball.ChangeTrailMaterial(_materialContainer.BallTrail);
}

// Only the ball spawned last changes its look. The handle is empty before the first spawn or once
// that ball is destroyed, and then nothing happens.
void Ball::Pool::OnBounceShotOccured() {
  Ball* ball = _lastSpawnedBall.Get();
  if (!ball) return;
  ball->ChangeMaterial(_materialContainer.AdditionalBall);
  ball->ChangeTrailMaterial(_materialContainer.AdditionBallTrail);
}

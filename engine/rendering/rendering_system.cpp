/*
 * Registers woken components and steps particles and trails once per frame. The constructor hooks
 * Simulate into the LateUpdate phase; it refreshes the lists of live pointers from the handles,
 * skips what should not run and advances the rest. Default assets are made on first request and
 * then shared.
 */
#include "engine/rendering/rendering_system.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/light.h"
#include "engine/rendering/material.h"
#include "engine/rendering/particle_system.h"
#include "engine/rendering/renderer.h"
#include "engine/rendering/trail_renderer.h"

namespace Engine {

RenderingSystem::RenderingSystem(Runtime& runtime) : _runtime(runtime) {
  _hook = _runtime.AddHook(FramePhase::LateUpdate, [this] { Simulate(); });
}

// The hook captures this, so it must not outlive the system.
RenderingSystem::~RenderingSystem() { _runtime.RemoveHook(_hook); }

void RenderingSystem::SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    Debug::LogError("Screen size must be positive, got " + std::to_string(width) + " x " + std::to_string(height));
    return;
  }
  _width = width;
  _height = height;
}

void RenderingSystem::Register(Renderer* renderer) {
  Add(_renderers, renderer);
  // A trail sits in two lists: one for drawing, one for sampling.
  if (auto* trail = dynamic_cast<TrailRenderer*>(renderer)) Add(_trails, trail);
}
void RenderingSystem::Register(Camera* camera) { Add(_cameras, camera); }
void RenderingSystem::Register(Light* light) { Add(_lights, light); }
void RenderingSystem::Register(ParticleSystem* system) { Add(_particles, system); }

std::shared_ptr<Material> RenderingSystem::DefaultMaterial() {
  if (!_defaultMaterial) _defaultMaterial = std::make_shared<Material>("Standard", "Default-Material");
  return _defaultMaterial;
}

std::shared_ptr<Mesh> RenderingSystem::PrimitiveMesh(PrimitiveType type) {
  auto& mesh = _primitives[type];
  if (!mesh) mesh = Mesh::CreatePrimitive(type);
  return mesh;
}

namespace {
bool Runs(const Component& c) { return c.isActiveAndEnabled() && !c.gameObject()->IsDestroyPending(); }
}  // namespace

void RenderingSystem::Simulate() {
  // The loop walks a separate pointer list, so a system that registers during a step cannot
  // disturb it and gets its first step next frame.
  for (ParticleSystem* ps : LiveInto(_particles, _particlesNow)) {
    if (!Runs(*ps)) continue;
    float dt = ps->main().useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    Runtime::Guard(ps, "ParticleSystem", [&] { ps->Simulate(dt); });
  }
  // Read once, so all trails sample at the same moment.
  double now = Time::timeAsDouble();
  for (TrailRenderer* trail : LiveInto(_trails, _trailsNow))
    if (Runs(*trail)) trail->Sample(now);
}

}  // namespace Engine

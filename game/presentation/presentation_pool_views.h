#pragma once
// Pooled views of the match presentation: lines, path points and particles.

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/di/memory_pool.h"
#include "engine/rendering/line_renderer.h"
#include "engine/rendering/particle_system.h"

namespace Core::View {

// The trajectory preview's line: points written into the object's line renderer.
class LineView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/LineView";
  void SetPositionCount(int count);
  void SetPosition(int index, Engine::Vector3 position);
  void Clear() { SetPositionCount(0); }
  // The object's line renderer, found on first use (made when the object has none).
  Engine::LineRenderer* LineRenderer();

 private:
  Engine::Handle<Engine::LineRenderer> _lineRenderer;
};

// A returned line is emptied at once and hidden a physics step later.
class LineView::Pool : public Engine::MemoryPool<LineView> {
 public:
  static constexpr int Size = 3;
  static constexpr const char* GroupName = "Pool-Line";

 protected:
  void OnDespawned(LineView& item) override;
};

// A marker of the preview's mesh variant; its users rescale it while they hold it.
class MeshPathPointView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/MeshPathPointView";
  Engine::Vector3 InitialScale{1, 1, 1};
};

// A taken marker notes its scale; a returned one goes back to it.
class MeshPathPointView::Pool : public Engine::MemoryPool<MeshPathPointView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-MeshPathPoint";

 protected:
  void OnSpawned(MeshPathPointView& item) override;
  void OnDespawned(MeshPathPointView& item) override;
};

class SplashParticleView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/SplashParticleView";
};

class SplashParticleView::Pool : public Engine::MemoryPool<SplashParticleView> {
 public:
  static constexpr int Size = 3;
  static constexpr const char* GroupName = "Pool-SplashParticle";
};

class RingWaveParticleView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/RingWaveParticleView";
  // The authored start size of the effect's particles.
  static constexpr float ParticleStartSize = 4.0f;
  // The object's particle system, found on first use; null when it has none.
  Engine::ParticleSystem* ParticleSystem();
  // Restarts the effect from the beginning.
  void Play();

 private:
  Engine::Handle<Engine::ParticleSystem> _particleSystem;
};

class RingWaveParticleView::Pool : public Engine::MemoryPool<RingWaveParticleView> {
 public:
  static constexpr int Size = 2;
  static constexpr const char* GroupName = "Pool-RingWaveParticle";
};

class BounceMarkParticleView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/BounceMarkParticleView";
  // The authored start size of the effect's particles.
  static constexpr float ParticleStartSize = 4.0f;
  // The object's particle system, found on first use; null when it has none.
  Engine::ParticleSystem* ParticleSystem();
  // Restarts the effect from the beginning.
  void Play();

 private:
  Engine::Handle<Engine::ParticleSystem> _particleSystem;
};

class BounceMarkParticleView::Pool : public Engine::MemoryPool<BounceMarkParticleView> {
 public:
  static constexpr int Size = 2;
  static constexpr const char* GroupName = "Pool-BounceMarkParticle";
};

class FireParticleView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/FireParticleView";
};

class FireParticleView::Pool : public Engine::MemoryPool<FireParticleView> {
 public:
  static constexpr int Size = 3;
  static constexpr const char* GroupName = "Pool-SplashParticle";
};

class CirclePointView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/CirclePointView";
};

class CirclePointView::Pool : public Engine::MemoryPool<CirclePointView> {
 public:
  static constexpr int Size = 1;
  static constexpr const char* GroupName = "Pool-CirclePoint";
};

// Registers one template per view (a root object carrying the view), plus the cola variants
// of the splash and ring-wave particles.
void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates);

}  // namespace Core::View

#pragma once
// Pooled views of the match presentation: lines, path points and particles.

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/di/memory_pool.h"
#include "engine/rendering/particle_system.h"

namespace Core::View {

class LineView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/LineView";
};

class LineView::Pool : public Engine::MemoryPool<LineView> {
 public:
  static constexpr int Size = 3;
  static constexpr const char* GroupName = "Pool-Line";
};

class MeshPathPointView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/MeshPathPointView";
};

class MeshPathPointView::Pool : public Engine::MemoryPool<MeshPathPointView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-MeshPathPoint";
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

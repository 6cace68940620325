/*
 * Gives the pooled views their behaviour: drawing lines, resetting returned items and replaying
 * particle effects. RegisterPooledViewTemplates supplies the objects, the pool hooks prepare them
 * when taken or returned, and the views look up their renderer or particle system on first use and
 * keep a handle to it.
 */
#include "game/presentation/presentation_pool_views.h"

#include "engine/core/component_template.h"
#include "framework/routines/routine_manager.h"

namespace Core::View {

using Engine::RegisterComponentTemplate;

// An empty handle triggers the search, so a later call is cheap and the result is null only if the
// renderer can be neither found nor added.
Engine::LineRenderer* LineView::LineRenderer() {
  if (!_lineRenderer) {
    auto* found = GetComponent<Engine::LineRenderer>();
    _lineRenderer =
        Engine::Handle<Engine::LineRenderer>(found ? found : gameObject()->AddComponent<Engine::LineRenderer>());
  }
  return _lineRenderer.Get();
}

// A negative count is treated as 0, which is also how Clear empties the line.
void LineView::SetPositionCount(int count) {
  if (auto* r = LineRenderer()) r->SetPositionCount(count < 0 ? 0 : count);
}

void LineView::SetPosition(int index, Engine::Vector3 position) {
  if (auto* r = LineRenderer()) r->SetPosition(index, position);
}

void LineView::Pool::OnDespawned(LineView& item) {
  Engine::MemoryPool<LineView>::OnDespawned(item);
  item.Clear();
  // The delayed step holds a handle, not the reference, because the line may be destroyed before
  // the step comes.
  Engine::Handle<LineView> line(&item);
  Vennik::RoutineManager::DoAfterFixedStep([line] {
    if (auto* l = line.Get()) l->gameObject()->SetActive(false);
  });
}

void MeshPathPointView::Pool::OnSpawned(MeshPathPointView& item) {
  Engine::MemoryPool<MeshPathPointView>::OnSpawned(item);
  // Noted before the user can rescale the marker, so it is the size to return to.
  item.InitialScale = item.transform()->localScale();
  item.gameObject()->SetActive(true);
}

void MeshPathPointView::Pool::OnDespawned(MeshPathPointView& item) {
  Engine::MemoryPool<MeshPathPointView>::OnDespawned(item);
  item.gameObject()->SetActive(false);
  // Without this a marker doubled for an impact would go back at scale 2, be noted as 2 when next
  // taken, and grow to 4 at its next doubling.
  item.transform()->SetLocalScale(item.InitialScale);
}

namespace {

// Fills the caller's handle on success. While the object has no such component the handle stays
// empty and each call searches again.
template <class T>
T* FindParticleSystem(Engine::Handle<T>& cached, Engine::Component& view) {
  if (!cached) cached = Engine::Handle<T>(view.GetComponent<T>());
  return cached.Get();
}

// A particle effect that plays whenever its object becomes active, with the view beside it.
template <class TView>
void RegisterParticleTemplate(Engine::TemplateRegistry& templates, const std::string& path,
                              const std::string& objectName) {
  // The name is copied into the factory because the string passed in is a temporary that ends with
  // the registration call, while the factory can run later.
  templates.Register(path, [objectName](Engine::Transform* parent) {
    Engine::GameObject* go = Engine::GameObject::Create(objectName, parent);
    auto* particles = go->AddComponent<Engine::ParticleSystem>();
    particles->main().loop = false;
    particles->main().duration = 1.0f;
    particles->main().startLifetime = 1.0f;
    // The size comes from the view class, so a view used with this template must declare
    // ParticleStartSize.
    particles->main().startSize = TView::ParticleStartSize;
    // With the steady rate at zero, the burst below is the only source of particles.
    particles->emission().rateOverTime = 0.0f;
    particles->emission().SetBursts({Engine::ParticleSystem::Burst(0.0f, 1.0f)});
    go->AddComponent<TView>();
    return go;
  });
}

}  // namespace

Engine::ParticleSystem* RingWaveParticleView::ParticleSystem() { return FindParticleSystem(_particleSystem, *this); }
// Stopping first lets a call made during a running effect start it over. Without a particle system
// the call does nothing.
void RingWaveParticleView::Play() {
  if (auto* p = ParticleSystem()) {
    p->Stop();
    p->Play();
  }
}
Engine::ParticleSystem* BounceMarkParticleView::ParticleSystem() { return FindParticleSystem(_particleSystem, *this); }
void BounceMarkParticleView::Play() {
  if (auto* p = ParticleSystem()) {
    p->Stop();
    p->Play();
  }
}

// Ring waves and bounce marks go through the particle template, which adds a configured particle
// system; the other views get the plain component template.
void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates) {
  RegisterComponentTemplate<LineView>(templates, LineView::TemplatePath, "LineView");
  RegisterComponentTemplate<MeshPathPointView>(templates, MeshPathPointView::TemplatePath, "MeshPathPointView");
  RegisterComponentTemplate<SplashParticleView>(templates, SplashParticleView::TemplatePath, "SplashParticleView");
  RegisterParticleTemplate<RingWaveParticleView>(templates, RingWaveParticleView::TemplatePath, "RingWaveParticleView");
  RegisterParticleTemplate<BounceMarkParticleView>(templates, BounceMarkParticleView::TemplatePath,
                                                   "BounceMarkParticleView");
  RegisterComponentTemplate<FireParticleView>(templates, FireParticleView::TemplatePath, "FireParticleView");
  RegisterComponentTemplate<CirclePointView>(templates, CirclePointView::TemplatePath, "CirclePointView");
  RegisterComponentTemplate<SplashParticleView>(templates, std::string(SplashParticleView::TemplatePath) + "_Cola",
                                                "SplashParticleView_Cola");
  // Uses the same view class as the ordinary ring wave, so it shares its start size of 4 and
  // differs only in path and object name.
  RegisterParticleTemplate<RingWaveParticleView>(templates, std::string(RingWaveParticleView::TemplatePath) + "_Cola",
                                                 "RingWaveParticleView_Cola");
}

}  // namespace Core::View

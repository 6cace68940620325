/*
 * Registers the match's pooled views as templates, each under its view's TemplatePath and with a
 * matching object name. Every entry here uses the plain component template.
 */
#include "game/presentation/pooled_views.h"

#include "engine/core/component_template.h"

namespace Core::View {

using Engine::RegisterComponentTemplate;

void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates) {
  RegisterComponentTemplate<LineView>(templates, LineView::TemplatePath, "LineView");
  RegisterComponentTemplate<MeshPathPointView>(templates, MeshPathPointView::TemplatePath, "MeshPathPointView");
  RegisterComponentTemplate<SplashParticleView>(templates, SplashParticleView::TemplatePath, "SplashParticleView");
  RegisterComponentTemplate<RingWaveParticleView>(templates, RingWaveParticleView::TemplatePath, "RingWaveParticleView");
  RegisterComponentTemplate<BounceMarkParticleView>(templates, BounceMarkParticleView::TemplatePath, "BounceMarkParticleView");
  RegisterComponentTemplate<FireParticleView>(templates, FireParticleView::TemplatePath, "FireParticleView");
  RegisterComponentTemplate<CirclePointView>(templates, CirclePointView::TemplatePath, "CirclePointView");
  // The cola variants reuse the same view classes under a second path, such as
  // Prefabs/SplashParticleView_Cola. TemplatePath is a plain character pointer, so it must become
  // a std::string before the suffix can be added.
  RegisterComponentTemplate<SplashParticleView>(templates, std::string(SplashParticleView::TemplatePath) + "_Cola", "SplashParticleView_Cola");
  RegisterComponentTemplate<RingWaveParticleView>(templates, std::string(RingWaveParticleView::TemplatePath) + "_Cola", "RingWaveParticleView_Cola");
}

}  // namespace Core::View

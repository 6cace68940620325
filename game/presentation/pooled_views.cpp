#include "game/presentation/pooled_views.h"

namespace Core::View {

namespace {
template <class View>
void RegisterView(Engine::TemplateRegistry& templates, const std::string& path, const std::string& name) {
  templates.Register(path, [name](Engine::Transform* parent) {
    Engine::GameObject* go = Engine::GameObject::Create(name, parent);
    go->AddComponent<View>();
    return go;
  });
}
}  // namespace

void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates) {
  RegisterView<LineView>(templates, LineView::TemplatePath, "LineView");
  RegisterView<MeshPathPointView>(templates, MeshPathPointView::TemplatePath, "MeshPathPointView");
  RegisterView<SplashParticleView>(templates, SplashParticleView::TemplatePath, "SplashParticleView");
  RegisterView<RingWaveParticleView>(templates, RingWaveParticleView::TemplatePath, "RingWaveParticleView");
  RegisterView<BounceMarkParticleView>(templates, BounceMarkParticleView::TemplatePath, "BounceMarkParticleView");
  RegisterView<FireParticleView>(templates, FireParticleView::TemplatePath, "FireParticleView");
  RegisterView<CirclePointView>(templates, CirclePointView::TemplatePath, "CirclePointView");
  RegisterView<SplashParticleView>(templates, std::string(SplashParticleView::TemplatePath) + "_Cola", "SplashParticleView_Cola");
  RegisterView<RingWaveParticleView>(templates, std::string(RingWaveParticleView::TemplatePath) + "_Cola", "RingWaveParticleView_Cola");
}

}  // namespace Core::View

#include "meta/views/pooled_views.h"

namespace Core::UI::View {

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
  RegisterView<FormationButtonView>(templates, FormationButtonView::TemplatePath, "FormationButtonView");
  RegisterView<LeaderboardItemView>(templates, LeaderboardItemView::TemplatePath, "LeaderboardItemView");
  RegisterView<CoinItemView>(templates, CoinItemView::TemplatePath, "CoinItemView");
  RegisterView<StoreButtonView>(templates, StoreButtonView::TemplatePath, "StoreButtonView");
  RegisterView<FlagButtonItemView>(templates, FlagButtonItemView::TemplatePath, "FlagButtonItemView");
}

}  // namespace Core::UI::View

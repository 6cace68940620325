/*
 * Registers a template for each of five pooled views, under the path constant that the view itself
 * declares.
 */
#include "meta/views/pooled_views.h"

#include "engine/core/component_template.h"

namespace Core::UI::View {

using Engine::RegisterComponentTemplate;

// Has to run before a template is requested by one of these paths. Using each view's TemplatePath
// keeps registration in step with other code that uses the same constant.
void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates) {
  RegisterComponentTemplate<FormationButtonView>(templates, FormationButtonView::TemplatePath, "FormationButtonView");
  RegisterComponentTemplate<LeaderboardItemView>(templates, LeaderboardItemView::TemplatePath, "LeaderboardItemView");
  RegisterComponentTemplate<CoinItemView>(templates, CoinItemView::TemplatePath, "CoinItemView");
  RegisterComponentTemplate<StoreButtonView>(templates, StoreButtonView::TemplatePath, "StoreButtonView");
  RegisterComponentTemplate<FlagButtonItemView>(templates, FlagButtonItemView::TemplatePath, "FlagButtonItemView");
}

}  // namespace Core::UI::View

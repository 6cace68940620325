/*
 * Combines the group settings that apply to an object by walking from it up through its parents,
 * skipping disabled groups. The permission checks stop at the first group that refuses, while the
 * alpha walk multiplies them all; an object without groups is allowed and has alpha 1.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace Engine::UI {

void CanvasGroup::SetAlpha(float a) {
  // NaN and infinities leave the old alpha in place.
  if (!std::isfinite(a)) return;
  _alpha = Mathf::Clamp01(a);
}

namespace {
template <class Test>
bool AllGroups(const GameObject* object, Test test) {
  for (const GameObject* o = object; o; o = o->parent()) {
    for (auto* g : o->GetComponents<CanvasGroup>()) {
      if (g->enabled() && !test(*g)) return false;
    }
  }
  return true;
}
}  // namespace

bool CanvasGroup::AllowsInteraction(const GameObject* object) {
  return AllGroups(object, [](const CanvasGroup& g) { return g.interactable(); });
}

bool CanvasGroup::AllowsRaycasts(const GameObject* object) {
  return AllGroups(object, [](const CanvasGroup& g) { return g.blocksRaycasts(); });
}

float CanvasGroup::EffectiveAlpha(const GameObject* object) {
  float a = 1.0f;
  for (const GameObject* o = object; o; o = o->parent()) {
    for (auto* g : o->GetComponents<CanvasGroup>()) {
      // Nested groups compound: 0.5 under 0.5 gives 0.25.
      if (g->enabled()) a *= g->alpha();
    }
  }
  return a;
}

}  // namespace Engine::UI

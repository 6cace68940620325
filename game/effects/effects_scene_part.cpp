#include "game/effects/effects_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_builder.h"
#include "game/effects/effect_views.h"
#include "game/scene/game_scene_parts.h"

namespace Core::View {

namespace B = Engine::UI::Build;

void BuildEffectsScenePart(GameSceneBuild& build) {
  Engine::GameObject::Create("Confetti")->AddComponent<ConfettiEffectView>();
  if (build.canvas) {
    auto* cola = B::Child("ColaText", build.canvas, {0, 0}, {600, 150});
    cola->AddComponent<ColaTextView>();
    B::Label(B::Child("Text", cola, B::Preset::Stretch), {80, Engine::UI::TextAnchor::MiddleCenter, {1, 1, 1, 1}}, "Cola");
  } else {
    Engine::Debug::LogError("Game scene: the cola text needs the canvas part");
  }
  Engine::GameObject::Create("MatchUpStage")->AddComponent<MatchUpActivater>();
}

}  // namespace Core::View

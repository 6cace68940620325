/*
 * Builds the effect objects of the game scene and attaches their views. The cola text alone needs
 * the canvas: without one it is left out with an error line and the other objects are still made.
 */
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
    B::Label(B::Child("Text", cola, B::Preset::Stretch), {80, Engine::UI::TextAnchor::MiddleCenter, {1, 1, 1, 1}},
             "Cola");
  } else {
    Engine::Debug::LogError("Game scene: the cola text needs the canvas part");
  }
  auto* stage = Engine::GameObject::Create("MatchUpStage");
  stage->AddComponent<MatchUpActivater>();
  // The search props: a podium that rises behind the table and a spotlight that swings onto it.
  auto* podium = Engine::GameObject::Create("MatchUpPodium");
  podium->transform()->SetPosition({0, -3, 6});
  auto* mover = podium->AddComponent<MatchUpMover>();
  // Equal to the resting position above, so the podium does not jump when a search starts; finding
  // an opponent lifts it from y = -3 to 0.
  mover->_matchUpStartPosition = {0, -3, 6};
  mover->_matchUpFoundPosition = {0, 0, 6};
  auto* spotlight = Engine::GameObject::Create("MatchUpSpotlight");
  spotlight->transform()->SetPosition({0, 6, 4});
  auto* rotater = spotlight->AddComponent<MatchUpRotater>();
  // From start to found the spotlight turns by 30 degrees about x and 60 about y, ending at a yaw
  // of 0.
  rotater->_matchUpStartRotation = {90, -60, 0};
  rotater->_matchUpFoundRotation = {60, 0, 0};
}

}  // namespace Core::View

#include "meta/tutorial/tutorial_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/scene/game_scene_parts.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"

namespace Tutorial {

void BuildTutorialHandScenePart(Core::GameSceneBuild& build) {
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the tutorial hand needs the canvas part");
    return;
  }
  auto* hand = Engine::UI::CreateUIObject("TutorialHand", build.canvas->transform());
  build.refs.tutorialHandAnimationView = hand->AddComponent<TutorialHandAnimationView>();
}

}  // namespace Tutorial

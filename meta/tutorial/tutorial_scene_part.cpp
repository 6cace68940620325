/*
 * Creates the hand under the game canvas, gives it its view and animator, and publishes the view
 * in the build's references for later users.
 */
#include "meta/tutorial/tutorial_scene_part.h"

#include <exception>
#include <string>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/scene/game_scene_parts.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"

namespace Tutorial {

void BuildTutorialHandScenePart(Core::GameSceneBuild& build) {
  // The hand is parented to the canvas, so the canvas part has to be built before this one.
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the tutorial hand needs the canvas part");
    return;
  }
  auto* hand = Engine::UI::CreateUIObject("TutorialHand", build.canvas->transform());
  auto* view = hand->AddComponent<TutorialHandAnimationView>();
  // The press, release and reset triggers drive the hand's pose.
  try {
    auto controller = Engine::AnimatorController::Load(TutorialHandAnimationView::AnimatorGraphPath);
    view->Animator = Engine::Handle<Engine::Animator>(hand->AddComponent<Engine::Animator>(controller));
  } catch (const std::exception& error) {
    // A graph that fails to load does not stop the scene: the view stays without an animator, its
    // triggers do nothing, and the hand can still be moved.
    Engine::Debug::LogError(std::string("Game scene: the tutorial hand has no animator: ") + error.what());
  }
  build.refs.tutorialHandAnimationView = view;
}

}  // namespace Tutorial

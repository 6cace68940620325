/*
 * Assembles a bare figure under a side: an animator, the tagged cup and dizzy effect, then the
 * player's or the opponent's component. That component's Start finds the two children by tag and
 * the health on the parent, so the tags and the parenting have to stay as built here.
 */
#include "game/sides/figure.h"

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "game/sides/character_animation.h"

namespace Core::Sides {

Engine::GameObject* BuildFigure(Engine::Transform* side, bool isPlayer) {
  Engine::GameObject* figure = Engine::GameObject::Create(isPlayer ? "PlayerFigure" : "EnemyFigure", side);
  figure->AddComponent<Engine::Animator>(Engine::AnimatorController::Load(CharacterAnimationBase::AnimatorGraphPath));
  Engine::GameObject* cup = Engine::GameObject::Create("HandCup", figure->transform());
  cup->SetTag(CharacterAnimationBase::CupTag);
  cup->transform()->SetLocalPosition({0.3f, 1.2f, 0.2f});
  Engine::GameObject* dizzy = Engine::GameObject::Create("DizzyEffect", figure->transform());
  dizzy->SetTag(CharacterAnimationBase::DizzyEffectTag);
  dizzy->transform()->SetLocalPosition({0, 2.0f, 0});
  if (isPlayer)
    figure->AddComponent<PlayerCharacterAnimation>();
  else
    figure->AddComponent<DefaultCharacterAnimation>();
  return figure;
}

}  // namespace Core::Sides

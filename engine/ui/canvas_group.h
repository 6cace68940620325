#pragma once
// A group setting over a subtree: alpha multiplies the subtree's graphics, interactable gates its
// controls, blocksRaycasts lets the pointer reach it. An object's effective value combines every
// enabled group on it and on its ancestors.

#include "engine/core/component.h"

namespace Engine::UI {

class CanvasGroup : public Component {
 public:
  float alpha() const { return _alpha; }
  void SetAlpha(float a);
  bool interactable() const { return _interactable; }
  void SetInteractable(bool v) { _interactable = v; }
  bool blocksRaycasts() const { return _blocksRaycasts; }
  void SetBlocksRaycasts(bool v) { _blocksRaycasts = v; }

  // Every group on the object and its ancestors is interactable.
  static bool AllowsInteraction(const GameObject* object);
  // Every group on the object and its ancestors blocks raycasts.
  static bool AllowsRaycasts(const GameObject* object);
  // Product of the alphas of the groups on the object and its ancestors.
  static float EffectiveAlpha(const GameObject* object);

 private:
  float _alpha = 1.0f;
  bool _interactable = true;
  bool _blocksRaycasts = true;
};

}  // namespace Engine::UI

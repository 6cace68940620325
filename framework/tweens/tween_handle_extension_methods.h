#pragma once
// Guards for tween handles that may be missing, killed or finished, and a ready-made count-up
// of a number on a UI text.

#include "engine/tween/tween.h"

namespace Engine::UI {
class Text;
}

namespace Vennik::Extensions {

class TweenHandleExtensionMethods {
 public:
  TweenHandleExtensionMethods() = delete;

  // When the tween exists, is active and is not complete: jumps it to its end, firing its
  // callbacks only when withCallbacks. Otherwise nothing.
  static void SafeComplete(const Engine::Tweener& tween, bool withCallbacks);
  static void SafeComplete(const Engine::TweenGroup& group, bool withCallbacks);
  // When the group exists, is active and is not complete: kills it without completing it.
  static void SafeKill(const Engine::TweenGroup& group);

  // Counts `text` from `from` to `to` over `duration` seconds with the library's default ease,
  // writing each value with thousands grouping (ToDottedString) on every update and the exact
  // target on completion. Nothing is written before the first update. The started integer tween
  // is returned so callers may add settings such as a delay. A missing text starts nothing.
  static Engine::Tweener TweenNumberIncrease(Engine::UI::Text* text, int from, int to, float duration);
};

}  // namespace Vennik::Extensions

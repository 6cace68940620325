#pragma once
// Tweens of UI values on top of the engine's tweening library. Each tween's target is the UI
// component it changes, so destroying the component kills the tween and Tweens::Kill(component)
// finds it.

#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace Engine::UI {

class RectTransform;
class Graphic;
class CanvasGroup;
class Slider;
class Image;
class ScrollRect;

class UITweens {
 public:
  UITweens() = delete;

  // The rectangle's size delta (its size when the anchors meet).
  static Tweener Size(RectTransform* rect, Vector2 end, float duration);
  static Tweener AnchorPos(RectTransform* rect, Vector2 end, float duration);
  static Tweener AnchorPosX(RectTransform* rect, float end, float duration);
  static Tweener AnchorPosY(RectTransform* rect, float end, float duration);
  // Image, Text, polyline: the whole colour, or only its alpha.
  static Tweener ColorTo(Graphic* graphic, Color end, float duration);
  static Tweener Fade(Graphic* graphic, float endAlpha, float duration);
  static Tweener Fade(CanvasGroup* group, float endAlpha, float duration);
  static Tweener Value(Slider* slider, float end, float duration);
  static Tweener FillAmount(Image* image, float end, float duration);
  static Tweener NormalizedPosition(ScrollRect* scroll, Vector2 end, float duration);
  static Tweener VerticalNormalizedPosition(ScrollRect* scroll, float end, float duration);
};

}  // namespace Engine::UI

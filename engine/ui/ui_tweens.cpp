/*
 * Builds tweens that move one property of a UI component from its present value to an end value.
 * Each UITweens method hands Make a pair of captureless lambdas, one reading and one writing the
 * property, and Make wraps them in closures that check a weak handle before touching the
 * component. The component is also passed as the tween's target, which ties the two together for
 * killing.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/core/log.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"

namespace Engine::UI {

namespace {
// Getter and setter through a weak handle: a destroyed component reads its last value and is not written.
template <class T, class C>
Tweener Make(C* component, const char* what, T (*get)(C&), void (*set)(C&, T), T end, float duration) {
  // A null component yields a default-constructed Tweener and an error naming the method, such as
  // "UITweens.Fade: no target."; the getter is never called.
  if (!component) {
    Debug::LogError(std::string("UITweens.") + what + ": no target.");
    return {};
  }
  Handle<C> h(component);
  // Read right away, so the getter has a value to return even if the component is gone before its
  // first call. It is shared because the closure may be copied, and all copies must see the same
  // last value.
  auto last = std::make_shared<T>(get(*component));
  return Tweens::To<T>(
      component,
      [h, get, last]() -> T {
        if (C* c = h.Get()) *last = get(*c);
        return *last;
      },
      [h, set](T v) {
        if (C* c = h.Get()) set(*c, v);
      },
      end, duration);
}
}  // namespace

Tweener UITweens::Size(RectTransform* rect, Vector2 end, float duration) {
  // The template arguments are spelled out because lambdas convert to the function pointers Make
  // takes but cannot be used to deduce them.
  return Make<Vector2, RectTransform>(
      rect, "Size", [](RectTransform& r) { return r.sizeDelta(); },
      [](RectTransform& r, Vector2 v) { r.SetSizeDelta(v); }, end, duration);
}

Tweener UITweens::AnchorPos(RectTransform* rect, Vector2 end, float duration) {
  return Make<Vector2, RectTransform>(
      rect, "AnchorPos", [](RectTransform& r) { return r.anchoredPosition(); },
      [](RectTransform& r, Vector2 v) { r.SetAnchoredPosition(v); }, end, duration);
}

Tweener UITweens::AnchorPosX(RectTransform* rect, float end, float duration) {
  return Make<float, RectTransform>(
      rect, "AnchorPosX", [](RectTransform& r) { return r.anchoredPosition().x; },
      [](RectTransform& r, float x) {
        // The y is read again at each write instead of being captured at the start. With y at 40,
        // a step to x = 50 writes {50, 40}, and an AnchorPosY tween running alongside keeps its
        // progress.
        r.SetAnchoredPosition({x, r.anchoredPosition().y});
      },
      end, duration);
}

Tweener UITweens::AnchorPosY(RectTransform* rect, float end, float duration) {
  return Make<float, RectTransform>(
      rect, "AnchorPosY", [](RectTransform& r) { return r.anchoredPosition().y; },
      [](RectTransform& r, float y) {
        // Mirrors AnchorPosX: the current x is kept, so the two axes can be tweened independently.
        r.SetAnchoredPosition({r.anchoredPosition().x, y});
      },
      end, duration);
}

Tweener UITweens::ColorTo(Graphic* graphic, Color end, float duration) {
  return Make<Color, Graphic>(
      graphic, "ColorTo", [](Graphic& g) { return g.color(); }, [](Graphic& g, Color c) { g.SetColor(c); }, end,
      duration);
}

Tweener UITweens::Fade(Graphic* graphic, float endAlpha, float duration) {
  return Make<float, Graphic>(
      graphic, "Fade", [](Graphic& g) { return g.alpha(); }, [](Graphic& g, float a) { g.SetAlpha(a); }, endAlpha,
      duration);
}

Tweener UITweens::Fade(CanvasGroup* group, float endAlpha, float duration) {
  return Make<float, CanvasGroup>(
      group, "Fade", [](CanvasGroup& g) { return g.alpha(); }, [](CanvasGroup& g, float a) { g.SetAlpha(a); }, endAlpha,
      duration);
}

Tweener UITweens::Value(Slider* slider, float end, float duration) {
  // Uses SetValue, the notifying setter, so listeners on the slider can follow the steps of the
  // tween.
  return Make<float, Slider>(
      slider, "Value", [](Slider& s) { return s.value(); }, [](Slider& s, float v) { s.SetValue(v); }, end, duration);
}

Tweener UITweens::FillAmount(Image* image, float end, float duration) {
  return Make<float, Image>(
      image, "FillAmount", [](Image& i) { return i.fillAmount(); }, [](Image& i, float v) { i.SetFillAmount(v); }, end,
      duration);
}

Tweener UITweens::NormalizedPosition(ScrollRect* scroll, Vector2 end, float duration) {
  return Make<Vector2, ScrollRect>(
      scroll, "NormalizedPosition", [](ScrollRect& s) { return s.normalizedPosition(); },
      [](ScrollRect& s, Vector2 v) { s.SetNormalizedPosition(v); }, end, duration);
}

Tweener UITweens::VerticalNormalizedPosition(ScrollRect* scroll, float end, float duration) {
  return Make<float, ScrollRect>(
      scroll, "VerticalNormalizedPosition", [](ScrollRect& s) { return s.verticalNormalizedPosition(); },
      [](ScrollRect& s, float v) { s.SetVerticalNormalizedPosition(v); }, end, duration);
}

}  // namespace Engine::UI

#include "framework/tweens/tween_args.h"

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"

namespace Vennik::Tween::Scripts {

using Engine::Tweener;
using Engine::Tweens;

namespace {
Engine::UI::Graphic* GraphicOf(Engine::UI::RectTransform* target) {
  auto* graphic = target->GetComponent<Engine::UI::Graphic>();
  if (!graphic) Engine::Debug::LogWarning("TweenArgs: " + target->name() + " has no UI graphic to animate");
  return graphic;
}
}  // namespace

Tweener TweenArgs::Play(Engine::UI::RectTransform* target) const {
  if (TweenType == Scripts::TweenType::None) return {};
  if (!target) {
    Engine::Debug::LogWarning("TweenArgs: no rect to animate");
    return {};
  }
  Engine::Transform* transform = target->transform();
  Tweener tween;
  switch (TweenType) {
    case Scripts::TweenType::Move:
      if (UseFrom) target->SetAnchoredPosition(FromVector2);
      tween = Engine::UI::UITweens::AnchorPos(target, ToVector2, Duration);
      break;
    case Scripts::TweenType::Rotate:
      if (UseFrom) transform->SetLocalEulerAngles(FromVector3);
      tween = Tweens::To<Engine::Vector3>(
          transform, [transform] { return transform->localEulerAngles(); },
          [transform](Engine::Vector3 v) { transform->SetLocalEulerAngles(v); }, ToVector3, Duration);
      break;
    case Scripts::TweenType::Scale:
      if (UseFrom) transform->SetLocalScale(FromVector3);
      tween = Tweens::Scale(transform, ToVector3, Duration);
      break;
    case Scripts::TweenType::ResizeRect:
      if (UseFrom) target->SetSizeDelta(FromVector2);
      tween = Engine::UI::UITweens::Size(target, ToVector2, Duration);
      break;
    case Scripts::TweenType::Color: {
      auto* graphic = GraphicOf(target);
      if (!graphic) return {};
      if (UseFrom) graphic->SetColor(FromColor);
      tween = Engine::UI::UITweens::ColorTo(graphic, ToColor, Duration);
      break;
    }
    case Scripts::TweenType::Fade: {
      auto* graphic = GraphicOf(target);
      if (!graphic) return {};
      if (UseFrom) {
        Engine::Color c = graphic->color();
        c.a = FromAlpha;
        graphic->SetColor(c);
      }
      tween = Engine::UI::UITweens::Fade(graphic, ToAlpha, Duration);
      break;
    }
    default:
      return {};
  }
  if (EaseType == Engine::Ease::Custom) {
    tween.SetEase(AnimationCurve);
  } else {
    tween.SetEase(EaseType);
  }
  return tween.SetDelay(Delay);
}

}  // namespace Vennik::Tween::Scripts

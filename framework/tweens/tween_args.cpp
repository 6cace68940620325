/*
 * Turns authored data into steps and steps into tweens. Read starts from a default step and
 * overwrites the members the data has; ReadList does so for each item of an array. Play puts the
 * target at its From value when asked, builds the tween that fits the kind, then sets ease and
 * delay on it. Play is const and keeps nothing, so one step can be played again or on other
 * targets.
 */
#include "framework/tweens/tween_args.h"

#include <array>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/resources/resources.h"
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
  // Tested before the target, so a None step on an object without a rect returns quietly, with no
  // warning.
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
      // Leaves before ease and delay are set, as there is no tween to set them on; GraphicOf has
      // already logged why.
      if (!graphic) return {};
      if (UseFrom) graphic->SetColor(FromColor);
      tween = Engine::UI::UITweens::ColorTo(graphic, ToColor, Duration);
      break;
    }
    case Scripts::TweenType::Fade: {
      auto* graphic = GraphicOf(target);
      if (!graphic) return {};
      if (UseFrom) {
        // The colour is read back and only its alpha replaced, so the graphic keeps its red, green
        // and blue.
        Engine::Color c = graphic->color();
        c.a = FromAlpha;
        graphic->SetColor(c);
      }
      tween = Engine::UI::UITweens::Fade(graphic, ToAlpha, Duration);
      break;
    }
    // Values outside the enum, such as 3, end here, because Read casts the stored number without
    // checking it.
    default: return {};
  }
  if (EaseType == Engine::Ease::Custom) {
    tween.SetEase(AnimationCurve);
  } else {
    tween.SetEase(EaseType);
  }
  return tween.SetDelay(Delay);
}

namespace {
template <size_t N>
std::array<float, N> Numbers(const Engine::DataNode& node) {
  // The length must match exactly, so [1, 2] for a Vector3 is reported against the whole member
  // before any element is read.
  if (!node.json().is_array() || node.size() != N) node.Fail("must be an array of " + std::to_string(N) + " numbers");
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = node[i].As<float>();
  return out;
}
Engine::Vector2 ReadVector2(const Engine::DataNode& n) {
  auto v = Numbers<2>(n);
  return {v[0], v[1]};
}
Engine::Vector3 ReadVector3(const Engine::DataNode& n) {
  auto v = Numbers<3>(n);
  return {v[0], v[1], v[2]};
}
Engine::Color ReadColor(const Engine::DataNode& n) {
  auto v = Numbers<4>(n);
  return {v[0], v[1], v[2], v[3]};
}
}  // namespace

TweenArgs TweenArgs::Read(const Engine::DataNode& node) {
  if (!node.json().is_object()) node.Fail("must be an object");
  TweenArgs a;
  if (node.Has("TweenType")) a.TweenType = static_cast<Scripts::TweenType>(node.Get<int>("TweenType"));
  // Passing the step's own value as the fallback keeps the defaults in one place, the struct.
  a.Delay = node.Get<float>("Delay", a.Delay);
  a.Duration = node.Get<float>("Duration", a.Duration);
  if (node.Has("EaseType")) {
    Engine::DataNode ease = node["EaseType"];
    // Fail is called on the ease's node, not on the step's, so that the error names EaseType.
    if (!Engine::TryParseEase(ease.As<std::string>(), a.EaseType)) ease.Fail("is not an ease name");
  }
  if (node.Has("AnimationCurve")) {
    std::vector<Engine::Keyframe> keys;
    for (const Engine::DataNode& k : node["AnimationCurve"].Items()) {
      // A key needs time and value; a tangent left out counts as 0, which is flat.
      keys.push_back({k.Get<float>("time"), k.Get<float>("value"), k.Get<float>("inTangent", 0.0f),
                      k.Get<float>("outTangent", 0.0f)});
    }
    // Stored whatever the ease is, but Play uses it only when EaseType is Custom.
    a.AnimationCurve = Engine::AnimationCurve(std::move(keys));
  }
  a.UseFrom = node.Get<bool>("UseFrom", a.UseFrom);
  if (node.Has("FromVector3")) a.FromVector3 = ReadVector3(node["FromVector3"]);
  if (node.Has("ToVector3")) a.ToVector3 = ReadVector3(node["ToVector3"]);
  if (node.Has("FromVector2")) a.FromVector2 = ReadVector2(node["FromVector2"]);
  if (node.Has("ToVector2")) a.ToVector2 = ReadVector2(node["ToVector2"]);
  if (node.Has("FromColor")) a.FromColor = ReadColor(node["FromColor"]);
  if (node.Has("ToColor")) a.ToColor = ReadColor(node["ToColor"]);
  a.FromAlpha = node.Get<float>("FromAlpha", a.FromAlpha);
  a.ToAlpha = node.Get<float>("ToAlpha", a.ToAlpha);
  return a;
}

std::vector<TweenArgs> TweenArgs::ReadList(const Engine::DataNode& array) {
  std::vector<TweenArgs> out;
  for (const Engine::DataNode& item : array.Items()) out.push_back(Read(item));
  return out;
}

}  // namespace Vennik::Tween::Scripts

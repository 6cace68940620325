#pragma once
// One designer-configured animation step of a UI object: what to animate, from where, to where,
// how long, after which delay and with which ease.

#include <vector>

#include "engine/core/math.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/tween.h"

namespace Engine {
class DataNode;
}
namespace Engine::UI {
class RectTransform;
}

namespace Vennik::Tween::Scripts {

// The kind of a step; the values are the ones stored in the screens' data.
enum class TweenType : int {
  None = 1,
  Move = 2,         // anchored position of the rect (From/ToVector2)
  Rotate = 4,       // local Euler angles, component-wise (From/ToVector3)
  Scale = 8,        // local scale (From/ToVector3)
  ResizeRect = 16,  // size delta of the rect (From/ToVector2)
  Color = 32,       // colour of the object's UI graphic (From/ToColor)
  Fade = 64,        // alpha of that graphic (From/ToAlpha)
};

struct TweenArgs {
  Scripts::TweenType TweenType = Scripts::TweenType::None;
  // Seconds before the step starts, counted from the start of its group.
  float Delay = 0;
  float Duration = 0;
  // Engine::Ease::Custom shapes the step by AnimationCurve.
  Engine::Ease EaseType = Engine::Ease::OutBack;
  Engine::AnimationCurve AnimationCurve;
  // Put the object at the From value when the step is built; else start from the current value.
  bool UseFrom = false;
  Engine::Vector3 FromVector3;
  Engine::Vector3 ToVector3;
  Engine::Vector2 FromVector2;
  Engine::Vector2 ToVector2;
  Engine::Color FromColor;
  Engine::Color ToColor;
  float FromAlpha = 0;
  float ToAlpha = 0;

  // Builds the step's tween on the target (the From value is applied now, before the delay has
  // run) and returns it, or an empty handle for None, an unknown kind, or an object that lacks
  // what the kind animates (a rect, a UI graphic). The caller's group decides when it runs.
  Engine::Tweener Play(Engine::UI::RectTransform* target) const;

  // A step from authored data: an object with any of the members above (missing ones keep their
  // defaults). TweenType is the number, EaseType the ease's name ("OutBack"), vectors and colours
  // are arrays of numbers ([x, y], [x, y, z], [r, g, b, a]) and AnimationCurve an array of
  // {"time", "value", "inTangent", "outTangent"} keys. A malformed member raises Engine::DataError
  // naming the file and the member.
  static TweenArgs Read(const Engine::DataNode& node);
  static std::vector<TweenArgs> ReadList(const Engine::DataNode& array);

  // Which fields the editor shows for this step.
  bool CheckFromVector3Visibility() const { return UseFrom && CheckToVector3Visibility(); }
  bool CheckToVector3Visibility() const {
    return TweenType == Scripts::TweenType::Scale || TweenType == Scripts::TweenType::Rotate;
  }
  bool CheckFromVector2Visibility() const { return UseFrom && CheckToVector2Visibility(); }
  bool CheckToVector2Visibility() const {
    return TweenType == Scripts::TweenType::ResizeRect || TweenType == Scripts::TweenType::Move;
  }
  bool CheckFromColorVisibility() const { return UseFrom && CheckToColorVisibility(); }
  bool CheckToColorVisibility() const { return TweenType == Scripts::TweenType::Color; }
  bool CheckFromFloatVisibility() const { return UseFrom && CheckToFloatVisibility(); }
  bool CheckToFloatVisibility() const { return TweenType == Scripts::TweenType::Fade; }
  bool CheckAnimationCurveVisibility() const { return EaseType == Engine::Ease::Custom; }
};

}  // namespace Vennik::Tween::Scripts

#pragma once
// Easing functions: map linear progress 0..1 to eased progress (Back and Elastic leave 0..1 on
// the way, every ease starts at 0 and ends at 1).

#include <string_view>

namespace Engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
  // Shaped by the tween's AnimationCurve; linear when the tween has none.
  Custom,
};

// Overshoot of the Back eases.
inline constexpr float kBackOvershoot = 1.70158f;

// Eased progress for t in [0, 1] (t is clamped). Custom is evaluated as Linear here.
float Evaluate(Ease ease, float t);

// "OutQuad" etc.; "Unknown" for values outside the enumeration.
const char* EaseName(Ease ease);
// The ease of that name (as EaseName spells it); false when there is none.
bool TryParseEase(std::string_view name, Ease& ease);

}  // namespace Engine

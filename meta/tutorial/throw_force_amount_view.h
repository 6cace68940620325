#pragma once
// What the tutorial drives of the match HUD's force slider; the HUD's slider implements it.

namespace Tutorial {

class IThrowForceAmountView {
 public:
  virtual ~IThrowForceAmountView() = default;
  // False: the slider stops following the drag.
  virtual void SetActive(bool following) = 0;
  // 0 to 1.
  virtual void SetSliderValue(float value) = 0;
  virtual void SetPercentageTextActive(bool visible) = 0;
};

}  // namespace Tutorial

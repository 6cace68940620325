/*
 * Holds which sprite is drawn, in what manner and how much of it is filled. Getters are plain
 * reads, while the setters bump the version inherited from Graphic so that a renderer can tell it
 * must redraw.
 */
#pragma once
// A sprite (named) drawn over the rectangle, optionally filled only partly.

#include <string>

#include "engine/ui/graphic.h"

namespace Engine::UI {

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  const std::string& sprite() const { return _sprite; }
  void SetSprite(std::string name);
  Type type() const { return _type; }
  void SetType(Type t);
  FillMethod fillMethod() const { return _fillMethod; }
  void SetFillMethod(FillMethod m);
  // 0..1, clamped.
  float fillAmount() const { return _fillAmount; }
  void SetFillAmount(float v);
  bool preserveAspect() const { return _preserveAspect; }
  void SetPreserveAspect(bool v);

 private:
  std::string _sprite;
  Type _type = Type::Simple;
  FillMethod _fillMethod = FillMethod::Horizontal;
  // Full by default; non-finite values passed to the setter leave it as it was.
  float _fillAmount = 1.0f;
  bool _preserveAspect = false;
};

}  // namespace Engine::UI

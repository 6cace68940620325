#pragma once
// Lights as data: kind, colour and reach, placed by the object's transform.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine {

enum class LightType { Spot, Directional, Point };

class Light : public Component {
 public:
  LightType type() const { return _type; }
  void SetType(LightType type) { _type = type; }
  Color color() const { return _color; }
  void SetColor(Color c) { _color = c; }
  float intensity() const { return _intensity; }
  void SetIntensity(float v) { _intensity = v; }
  float range() const { return _range; }  // point and spot lights
  void SetRange(float v) { _range = v; }
  float spotAngle() const { return _spotAngle; }  // degrees, spot lights
  void SetSpotAngle(float v) { _spotAngle = v; }
  bool shadows() const { return _shadows; }
  void SetShadows(bool v) { _shadows = v; }

  void Awake() override;

 private:
  LightType _type = LightType::Point;
  Color _color = Color::white();
  float _intensity = 1.0f;
  float _range = 10.0f;
  float _spotAngle = 30.0f;
  bool _shadows = false;
};

}  // namespace Engine

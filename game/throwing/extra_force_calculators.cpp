/*
 * Turns a drag into a launch velocity in two further ways, a flat push opposite the drag and a
 * rotated launch of stepped force, and picks the snap or reverse snap strategy by input type. The
 * stepped launch works out heading and force separately and reads the settings at each call, so
 * changed settings count from the next throw.
 */
#include "game/throwing/extra_force_calculators.h"

#include <cmath>
#include <stdexcept>

#include "engine/rendering/camera.h"
#include "engine/ui/canvas.h"
#include "framework/math/varek_mathf.h"
#include "game/throwing/force_calculators.h"

namespace Core::Throwing {

using Engine::Vector2;
using Engine::Vector3;
using Vennik::Utilities::VarekMathf;

Vector3 BasicForceCalculator::GetForce(Vector3, Vector2 d) {
  // Both limits are 0, so up stays 0 and the push is flat: a drag of (100, 200) gives (-1.5, 0,
  // -3).
  float up = Engine::Mathf::Clamp(1.75f * d.y, MinVelocityLimitByY, MaxVelocityLimitByY);
  return (Vector3::right() * d.x + Vector3::up() * up + Vector3::forward() * d.y) * -NormalizeMultiplier;
}

float BasicForceCalculator::GetForceAmount(Vector2) const {
  throw std::logic_error("BasicForceCalculator.GetForceAmount is not implemented");
}

float BasicForceCalculator::GetNormalizedForceAmount(Vector2) {
  throw std::logic_error("BasicForceCalculator.GetNormalizedForceAmount is not implemented");
}

float SwipeForceCalculator::GetHeading(Vector2 d) const {
  return VarekMathf::Step(90.0f - std::atan2(d.y, d.x - 1.0f) * VarekMathf::Rad2Deg, _settings.MinAngleByY,
                          _settings.MaxAngleByY, _settings.AngleStepCount);
}

float SwipeForceCalculator::GetForceAmount(Vector2 d) const {
  float range = _settings.MaxForceAmount - _settings.MinForceAmount;
  // Full force is reached when d.y times the fill speed is 1; with amounts 2 to 10 and speed 0.01,
  // d.y 50 gives 6 before stepping.
  return VarekMathf::Step(
      std::min(_settings.MinForceAmount + d.y * range * _settings.ForceSliderFillSpeed, _settings.MaxForceAmount),
      _settings.MinForceAmount, _settings.MaxForceAmount, _settings.ForceStepCount);
}

Vector3 SwipeForceCalculator::GetForce(Vector3 startPoint, Vector2 d) {
  Engine::Quaternion rotation = Engine::Quaternion::Euler({_settings.MinForceAngleByX, GetHeading(d), 0});
  // The start point serves as the direction here, so its length scales the launch and a zero one
  // gives no velocity.
  return rotation * (startPoint * GetForceAmount(d));
}

float SwipeForceCalculator::GetNormalizedForceAmount(Vector2 d) {
  float range = _settings.MaxForceAmount - _settings.MinForceAmount;
  return range != 0 ? (GetForceAmount(d) - _settings.MinForceAmount) / range : 0.0f;
}

std::shared_ptr<IForceCalculatorStrategy> ForceCalculatorStrategyFactory::Create() {
  if (_gameSettings.InputType == 1 || _gameSettings.InputType == 2)
    return _container.Instantiate<SnapForceCalculator>();
  return _container.Instantiate<ReverseSnapForceCalculator>();
}

}  // namespace Core::Throwing

#pragma once
// Throw force and aim assist tuning. A settings object made in code holds the initial values below.

#include <memory>
#include <string>

namespace Core::Data {

struct ForceCalculationSettings {
  float MaxForceSnapValueByX = 1;
  float MaxForceSnapValueByZ = 1;
  float MinForceSnapValueByX = 1;
  float MinForceSnapValueByZ = 1;
  float SnapActivationAngleGap = 1.5f;
  float SnapAngleNormalizer = 0.5f;
  float ForceAmountMultiplierByY = 0.0025f;
  float ForceSliderFillSpeed = 0.0025f;
  float MinForceAngleByX = 60;
  float MaxForceAngleByX = 85;
  float MinForceAmount = 6.5f;
  float MaxForceAmount = 9.5f;
  int ForceStepCount = 20;
  float MinAngleByY = -45;
  float MaxAngleByY = 45;
  int AngleStepCount = 30;
};

std::shared_ptr<ForceCalculationSettings> LoadForceCalculationSettings(const std::string& path);

}  // namespace Core::Data

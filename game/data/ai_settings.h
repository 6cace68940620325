#pragma once
// Opponent tuning. Remote configuration overwrites some fields in memory at start.

#include <memory>
#include <string>

namespace Core::Data {

struct AiSettings {
  int MaxPoint = 0;
  int PointDecreaseAmountAtLose = 0;
  int PointIncreaseAmountAtWin = 0;
  float MinAimMarginOfError = 0;
  float MaxAimMarginOfError = 0;
  float MaxThrowTime = 0;
};

std::shared_ptr<AiSettings> LoadAiSettings(const std::string& path);

}  // namespace Core::Data

#include "game/data/ai_settings.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

std::shared_ptr<AiSettings> LoadAiSettings(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto s = std::make_shared<AiSettings>();
  // AI strength is points / MaxPoint.
  s->MaxPoint = r.IntIn("MaxPoint", Bounds::AiMaxPoint);
  s->PointDecreaseAmountAtLose = r.IntIn("PointDecreaseAmountAtLose", Bounds::AiPointStep);
  s->PointIncreaseAmountAtWin = r.IntIn("PointIncreaseAmountAtWin", Bounds::AiPointStep);
  s->MinAimMarginOfError = r.FloatAtLeast("MinAimMarginOfError", 0);
  // The margin at zero strength; it narrows toward the minimum as the points rise.
  s->MaxAimMarginOfError = r.FloatAtLeast("MaxAimMarginOfError", s->MinAimMarginOfError);
  // The opponent waits a random time in [0.25, MaxThrowTime].
  s->MaxThrowTime = r.FloatAtLeast("MaxThrowTime", 0.25f);
  r.Finish();
  return s;
}

}  // namespace Core::Data

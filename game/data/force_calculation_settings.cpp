#include "game/data/force_calculation_settings.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

std::shared_ptr<ForceCalculationSettings> LoadForceCalculationSettings(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto s = std::make_shared<ForceCalculationSettings>();
  s->MaxForceSnapValueByX = r.FloatAtLeast("MaxForceSnapValueByX", 0);
  s->MaxForceSnapValueByZ = r.FloatAtLeast("MaxForceSnapValueByZ", 0);
  s->MinForceSnapValueByX = r.FloatAtLeast("MinForceSnapValueByX", 0);
  s->MinForceSnapValueByZ = r.FloatAtLeast("MinForceSnapValueByZ", 0);
  s->SnapActivationAngleGap = r.FloatAtLeast("SnapActivationAngleGap", 0);
  s->SnapAngleNormalizer = r.FloatIn("SnapAngleNormalizer", 0, 1);
  s->ForceAmountMultiplierByY = r.FloatAbove("ForceAmountMultiplierByY", 0);
  s->ForceSliderFillSpeed = r.FloatAbove("ForceSliderFillSpeed", 0);
  // Launch pitch: a lob needs an elevation strictly between flat and vertical.
  s->MinForceAngleByX = r.FloatAbove("MinForceAngleByX", 0);
  s->MaxForceAngleByX = r.FloatAtLeast("MaxForceAngleByX", s->MinForceAngleByX);
  if (!(s->MaxForceAngleByX < 90)) r.Member("MaxForceAngleByX").Fail("must be less than 90");
  s->MinForceAmount = r.FloatAbove("MinForceAmount", 0);
  // The force range divides the normalised force, so it must not be empty.
  s->MaxForceAmount = r.FloatAbove("MaxForceAmount", s->MinForceAmount);
  s->ForceStepCount = r.IntAtLeast("ForceStepCount", 1);
  // Headings go through a tangent, so they stay inside (-90, 90).
  s->MinAngleByY = r.FloatAbove("MinAngleByY", -90);
  s->MaxAngleByY = r.FloatAtLeast("MaxAngleByY", s->MinAngleByY);
  if (!(s->MaxAngleByY < 90)) r.Member("MaxAngleByY").Fail("must be less than 90");
  s->AngleStepCount = r.IntAtLeast("AngleStepCount", 1);
  r.Finish();
  return s;
}

}  // namespace Core::Data

/*
 * Converts the pair to and from JSON, where a curve is either one number or a [min, max] array.
 */
#include "framework/json/min_max_curve_float_pair.h"

namespace Vennik::DataStructures {

void from_json(const nlohmann::json& j, MinMaxCurveFloatPair& pair) {
  const auto& curve = j.at("MinMaxCurve");
  if (curve.is_array()) {
    // Checked before indexing, because reading past the end of a const JSON array is undefined.
    if (curve.size() != 2) throw nlohmann::json::other_error::create(501, "MinMaxCurve needs [min, max]", &curve);
    pair.MinMaxCurve = Engine::MinMaxCurve(curve[0].get<float>(), curve[1].get<float>());
  } else {
    pair.MinMaxCurve = Engine::MinMaxCurve(curve.get<float>());
  }
  pair.FloatValue = j.at("FloatValue").get<float>();
}

void to_json(nlohmann::json& j, const MinMaxCurveFloatPair& pair) {
  const auto& c = pair.MinMaxCurve;
  j = nlohmann::json{{"FloatValue", pair.FloatValue}};
  // The mode picks the form, so [1, 3] goes back out as an array and 2.5 as a number.
  if (c.mode == Engine::ParticleSystemCurveMode::TwoConstants)
    j["MinMaxCurve"] = {c.constantMin, c.constantMax};
  else
    j["MinMaxCurve"] = c.constant();
}

}  // namespace Vennik::DataStructures

#pragma once
// A particle min-max value paired with a float, for authored data.
//
// JSON: {"MinMaxCurve": 2.5 or [min, max], "FloatValue": 1.0}.

#include <nlohmann/json.hpp>

#include "engine/rendering/particle_system.h"

namespace Vennik::DataStructures {

struct MinMaxCurveFloatPair {
  Engine::MinMaxCurve MinMaxCurve;
  float FloatValue = 0.0f;
  bool operator==(const MinMaxCurveFloatPair&) const = default;
};

void from_json(const nlohmann::json& j, MinMaxCurveFloatPair& pair);
void to_json(nlohmann::json& j, const MinMaxCurveFloatPair& pair);

}  // namespace Vennik::DataStructures

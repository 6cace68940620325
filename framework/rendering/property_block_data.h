#pragma once
// A list of property values applied in order (a later entry of the same property wins).
//
// Data form:
//   {"Properties": [ {"Type": "MainColorData", "Color": [1, 0, 0, 1]},
//                    {"Type": "EmissionColorData", "Color": [0.2, 0.2, 0.2]},
//                    {"Type": "MainTextureData", "Texture": "Checker"} ]}
// Colours are 3 or 4 numbers (alpha 1 when left out); "Texture" names a texture and may be left
// out, which leaves the texture property untouched.

#include <memory>
#include <string>
#include <vector>

#include "framework/rendering/base_property_data.h"

namespace Engine {
class DataNode;
}

namespace Vennik::Optimization::MaterialPropertyBlock {

class PropertyBlockData {
 public:
  std::vector<std::shared_ptr<BasePropertyData>> Properties;

  // Throws Engine::DataError naming the file and the member.
  static std::shared_ptr<PropertyBlockData> FromData(const Engine::DataNode& node);
  static std::shared_ptr<PropertyBlockData> Load(const std::string& path);
};

}  // namespace Vennik::Optimization::MaterialPropertyBlock

/*
 * Builds the list of property values from authored data. Load opens an asset by path and hands its
 * root to FromData, which turns each item into the object its Type names, in file order. Bad data
 * ends in an exception, so the caller does not get a partly filled list.
 */
#include "framework/rendering/property_block_data.h"

#include "engine/resources/resources.h"

namespace Vennik::Optimization::MaterialPropertyBlock {

namespace {

Engine::Color ReadColor(const Engine::DataNode& node) {
  // This check also keeps the loop below inside the four-element array.
  if (!node.json().is_array() || (node.size() != 3 && node.size() != 4)) node.Fail("must be a list of 3 or 4 numbers");
  // Alpha starts at 1 and only a fourth number replaces it: [0.5, 0.25, 0] becomes 0.5, 0.25, 0,
  // 1.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < node.size(); ++i) c[i] = node[i].As<float>();
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace

std::shared_ptr<PropertyBlockData> PropertyBlockData::FromData(const Engine::DataNode& node) {
  auto data = std::make_shared<PropertyBlockData>();
  for (const Engine::DataNode& item : node["Properties"].Items()) {
    Engine::DataNode typeNode = item["Type"];
    auto type = typeNode.As<std::string>();
    if (type == "MainColorData") {
      data->Properties.push_back(std::make_shared<MainColorData>(ReadColor(item["Color"])));
    } else if (type == "EmissionColorData") {
      data->Properties.push_back(std::make_shared<EmissionColorData>(ReadColor(item["Color"])));
    } else if (type == "MainTextureData") {
      std::shared_ptr<Engine::Texture> texture;
      if (item.Has("Texture")) texture = std::make_shared<Engine::Texture>(item.Get<std::string>("Texture"));
      data->Properties.push_back(std::make_shared<MainTextureData>(std::move(texture)));
    } else {
      // Failing on the Type node makes the error point at that member, as in Properties[0].Type.
      typeNode.Fail("must be MainColorData, EmissionColorData or MainTextureData");
    }
  }
  return data;
}

std::shared_ptr<PropertyBlockData> PropertyBlockData::Load(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  return FromData(asset.Root());
}

}  // namespace Vennik::Optimization::MaterialPropertyBlock

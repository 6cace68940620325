/*
 * Stores tag names in a growing list and layer names in 32 fixed slots, where the slot index is
 * the layer number. The LayerMask functions apply the same lookups to the current runtime's table.
 */
#include "engine/core/tags_layers.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace Engine {

TagsAndLayers::TagsAndLayers()
    : _tags{"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"} {
  _layers[0] = "Default";
  _layers[1] = "TransparentFX";
  _layers[2] = "Ignore Raycast";
  _layers[4] = "Water";
  _layers[5] = "UI";
}

void TagsAndLayers::DefineTag(const std::string& tag) {
  if (tag.empty() || IsTagDefined(tag)) return;
  _tags.push_back(tag);
}

bool TagsAndLayers::IsTagDefined(const std::string& tag) const {
  return std::find(_tags.begin(), _tags.end(), tag) != _tags.end();
}

void TagsAndLayers::DefineLayer(int layer, const std::string& name) {
  if (layer < 0 || layer > 31) {
    Debug::LogError("Layer index out of range [0...31]: " + std::to_string(layer));
    return;
  }
  _layers[static_cast<size_t>(layer)] = name;
}

int TagsAndLayers::NameToLayer(const std::string& name) const {
  // Unnamed slots hold empty strings, so without this check an empty name would match the first
  // unnamed layer.
  if (name.empty()) return -1;
  for (size_t i = 0; i < _layers.size(); ++i)
    if (_layers[i] == name) return static_cast<int>(i);
  return -1;
}

std::string TagsAndLayers::LayerToName(int layer) const {
  if (layer < 0 || layer > 31) return {};
  return _layers[static_cast<size_t>(layer)];
}

namespace LayerMask {
int NameToLayer(const std::string& name) { return Runtime::Current().Tags().NameToLayer(name); }
std::string LayerToName(int layer) { return Runtime::Current().Tags().LayerToName(layer); }
// Sets one bit per known layer: with the default names, "Default" (0) and "UI" (5) give 1 + 32 =
// 33. The check on -1 matters because shifting by a negative count is undefined.
int GetMask(std::initializer_list<std::string> names) {
  int mask = 0;
  for (auto& n : names) {
    int layer = NameToLayer(n);
    if (layer >= 0) mask |= 1 << layer;
  }
  return mask;
}
}  // namespace LayerMask

}  // namespace Engine

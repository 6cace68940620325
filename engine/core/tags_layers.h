#pragma once
// Tag and layer names.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace Engine {

class TagsAndLayers {
 public:
  TagsAndLayers();
  void DefineTag(const std::string& tag);
  bool IsTagDefined(const std::string& tag) const;
  // Names a layer (0-31); refused with an error line outside that range.
  void DefineLayer(int layer, const std::string& name);
  int NameToLayer(const std::string& name) const;  // -1 when unknown
  std::string LayerToName(int layer) const;        // empty when unnamed

 private:
  std::vector<std::string> _tags;
  std::array<std::string, 32> _layers;
};

namespace LayerMask {
int NameToLayer(const std::string& name);
std::string LayerToName(int layer);
// Bit mask of the named layers; unknown names add nothing.
int GetMask(std::initializer_list<std::string> names);
}  // namespace LayerMask

}  // namespace Engine

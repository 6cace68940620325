#pragma once
// Per-renderer overrides of material values: a renderer draws its material with these values on
// top, so many objects can share one material and still differ.

#include "engine/rendering/property_sheet.h"

namespace Engine {

class MaterialPropertyBlock : public PropertySheet {
 public:
  void Clear() { ClearValues(); }
  void CopyFrom(const MaterialPropertyBlock& other) { CopyValuesFrom(other); }
};

}  // namespace Engine

#pragma once
// Layer-mask tests.

namespace Vennik::Extensions {

struct CommonExtensionMethods {
  // Whether bit `layer` (0-31) of the mask is set; false for layers outside 0-31.
  static bool Contains(int layerMask, int layer);
  // Number of the highest set bit of a positive mask; 31 for 0 and for negative masks.
  static int ToLayer(int layerMask);
};

}  // namespace Vennik::Extensions

#pragma once
// Anchoring of UI rectangles by alignment.

#include <map>

#include "engine/core/math.h"
#include "engine/ui/layout.h"

namespace Engine::UI {
class RectTransform;
}

namespace Vennik::Extensions {

struct RectTransformExtensionMethods {
  // Alignment to its point in the rectangle's unit square (y up).
  static const std::map<Engine::UI::TextAnchor, Engine::Vector2>& AnchorPresets();

  // Both anchors to the alignment's point.
  static void SetAnchor(Engine::UI::RectTransform* rect, Engine::UI::TextAnchor alignment);
  static void SetPivot(Engine::UI::RectTransform* rect, Engine::UI::TextAnchor alignment);
  // Keeps the anchored x.
  static void SetAnchoredPosY(Engine::UI::RectTransform* rect, float y);
};

}  // namespace Vennik::Extensions

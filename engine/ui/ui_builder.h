#pragma once
// A small builder for screens made in code: children placed by a layout preset, labels, image
// buttons with their label, a touch-blocking backdrop and a popup root. Screens use it instead of
// private copies of the same helpers.

#include <string>

#include "engine/core/math.h"
#include "engine/ui/layout.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Engine::UI {

class Button;
class Image;
class Text;

namespace Build {

// Where a child sits in its parent. Positions are offsets of the child's pivot from its anchor
// point, in the parent's units; sizes are the child's own size (for bands and Stretch, the size
// along the free axis is ignored: the child spans the parent).
enum class Preset {
  Center,      // anchored at the parent's centre
  Top,         // centred on the top edge, hanging below it
  Bottom,      // centred on the bottom edge, standing on it
  Left,        // centred on the left edge, to its right
  Right,       // centred on the right edge, to its left
  TopBand,     // full width along the top edge, size.y high
  BottomBand,  // full width along the bottom edge, size.y high
  Stretch,     // fills the parent
};

void Place(GameObject* object, Preset preset, Vector2 position = {}, Vector2 size = {});
// Fills the parent, `inset` in from every edge.
void Stretch(GameObject* object, float inset = 0.0f);

// A UI object under `parent` (a root of the scene being built when null), placed by the preset.
GameObject* Child(const std::string& name, GameObject* parent, Preset preset, Vector2 position = {}, Vector2 size = {});
// Centred at `position` with `size`: the common case.
GameObject* Child(const std::string& name, GameObject* parent, Vector2 position, Vector2 size);

struct TextStyle {
  float fontSize = 44.0f;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  Color color{0.1f, 0.1f, 0.1f, 1.0f};
};

// A text component on `object`.
Text* Label(GameObject* object, const TextStyle& style = {}, const std::string& text = "");

struct ButtonParts {
  Button* button = nullptr;
  Image* image = nullptr;  // the button's target graphic
  Text* label = nullptr;   // a stretched child "Text", not a raycast target
};
// A centred image button with a label filling it.
ButtonParts MakeButton(const std::string& name, GameObject* parent, Vector2 position, Vector2 size, Color color,
                       const TextStyle& labelStyle = {});

// A stretched image named "Backdrop" that takes every touch aimed at what lies behind it.
Image* Backdrop(GameObject* parent, Color color = Color{0.0f, 0.0f, 0.0f, 0.6f});

// A fully transparent image on `object` itself that takes every touch over the object's area, so
// nothing drawn behind the object can be pressed through it (a full-screen panel's catcher).
Image* PointerCatcher(GameObject* object);

// The root of a popup drawn above the screens: a canvas with the sorting order and a canvas group.
GameObject* PopupRoot(const std::string& name, Transform* parent, int sortingOrder);

}  // namespace Build
}  // namespace Engine::UI

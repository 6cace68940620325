/*
 * Assembles common UI pieces as objects with their components already configured, and returns the
 * part the caller goes on with. Place and Stretch write an object's RectTransform, and most of the
 * creating functions build on them. MakeButton is the fullest case: a placed child with an image
 * and a button, plus a stretched label object below it.
 */
#include "engine/ui/ui_builder.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Engine::UI::Build {

namespace {

struct Frame {
  Vector2 anchorMin, anchorMax, pivot;
};

// For an edge preset the pivot lies on the same edge as the anchors, so a position counts from
// that edge: with Top, y = -20 leaves a gap of 20 below the parent's top.
Frame FrameOf(Preset preset) {
  switch (preset) {
    case Preset::Center: return {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    case Preset::Top: return {{0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}};
    case Preset::Bottom: return {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}};
    case Preset::Left: return {{0.0f, 0.5f}, {0.0f, 0.5f}, {0.0f, 0.5f}};
    case Preset::Right: return {{1.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.5f}};
    // Anchors apart on x and together on y make the width follow the parent while the height stays
    // fixed.
    case Preset::TopBand: return {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}};
    case Preset::BottomBand: return {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}};
    case Preset::Stretch: return {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}};
  }
  return {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
}

}  // namespace

void Place(GameObject* object, Preset preset, Vector2 position, Vector2 size) {
  auto* rect = RectTransform::Of(object);
  Frame f = FrameOf(preset);
  rect->SetAnchors(f.anchorMin, f.anchorMax);
  rect->SetPivot(f.pivot);
  // Along an axis where the anchors span the parent, the size delta is what the child adds to it.
  Vector2 delta = size;
  // TopBand with size (300, 80) gives (0, 80): exactly the parent's width and 80 high. Stretch
  // ignores size altogether.
  if (f.anchorMin.x != f.anchorMax.x) delta.x = 0.0f;
  if (f.anchorMin.y != f.anchorMax.y) delta.y = 0.0f;
  rect->SetSizeDelta(delta);
  rect->SetAnchoredPosition(position);
}

void Stretch(GameObject* object, float inset) {
  auto* rect = RectTransform::Of(object);
  rect->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
  rect->SetPivot({0.5f, 0.5f});
  // Offsets count from the anchors set above. The upper-right one is negative to point inward: an
  // inset of 10 in a 200 by 100 parent leaves 180 by 80.
  rect->SetOffsetMin({inset, inset});
  rect->SetOffsetMax({-inset, -inset});
}

GameObject* Child(const std::string& name, GameObject* parent, Preset preset, Vector2 position, Vector2 size) {
  GameObject* object = CreateUIObject(name, parent ? parent->transform() : nullptr);
  Place(object, preset, position, size);
  return object;
}

GameObject* Child(const std::string& name, GameObject* parent, Vector2 position, Vector2 size) {
  return Child(name, parent, Preset::Center, position, size);
}

Text* Label(GameObject* object, const TextStyle& style, const std::string& text) {
  auto* label = object->AddComponent<Text>();
  label->SetFontSize(style.fontSize);
  label->SetAlignment(style.alignment);
  label->SetColor(style.color);
  if (!text.empty()) label->SetText(text);
  return label;
}

ButtonParts MakeButton(const std::string& name, GameObject* parent, Vector2 position, Vector2 size, Color color,
                       const TextStyle& labelStyle) {
  ButtonParts parts;
  GameObject* object = Child(name, parent, position, size);
  parts.image = object->AddComponent<Image>();
  parts.image->SetColor(color);
  parts.button = object->AddComponent<Button>();
  parts.button->SetTargetGraphic(parts.image);
  GameObject* textObject = CreateUIObject("Text", object->transform());
  Stretch(textObject);
  parts.label = Label(textObject, labelStyle);
  // The label covers the whole image, so it must not take pointer hits meant for the button's own
  // object.
  parts.label->SetRaycastTarget(false);
  return parts;
}

Image* Backdrop(GameObject* parent, Color color) {
  GameObject* object = CreateUIObject("Backdrop", parent ? parent->transform() : nullptr);
  Stretch(object);
  auto* image = object->AddComponent<Image>();
  image->SetColor(color);
  image->SetRaycastTarget(true);
  return image;
}

Image* PointerCatcher(GameObject* object) {
  auto* image = object->AddComponent<Image>();
  // Alpha 0 makes the image invisible while it still serves as a raycast target.
  image->SetColor(Color{1.0f, 1.0f, 1.0f, 0.0f});
  image->SetRaycastTarget(true);
  return image;
}

GameObject* PopupRoot(const std::string& name, Transform* parent, int sortingOrder) {
  GameObject* root = CreateUIObject(name, parent);
  root->AddComponent<Canvas>()->SetSortingOrder(sortingOrder);
  // Controls below combine their own interactable switch with this group, so it can turn off the
  // whole popup at once.
  root->AddComponent<CanvasGroup>();
  return root;
}

}  // namespace Engine::UI::Build

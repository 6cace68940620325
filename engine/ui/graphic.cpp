/*
 * Implements the setters, measurements and pointer hit test of the drawable UI components. A
 * setter stores its value and bumps the version that renderers compare; the text setters that
 * alter the measured size report a layout change as well, so the next frame's rebuild picks it up.
 * Rectangles, root canvases and group alpha are looked up through the owning object at each call,
 * so nothing here goes stale when the object moves in the tree.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_line_renderer.h"

namespace Engine::UI {

// ---- Graphic -----------------------------------------------------------------------------------

void Graphic::SetColor(Color c) {
  if (_color == c) return;
  _color = c;
  SetVerticesDirty();
}

void Graphic::SetAlpha(float a) {
  // Works on a copy, so SetColor can still compare with the old colour and skip the version bump
  // when the alpha is unchanged.
  Color c = _color;
  c.a = a;
  SetColor(c);
}

RectTransform* Graphic::rectTransform() const { return RectTransform::Of(gameObject()); }

Canvas* Graphic::canvas() const { return Canvas::RootCanvasOf(gameObject()); }

float Graphic::EffectiveAlpha() const { return _color.a * CanvasGroup::EffectiveAlpha(gameObject()); }

bool Graphic::Raycast(Vector3 worldPoint) const {
  GameObject* go = gameObject();
  if (!go) return false;
  if (!rectTransform()->ContainsWorldPoint(worldPoint)) return false;
  // Starts at the graphic's own object, so a mask sitting beside the graphic clips it too.
  for (GameObject* o = go; o; o = o->parent()) {
    for (auto* mask : o->GetComponents<RectMask2D>()) {
      if (mask->enabled() && !mask->rectTransform()->ContainsWorldPoint(worldPoint)) return false;
    }
  }
  return true;
}

RectTransform* RectMask2D::rectTransform() const { return RectTransform::Of(gameObject()); }

// ---- Image -------------------------------------------------------------------------------------

void Image::SetSprite(std::string name) {
  if (_sprite == name) return;
  _sprite = std::move(name);
  SetAllDirty();
}

void Image::SetType(Type t) {
  _type = t;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
  _fillMethod = m;
  SetVerticesDirty();
}

void Image::SetFillAmount(float v) {
  // Infinities are refused along with NaN: they leave the old amount instead of clamping to 0 or
  // 1.
  if (!std::isfinite(v)) return;
  float clamped = Mathf::Clamp01(v);
  if (clamped == _fillAmount) return;
  _fillAmount = clamped;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool v) {
  _preserveAspect = v;
  SetVerticesDirty();
}

// ---- Text --------------------------------------------------------------------------------------

void Text::SetText(std::string value) {
  // Returning before the layout mark lets callers write the same string every frame without
  // causing rebuilds.
  if (_text == value) return;
  _text = std::move(value);
  MarkLayoutChanged(this);
  SetVerticesDirty();
}

void Text::SetFontSize(float size) {
  // The negated comparison also rejects NaN. Zero is accepted and makes both preferred sizes 0.
  if (!(size >= 0) || !std::isfinite(size)) return;
  if (_fontSize == size) return;
  _fontSize = size;
  MarkLayoutChanged(this);
  SetVerticesDirty();
}

void Text::SetAlignment(TextAnchor a) {
  // The preferred sizes don't read the alignment, so no layout change is reported.
  _alignment = a;
  SetVerticesDirty();
}

int Text::lineCount() const {
  if (_text.empty()) return 0;
  // A trailing newline opens one more line: "a\n" counts 2.
  return 1 + static_cast<int>(std::count(_text.begin(), _text.end(), '\n'));
}

// An estimate: code points of the longest line times a fixed em width and the font size, with no
// glyph measured. "ab\nabcd" counts 4; the last line has no newline to close it, hence the second
// max after the loop.
float Text::preferredWidth() const {
  size_t longest = 0, current = 0;
  for (unsigned char ch : _text) {
    if (ch == '\n') {
      longest = std::max(longest, current);
      current = 0;
    } else if ((ch & 0xC0) != 0x80) {  // count code points, not UTF-8 continuation bytes
      ++current;
    }
  }
  longest = std::max(longest, current);
  return static_cast<float>(longest) * kCharacterWidthEm * _fontSize;
}

float Text::preferredHeight() const { return static_cast<float>(lineCount()) * kLineHeightEm * _fontSize; }

// ---- UILineRenderer ----------------------------------------------------------------------------

void UILineRenderer::SetPoints(std::vector<Vector2> points) {
  _points = std::move(points);
  SetVerticesDirty();
}

void UILineRenderer::SetPoint(size_t index, Vector2 point) {
  // Writing past the end fills the gap with default points: index 3 on a one-point line leaves
  // four points.
  if (index >= _points.size()) _points.resize(index + 1);
  _points[index] = point;
  SetVerticesDirty();
}

Vector2 UILineRenderer::GetPoint(size_t index) const { return index < _points.size() ? _points[index] : Vector2{}; }

void UILineRenderer::SetThickness(float t) {
  if (!(t >= 0) || !std::isfinite(t)) return;
  _thickness = t;
  SetVerticesDirty();
}

}  // namespace Engine::UI

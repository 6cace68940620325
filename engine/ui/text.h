#pragma once
// A UI text (also the game's text-mesh texts): content, colour with alpha, font size, alignment.
// Headless metrics for layout: each code point is 0.5 em wide and each line 1.2 em high.

#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

namespace Engine::UI {

class Text : public Graphic, public ILayoutElement {
 public:
  static constexpr float kCharacterWidthEm = 0.5f;
  static constexpr float kLineHeightEm = 1.2f;

  Text() : Graphic(false) {}

  const std::string& text() const { return _text; }
  void SetText(std::string value);
  float fontSize() const { return _fontSize; }
  void SetFontSize(float size);
  TextAnchor alignment() const { return _alignment; }
  void SetAlignment(TextAnchor a);

  // Size the text needs on one line per line break, from the headless metrics.
  float preferredWidth() const override;
  float preferredHeight() const override;
  int lineCount() const;

 private:
  std::string _text;
  float _fontSize = 36.0f;
  TextAnchor _alignment = TextAnchor::UpperLeft;
};

}  // namespace Engine::UI

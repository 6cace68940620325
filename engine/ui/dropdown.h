#pragma once
// A choice among options. Setting value clamps it to the options and fires onValueChanged only on
// a change; the caption shows the chosen option. A click opens (or closes) the option list;
// Choose picks an option as a click in the open list would.

#include <string>
#include <vector>

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Text;
class Image;

class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  struct OptionData {
    std::string text;
    std::string image;  // sprite name, may be empty
    bool operator==(const OptionData&) const = default;
  };

  Dropdown() : onValueChanged(this, "Dropdown.onValueChanged") {}

  UIEvent<int> onValueChanged;

  const std::vector<OptionData>& options() const { return _options; }
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& options);
  void ClearOptions();

  int value() const { return _value; }
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  // Shows the chosen option in the caption text and image.
  void RefreshShownValue();

  Text* captionText() const { return _captionText.Get(); }
  void SetCaptionText(Text* t);
  Image* captionImage() const { return _captionImage.Get(); }
  void SetCaptionImage(Image* i);

  bool isExpanded() const { return _expanded; }
  void Show();
  void Hide();
  // Picks option `index` from the open list (false when closed, out of range or not reachable).
  bool Choose(int index);
  bool Click();
  void OnPointerClick(PointerEventData& eventData) override;
  void OnDisable() override;

 private:
  void Set(int v, bool notify);
  std::vector<OptionData> _options;
  int _value = 0;
  bool _expanded = false;
  Handle<Text> _captionText;
  Handle<Image> _captionImage;
};

}  // namespace Engine::UI

#pragma once
// A single-line text field: a click focuses it, typed text is appended while it is focused,
// Backspace removes the last character, Return or Escape (or losing its object) ends the edit.
// onValueChanged fires on every change of the text, onEndEdit once when an edit ends.

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class InputField : public Selectable, public IPointerClickHandler {
 public:
  InputField() : onValueChanged(this, "InputField.onValueChanged"), onEndEdit(this, "InputField.onEndEdit") {}

  UIEvent<const std::string&> onValueChanged;
  UIEvent<const std::string&> onEndEdit;

  // The text shown (null: the field keeps its text only).
  void SetTextComponent(Text* text);
  Text* textComponent() const { return _textComponent.Get(); }

  const std::string& text() const { return _text; }
  // Sets the text (cut to the limit) and fires onValueChanged when it changed.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);
  // The most characters (code points) the field takes; 0: no limit.
  int characterLimit() const { return _characterLimit; }
  void SetCharacterLimit(int limit) { _characterLimit = limit < 0 ? 0 : limit; }

  bool isFocused() const { return _focused; }
  // Focuses the field when it can take the pointer.
  bool ActivateInputField();
  // Ends the edit (onEndEdit) when focused.
  void DeactivateInputField();

  void OnPointerClick(PointerEventData& eventData) override;
  void Update() override;
  void OnDisable() override;

 private:
  void Set(std::string value, bool notify);
  Handle<Text> _textComponent;
  std::string _text;
  int _characterLimit = 0;
  bool _focused = false;
};

}  // namespace Engine::UI

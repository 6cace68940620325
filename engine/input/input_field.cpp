/*
 * Keeps the text and focus of the field. While focused, Update builds the new text from Backspace
 * and typed input and hands it to Set, which alone writes _text, cuts it to the limit, refreshes
 * the shown Text and notifies. Edits end through DeactivateInputField.
 */
#include "engine/input/input_field.h"

#include "engine/input/touch_input.h"

namespace Engine::UI {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

// The first `limit` code points of `s`.
std::string Cut(const std::string& s, size_t limit) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(s[i])) continue;
    // Cuts before a lead byte, so no sequence is split: limit 1 on "ét" keeps two bytes.
    if (seen == limit) return s.substr(0, i);
    ++seen;
  }
  return s;
}

void DropLastCodePoint(std::string& s) {
  while (!s.empty() && IsContinuation(s.back())) s.pop_back();
  if (!s.empty()) s.pop_back();
}

// Typed text keeps to one line: line breaks and other control characters are dropped.
std::string Printable(const std::string& typed) {
  std::string out;
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}
}  // namespace

void InputField::SetTextComponent(Text* text) {
  _textComponent = Handle<Text>(text);
  if (text) text->SetText(_text);
}

void InputField::SetText(const std::string& value) { Set(value, true); }
void InputField::SetTextWithoutNotify(const std::string& value) { Set(value, false); }

void InputField::Set(std::string value, bool notify) {
  if (_characterLimit > 0 && CodePoints(value) > static_cast<size_t>(_characterLimit))
    value = Cut(value, static_cast<size_t>(_characterLimit));
  // Compared after the cut, so typing into a full field notifies nobody.
  if (value == _text) return;
  _text = std::move(value);
  if (auto* t = _textComponent.Get()) t->SetText(_text);
  if (notify) onValueChanged.Invoke(_text);
}

bool InputField::ActivateInputField() {
  if (!CanReceivePointer()) return false;
  _focused = true;
  return true;
}

void InputField::DeactivateInputField() {
  if (!_focused) return;
  // Cleared before the event, so a listener that deactivates again does not fire it twice.
  _focused = false;
  onEndEdit.Invoke(_text);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

void InputField::Update() {
  if (!_focused) return;
  if (!IsInteractable()) {
    DeactivateInputField();
    return;
  }
  TouchInput& input = TouchInput::Current();
  std::string value = _text;
  // Backspace acts before the frame's text: "ab" with Backspace and "c" gives "ac".
  if (input.GetKeyDown(KeyCode::Backspace)) DropLastCodePoint(value);
  value += Printable(input.TypedText());
  Set(std::move(value), true);
  // Comes after Set, so onEndEdit carries this frame's text.
  if (input.GetKeyDown(KeyCode::Return) || input.GetKeyDown(KeyCode::Escape)) DeactivateInputField();
}

void InputField::OnDisable() { DeactivateInputField(); }

}  // namespace Engine::UI

#include "engine/core/utf8.h"

namespace Engine {

Utf8Sequence Utf8SequenceAt(std::string_view text, size_t at) {
  auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return {1, 1};
  size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return {0, 0};
  }
  size_t valid = 1;
  while (valid < length && at + valid < text.size()) {
    auto next = static_cast<unsigned char>(text[at + valid]);
    if (next < (valid == 1 ? lo : 0x80) || next > (valid == 1 ? hi : 0xBF)) break;
    ++valid;
  }
  return {length, valid};
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Most stored and typed text is ASCII: its bytes are taken here, without a call each.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Sequence sequence = Utf8SequenceAt(text, i);
    if (!sequence.whole()) return false;
    i += sequence.length;
  }
  return true;
}

}  // namespace Engine

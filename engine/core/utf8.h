#pragma once

#include <cstddef>
#include <string_view>

namespace Engine {

// Well-formed UTF-8 only: no overlong forms, surrogates, values past U+10FFFF, stray continuation
// bytes or cut-off sequences.
bool IsValidUtf8(std::string_view text);

// The sequence whose first byte is at `at` (< text.size()): how many bytes its lead byte asks for
// (0 for a byte that leads none) and how many of them, from the lead on, are well-formed. The
// sequence is whole when the two are equal and not 0.
struct Utf8Sequence {
  size_t length = 0;
  size_t valid = 0;
  bool whole() const { return length != 0 && valid == length; }
};
Utf8Sequence Utf8SequenceAt(std::string_view text, size_t at);

}  // namespace Engine

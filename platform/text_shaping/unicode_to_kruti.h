#pragma once
// Devanagari (Unicode) to the glyph codes of the legacy Kruti Hindi fonts. Those fonts put each
// glyph at a Latin code position and expect the pre-base vowel sign i and the reph in visual
// order, so both are moved before the table of glyph codes is applied.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Quillon::UserConsent {

class UnicodeToKruti {
 public:
  static constexpr std::size_t TableSize = 170;

  // Entry i of array_one is replaced by entry i of array_two, in table order.
  static const std::array<std::u32string_view, TableSize> array_one;
  static const std::array<std::u32string_view, TableSize> array_two;

  // UTF-8 in, UTF-8 out. Malformed UTF-8 is read with U+FFFD in place of the bad bytes.
  static std::string Convert(std::string_view unicode_substring);
  static std::u32string Convert(std::u32string_view unicode_substring);

  // source with its first occurrence of find replaced; source unchanged when find does not
  // occur or is empty.
  static std::string ReplaceFirstOccurrence(std::string_view source, std::string_view find, std::string_view replace);
  static std::u32string ReplaceFirstOccurrence(std::u32string_view source, std::u32string_view find,
                                               std::u32string_view replace);
};

}  // namespace Quillon::UserConsent

#pragma once
// Right-to-left display of Hebrew texts: the characters (code points) in reverse order, plus the
// small word and case helpers that belong with it. All texts are UTF-8; malformed UTF-8 is read
// with U+FFFD in place of the bad bytes.

#include <optional>
#include <string>
#include <string_view>

namespace Quillon::UserConsent {

class TextRtlConverter {
 public:
  // The text for right-to-left display; an empty text is returned unchanged.
  static std::string SwitchRTL(std::string_view input);

  // The characters in reverse order.
  static std::string Reverse(std::string_view input);
  // Split at single spaces, reverse each piece, join with single spaces in the same order.
  static std::string ReverseEachWord(std::string_view input);

  static std::string Reversed(std::string_view input);
  static std::string Reversed2(std::string_view input);

  // Trimmed of white space at both ends, first character in upper case.
  static std::string CapitalizedTheFirstLetter(std::string_view input);
  // Each space-separated word with its first character in upper case, joined with spaces.
  static std::string BreakToEachWord(std::string_view input);
  // Split at "-" when present, else at "_" when present, else at spaces; the first piece as it
  // is, each later one capitalised, joined without separator.
  static std::string BreakToEachWord2(std::string_view input);
  // CapitalizedTheFirstLetter, then BreakToEachWord2.
  static std::string ToCamelCase(std::string_view input);

  // The characters of str1 that do not occur in str2. A missing argument or two empty ones give
  // the messages "One or both of the input strings is null" and "Both input strings are empty".
  static std::string RemoveCharacters(const std::optional<std::string>& str1, const std::optional<std::string>& str2);
};

}  // namespace Quillon::UserConsent

#pragma once
// Small text helpers of the consent library. Lengths and positions count code points, never
// bytes; texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace Quillon::UserConsent::TextUtils {

// White space at both ends removed (every Unicode white-space character).
std::u32string Trim(std::u32string_view text);
std::string Trim(std::string_view text);
bool IsWhiteSpace(char32_t c);
// Every occurrence of `find` replaced, left to right; an empty `find` changes nothing.
std::u32string ReplaceAll(std::u32string_view text, std::u32string_view find, std::u32string_view replace);
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replace);
// ASCII letters in lower case (language codes).
std::string ToLowerAscii(std::string_view text);
std::vector<std::string> Split(std::string_view text, char separator);
size_t CodePointCount(std::string_view text);

}  // namespace Quillon::UserConsent::TextUtils

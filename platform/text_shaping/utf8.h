#pragma once
// UTF-8 <-> code points. Text conversions work on code points so that a "character" is one
// Unicode scalar, never a byte of one.

#include <string>
#include <string_view>

namespace Platform {

// Malformed input never fails: each byte that does not start a well-formed sequence (stray
// continuation, overlong form, surrogate, value above U+10FFFF, cut-off sequence) becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Values that are not Unicode scalars (surrogates, above U+10FFFF) are written as U+FFFD.
std::string EncodeUtf8(std::u32string_view text);

// White space as .NET's char.IsWhiteSpace knows it (the Unicode Zs, Zl and Zp classes plus the
// controls 0x09-0x0D and 0x85).
bool IsUnicodeWhiteSpace(char32_t c);
// The text without leading and trailing white space.
std::u32string TrimWhiteSpace(std::u32string_view text);

}  // namespace Platform

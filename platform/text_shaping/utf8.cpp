/*
 * Converts between UTF-8 bytes and code points, and trims white space on the decoded form. Neither
 * direction reports an error: both substitute U+FFFD and carry on, so decoded text always encodes
 * back to well-formed UTF-8. The functions share no state.
 */
#include "platform/text_shaping/utf8.h"

namespace Platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Stays 0 for a byte that cannot lead a sequence (0x80-0xBF, 0xF8-0xFF), which fails the
    // validity test below.
    size_t length = 0;
    char32_t value = 0;
    // Smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    }
    // The length test comes first so that text[i + k] stays in range for a sequence cut off at the
    // end.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (!IsContinuation(byte)) {
        valid = false;
      } else {
        // E2 82 AC builds up as 0x02, 0x82, 0x20AC.
        value = (value << 6) | (byte & 0x3F);
      }
    }
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      out.push_back(value);
      i += length;
    } else {
      out.push_back(Replacement);
      // Skips one byte, not the expected length, so valid text after a broken lead survives: E2 82
      // 41 gives U+FFFD, U+FFFD, "A".
      ++i;
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // The replacement then takes the three-byte branch, as EF BF BD.
      c = Replacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool IsUnicodeWhiteSpace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string TrimWhiteSpace(std::u32string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsUnicodeWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsUnicodeWhiteSpace(text[end - 1])) --end;
  // For text that is all white space, begin has reached end, giving an empty string.
  return std::u32string(text.substr(begin, end - begin));
}

}  // namespace Platform

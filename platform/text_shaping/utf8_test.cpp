/*
 * Checks the UTF-8 decoder and encoder against fixed byte strings, for well-formed text, malformed
 * bytes and code points that cannot be encoded.
 */
#include "platform/text_shaping/utf8.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

TEST(Utf8Test, RoundTripsEveryEncodedLength) {
  // One character for each encoded length, from one byte to four.
  const std::u32string text = U"a\x00E9\x0915\x1F600";
  const std::string encoded = EncodeUtf8(text);
  EXPECT_EQ(encoded, "a\xC3\xA9\xE0\xA4\x95\xF0\x9F\x98\x80");
  EXPECT_EQ(DecodeUtf8(encoded), text);
}

struct MalformedCase {
  const char* name;
  std::string bytes;
  std::u32string decoded;
};

// The number of U+FFFD matters: one for each bad byte, not one for each broken sequence.
TEST(Utf8Test, MalformedBytesBecomeReplacementCharacters) {
  const MalformedCase cases[] = {
      {"stray continuation", "a\x80z", U"a\xFFFDz"},
      {"cut-off sequence at the end", "a\xE0\xA4", U"a\xFFFD\xFFFD"},
      {"cut-off sequence before ASCII", "\xE0\xA4z", U"\xFFFD\xFFFDz"},
      {"overlong slash", "\xC0\xAF", U"\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", U"\xFFFD\xFFFD\xFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"invalid lead byte", "\xFF", U"\xFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded) << c.name;
  }
}

TEST(Utf8Test, NonScalarValuesAreEncodedAsReplacementCharacters) {
  const char32_t bad[] = {0xD800, 0x110000, U'x'};
  // The length is passed explicitly because the array has no terminating zero.
  EXPECT_EQ(EncodeUtf8(std::u32string_view(bad, 3)), "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace Platform

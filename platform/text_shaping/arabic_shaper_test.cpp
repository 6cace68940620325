/*
 * Compares shaped output with expected code points, written in visual order, for joining, marks,
 * digits, direction, line breaks and malformed input. Most comparisons go through Hex, so a
 * failure prints code points rather than Arabic text that a terminal may reorder or join itself.
 */
#include "platform/text_shaping/arabic_shaper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/text_shaping/utf8.h"

namespace Platform {
namespace {

// Pads to at least four digits with single spaces between, so U+0664 followed by U+0662 reads
// "0664 0662".
std::string Hex(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // Room for a space, eight hex digits and the terminator, which is ten characters at most.
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buffer;
  }
  return out;
}

struct ShapeCase {
  const char* name;
  std::u32string input;
  ArabicShapeOptions options;
  std::u32string expected;
};

// The option set the header gives for short labels.
constexpr ArabicShapeOptions Labels{.showDiacritics = false, .useHinduDigits = true};
constexpr ArabicShapeOptions RightToLeft{.rightToLeft = true};

TEST(ArabicShaperTest, ShapesIntoPresentationFormsInVisualOrder) {
  // In the digit rows the Arabic word comes first, so the line runs right to left and the number
  // lands on its left, yet 42 keeps its own digit order. In the bracket row the opening bracket
  // moves to the right end and is mirrored, so the result again starts with "(".
  const ShapeCase cases[] = {
      // seen-lam-alef-meem: initial seen, final lam-alef ligature, isolated meem, reversed.
      {"salam", U"\x0633\x0644\x0627\x0645", {}, U"\xFEE1\xFEFC\xFEB3"},
      {"lone lam-alef", U"\x0644\x0627", {}, U"\xFEFB"},
      {"medial forms with marks hidden", U"\x0645\x064E\x0631\x0652\x062D\x064E\x0628\x064B\x0627", Labels,
       U"\xFE8E\xFE92\xFEA3\xFEAE\xFEE3"},
      {"marks shown stay after their letter", U"\x0628\x064E\x0628", {}, U"\xFE90\xFE91\x064E"},
      {"marks hidden", U"\x0628\x064E\x0628", Labels, U"\xFE90\xFE91"},
      {"hidden mark lets lam-alef join", U"\x0644\x064E\x0627", Labels, U"\xFEFB"},
      {"hamza above is kept", U"\x0627\x0654", Labels, U"\xFE8D\x0654"},
      {"hindu digits", U"\x0631\x0642\x0645 42", Labels, U"\x0664\x0662 \xFEE2\xFED7\xFEAD"},
      {"western digits by default", U"\x0631\x0642\x0645 42", {}, U"42 \xFEE2\xFED7\xFEAD"},
      {"brackets are mirrored", U"(\x0633\x0644\x0627\x0645)", {}, U"(\xFEE1\xFEFC\xFEB3)"},
      {"latin text is left alone", U"Hello, world", {}, U"Hello, world"},
      {"empty", U"", {}, U""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ArabicShaper::Shape(c.input, c.options)), Hex(c.expected)) << c.name;
  }
}

TEST(ArabicShaperTest, RightToLeftModePlacesLatinTextOnTheLeft) {
  // "Quillon shukran": the line's direction follows its first strong letter unless forced.
  const std::u32string latinFirst = U"Quillon \x0634\x0643\x0631\x0627";
  // The Latin letter comes first, so the line runs left to right and only the Arabic run is
  // reversed in place.
  EXPECT_EQ(Hex(ArabicShaper::Shape(latinFirst)), Hex(U"Quillon \xFE8D\xFEAE\xFEDC\xFEB7"));
  // Forced right-to-left, the line starts at the right, so the Latin word that comes first in the
  // input ends up on the right.
  EXPECT_EQ(Hex(ArabicShaper::Shape(latinFirst, RightToLeft)), Hex(U"\xFE8D\xFEAE\xFEDC\xFEB7 Quillon"));

  const std::u32string arabicFirst = U"\x0634\x0643\x0631\x0627 Quillon";
  // An Arabic first letter already makes the line right-to-left, so the forced mode below gives
  // the same result.
  EXPECT_EQ(Hex(ArabicShaper::Shape(arabicFirst)), Hex(U"Quillon \xFE8D\xFEAE\xFEDC\xFEB7"));
  EXPECT_EQ(Hex(ArabicShaper::Shape(arabicFirst, RightToLeft)), Hex(U"Quillon \xFE8D\xFEAE\xFEDC\xFEB7"));
}

TEST(ArabicShaperTest, LinesAreShapedOneByOneAndKeepTheirOrder) {
  // In the last row both lines are forced right-to-left separately: "a" comes first in its line
  // and goes to the right, while "b" comes last and goes to the left.
  const ShapeCase cases[] = {
      {"two lines", U"\x0644\x0627\n\x0633\x0644\x0627\x0645", {}, U"\xFEFB\n\xFEE1\xFEFC\xFEB3"},
      {"letters do not join across a break", U"\x0628\n\x0628", {}, U"\xFE8F\n\xFE8F"},
      {"carriage return stays at the line end", U"\x0628\x0628\r\n\x0628", {}, U"\xFE90\xFE91\r\n\xFE8F"},
      {"empty lines", U"\n\n\x0628\n", RightToLeft, U"\n\n\xFE8F\n"},
      {"right-to-left mode per line", U"a \x0628\n\x0628 b", RightToLeft, U"\xFE8F a\nb \xFE8F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ArabicShaper::Shape(c.input, c.options)), Hex(c.expected)) << c.name;
  }
}

TEST(ArabicShaperTest, Utf8InterfaceAndMalformedInput) {
  // lam-alef in UTF-8 becomes U+FEFB.
  EXPECT_EQ(ArabicShaper::Shape(std::string_view("\xD9\x84\xD8\xA7")), "\xEF\xBB\xBB");
  // These cover lead bytes cut off at the end, a stray continuation byte, bytes that UTF-8 never
  // uses, and an embedded NUL. The NUL string needs its explicit length of 5, or construction
  // would stop after the first letter.
  const std::string malformed[] = {"\xD9", "\xD9\x84\xD8", "\x80\xD8\xA7\xFF\n\xC0",
                                   std::string("\xD9\x84\0\xD8\xA7", 5)};
  for (const auto& text : malformed) {
    const std::string out = ArabicShaper::Shape(text, Labels);
    // Invalid bytes would decode to U+FFFD and encode differently, so an unchanged round trip
    // shows that the output is well formed.
    EXPECT_EQ(EncodeUtf8(DecodeUtf8(out)), out) << "output is valid UTF-8";
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace Platform

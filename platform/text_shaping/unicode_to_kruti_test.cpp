/*
 * Checks UnicodeToKruti from three sides: whole conversions with known output, the rules its two
 * tables must obey, and ReplaceFirstOccurrence on its own. Conversion inputs are written as code
 * points and encoded just before the call, so the UTF-8 overload and the code point version
 * beneath it are both exercised. The malformed inputs are checked only for valid UTF-8 output, not
 * for an exact result.
 */
#include "platform/text_shaping/unicode_to_kruti.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_shaping/utf8.h"

namespace Quillon::UserConsent {
namespace {

// The expected text is UTF-8, so a glyph code above 7F takes more than one byte: code DF is
// written C3 9F.
struct ConvertCase {
  const char* name;
  std::u32string unicode;
  std::string kruti;
};

// Most rows isolate one rule of the conversion, such as the order of moves or of table entries. In
// "d~ d", for example, virama + space has to be replaced before the half form of ka, which would
// give "D d".
TEST(UnicodeToKrutiTest, ConvertsWordsAndSigns) {
  const ConvertCase cases[] = {
      {"hindi", U"\x0939\x093F\x0902\x0926\x0940", "fganh"},
      {"accept", U"\x0938\x094D\x0935\x0940\x0915\x093E\x0930 \x0915\x0930\x0947\x0902", "Lohdkj djsa"},
      {"ka with sign i", U"\x0915\x093F", "fd"},
      {"sign i before the whole conjunct ksha", U"\x0915\x094D\x0937\x093F", "f{k"},
      {"sign i before both half consonants of a three-part conjunct", U"\x0938\x094D\x0924\x094D\x0930\x093F", "fL="},
      {"every ka with sign i moves", U"\x0915\x093F \x0915\x093F", "fd fd"},
      {"sign i at the start stays", U"\x093F\x0915",
       "\xE0\xA4\xBF"
       "d"},
      {"reph moves after its consonant", U"\x0905\x0930\x094D\x0915", "vdZ"},
      {"reph moves after the consonant and its sign", U"\x0905\x0930\x094D\x0915\x093E", "vdkZ"},
      {"text starting with reph keeps every reph", U"\x0930\x094D\x0915\x0930\x094D\x092E", "j~dj~e"},
      {"ka with nukta", U"\x0915\x093C", "d"},
      {"precomposed qa", U"\x0958", "d"},
      {"ra with nukta", U"\x0930\x093C", "j"},
      {"paired single quotes", U"'\x0915'", "^d*"},
      {"odd single quote gets the opening form", U"'a' 'b", "^a* ^b"},
      {"paired double quotes", U"\"\x0915\"",
       "\xC3\x9F"
       "d"
       "\xC3\x9E"},
      {"odd double quote gets the opening form", U"\"", "\xC3\x9F"},
      {"question mark", U"?", "\\"},
      {"danda and digits", U"\x0967\x0966\x0964",
       "\xC6\x92\xC3\xA5"
       "A"},
      {"later Latin output is not mapped again", U"\x0917 \x0918", "x ?k"},
      {"virama before space is mapped before the half forms", U"\x0915\x094D \x0915", "d~ d"},
      {"tra", U"\x0924\x094D\x0930", "="},
      {"shra", U"\x0936\x094D\x0930", "J"},
      {"empty", U"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToKruti::Convert(Platform::EncodeUtf8(c.unicode)), c.kruti) << c.name;
  }
}

TEST(UnicodeToKrutiTest, TablesHaveOneReplacementPerEntryAndNoneContainsItsEntry) {
  for (size_t i = 0; i < UnicodeToKruti::TableSize; ++i) {
    // An empty entry is found in every text, so Convert would never get past it.
    ASSERT_FALSE(UnicodeToKruti::array_one[i].empty()) << i;
    ASSERT_FALSE(UnicodeToKruti::array_two[i].empty()) << i;
    // Convert repeats an entry until it no longer occurs, so this condition is what lets its loop
    // end.
    EXPECT_EQ(UnicodeToKruti::array_two[i].find(UnicodeToKruti::array_one[i]), std::u32string_view::npos) << i;
  }
  EXPECT_EQ(UnicodeToKruti::array_one[16], UnicodeToKruti::array_one[168]);
  // The lone virama must come last; earlier, it would break up the conjuncts and half forms that
  // contain one.
  EXPECT_EQ(UnicodeToKruti::array_one[169], U"\x094D");
  EXPECT_EQ(UnicodeToKruti::array_two[169], U"~");
}

TEST(UnicodeToKrutiTest, ReplaceFirstOccurrence) {
  struct Case {
    const char* source;
    const char* find;
    const char* replace;
    const char* expected;
  };
  // The "aaa" row shows that the leftmost match is taken, and the last row that a three-byte
  // character is replaced as a whole.
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b-c"},
      {"abc", "x", "+", "abc"},
      {"abc", "", "+", "abc"},
      {"", "a", "+", ""},
      {"aaa", "aa", "b", "ba"},
      {"\xE0\xA4\x95\xE0\xA4\xBF", "\xE0\xA4\xBF", "f",
       "\xE0\xA4\x95"
       "f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToKruti::ReplaceFirstOccurrence(c.source, c.find, c.replace), c.expected)
        << c.source << " / " << c.find;
  }
}

TEST(UnicodeToKrutiTest, MalformedUtf8IsConvertedWithoutFailing) {
  // In order: a cut-off character, a sign i after two bad bytes instead of a consonant, ra with a
  // cut-off virama, and a well-formed text that is nothing but a reph.
  const std::string bad[] = {"\xE0\xA4", "\xFF\x80\xE0\xA4\xBF", "\xE0\xA4\xB0\xE0\xA5", "\xE0\xA4\xB0\xE0\xA5\x8D"};
  for (const auto& text : bad) {
    const std::string out = UnicodeToKruti::Convert(text);
    // Decoding turns bad bytes into U+FFFD, so the round trip gives back the same bytes only if
    // they were valid.
    EXPECT_EQ(Platform::EncodeUtf8(Platform::DecodeUtf8(out)), out) << "output is valid UTF-8";
  }
}

}  // namespace
}  // namespace Quillon::UserConsent

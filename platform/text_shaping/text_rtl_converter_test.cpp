/*
 * Compares the results of TextRtlConverter's static helpers with literal expectations; the tests
 * share no state, so their order does not matter. Non-ASCII texts are written as UTF-8 byte
 * escapes, which makes it visible whether a multi-byte character stays whole when its neighbours
 * change places. The last test feeds in bytes that are not valid UTF-8.
 */
#include "platform/text_shaping/text_rtl_converter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Quillon::UserConsent {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(TextRtlConverterTest, SwitchRtlReversesTheWholeTextByCodePoint) {
  const TextCase cases[] = {
      {"abc def", "fed cba"},
      {"a  b ", " b  a"},
      // Hebrew "shalom olam": two-byte characters stay whole.
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
       "\xD7\x9D\xD7\x9C\xD7\x95\xD7\xA2 \xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9"},
      {"\xD7\x90 12", "21 \xD7\x90"},
      {"", ""},
      {"x", "x"},
  };
  // The input is also the failure message, so a failing row names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(TextRtlConverter::SwitchRTL(c.input), c.expected) << c.input;
  }
}

TEST(TextRtlConverterTest, ReverseAndReverseEachWord) {
  EXPECT_EQ(TextRtlConverter::Reverse("abc def"), "fed cba");
  EXPECT_EQ(TextRtlConverter::ReverseEachWord("abc def"), "cba fed");
  // Splitting at single spaces gives four pieces here: empty, "ab", empty and "cd". The empty
  // pieces are what keep the leading and the double space in place.
  EXPECT_EQ(TextRtlConverter::ReverseEachWord(" ab  cd"), " ba  dc");
  // A byte-wise reversal would give z, A9, C3, which is no longer valid UTF-8.
  EXPECT_EQ(TextRtlConverter::Reversed("\xC3\xA9z"), "z\xC3\xA9");
  EXPECT_EQ(TextRtlConverter::Reversed2("\xC3\xA9z"), "z\xC3\xA9");
  EXPECT_EQ(TextRtlConverter::Reverse(""), "");
}

TEST(TextRtlConverterTest, CaseHelpers) {
  // The helpers share one signature, so a function pointer lets a single loop run them all.
  const struct {
    std::string (*op)(std::string_view);
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {TextRtlConverter::CapitalizedTheFirstLetter, "capitalised", "  hello world \t", "Hello world"},
      {TextRtlConverter::CapitalizedTheFirstLetter, "capitalised Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8",
       "\xD0\x9F\xD1\x80\xD0\xB8"},
      {TextRtlConverter::CapitalizedTheFirstLetter, "capitalised empty", "   ", ""},
      {TextRtlConverter::BreakToEachWord, "each word", "hello big world", "Hello Big World"},
      {TextRtlConverter::BreakToEachWord2, "at dashes", "user-consent-manager", "userConsentManager"},
      {TextRtlConverter::BreakToEachWord2, "dashes before underscores", "a-b_c", "aB_c"},
      {TextRtlConverter::BreakToEachWord2, "at underscores", "user_consent", "userConsent"},
      {TextRtlConverter::BreakToEachWord2, "at spaces", "hello world", "helloWorld"},
      {TextRtlConverter::ToCamelCase, "camel case", " hello-world ", "HelloWorld"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.op(c.input), c.expected) << c.name;
  }
}

TEST(TextRtlConverterTest, RemoveCharacters) {
  // The second argument is a set of characters, not a substring: each l and each o goes, wherever
  // it stands.
  EXPECT_EQ(TextRtlConverter::RemoveCharacters("hello world", "lo"), "he wrd");
  EXPECT_EQ(TextRtlConverter::RemoveCharacters("abc", ""), "abc");
  EXPECT_EQ(TextRtlConverter::RemoveCharacters("", "x"), "");
  // Only two empty arguments give the message; one empty argument on either side follows the
  // normal path, as the two lines above show.
  EXPECT_EQ(TextRtlConverter::RemoveCharacters("", ""), "Both input strings are empty");
  EXPECT_EQ(TextRtlConverter::RemoveCharacters(std::nullopt, "x"), "One or both of the input strings is null");
  EXPECT_EQ(TextRtlConverter::RemoveCharacters("x", std::nullopt), "One or both of the input strings is null");
}

TEST(TextRtlConverterTest, MalformedUtf8IsReversedWithoutFailing) {
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xBD escape.
  EXPECT_EQ(TextRtlConverter::SwitchRTL("a\xD7"),
            "\xEF\xBF\xBD"
            "a");
  // Each bad byte counts as one character, so the two before the space end up after it and the
  // single FF comes first.
  EXPECT_EQ(TextRtlConverter::SwitchRTL("\x80\x80 \xFF"), "\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Quillon::UserConsent

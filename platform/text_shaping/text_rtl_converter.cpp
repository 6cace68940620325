/*
 * Small text helpers for reversing, capitalising and joining words and for removing characters.
 * The public methods decode UTF-8 to code points, apply the local helpers and encode again, so a
 * multi-byte character is not split by a reversal or a case change. They share no state, and case
 * mapping covers just the ranges listed in ToUpper.
 */
#include "platform/text_shaping/text_rtl_converter.h"

#include <algorithm>
#include <vector>

#include "platform/text_shaping/utf8.h"

namespace Quillon::UserConsent {

namespace {

using Platform::DecodeUtf8;
using Platform::EncodeUtf8;

// Upper case for Basic Latin, Latin-1, Greek and Cyrillic; other characters stay as they are.
char32_t ToUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // U+00F7 is the division sign; 0x20 below it lies the multiplication sign, not a capital letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // The capital of this letter lies outside Latin-1, so no fixed offset reaches it.
  if (c == 0xFF) return 0x178;
  // U+03C2, the final sigma, has no capital 0x20 below it and stays as it is.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // This Cyrillic block sits 0x50 above its capitals: U+0451 becomes U+0401.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::u32string CapitaliseFirst(std::u32string text) {
  if (!text.empty()) text[0] = ToUpper(text[0]);
  return text;
}

// Every piece is kept, also the empty ones between two separators.
std::vector<std::u32string> Split(std::u32string_view text, char32_t separator) {
  // Empty text gives one empty piece, so the result has at least one element and Join with the
  // same separator restores the text exactly.
  std::vector<std::u32string> pieces;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    if (at == std::u32string_view::npos) {
      pieces.emplace_back(text.substr(from));
      return pieces;
    }
    pieces.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
}

std::u32string Join(const std::vector<std::u32string>& pieces, std::u32string_view separator) {
  std::u32string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

std::u32string ReverseText(std::u32string text) {
  std::reverse(text.begin(), text.end());
  return text;
}

// Reverses letters but not word order: "ab cd" becomes "ba dc", with runs of spaces kept.
std::u32string ReverseWords(std::u32string_view text) {
  std::vector<std::u32string> pieces = Split(text, U' ');
  for (auto& piece : pieces) piece = ReverseText(std::move(piece));
  return Join(pieces, U" ");
}

// Uses one separator for the whole text: a hyphen if there is one, else an underscore, else a
// space. So "a-b_c" splits only at the hyphen and gives "aB_c".
std::u32string BreakToEachWord2Text(std::u32string_view text) {
  char32_t separator = U' ';
  if (text.find(U'-') != std::u32string_view::npos) {
    separator = U'-';
  } else if (text.find(U'_') != std::u32string_view::npos) {
    separator = U'_';
  }
  std::vector<std::u32string> pieces = Split(text, separator);
  // Starts at 1, so the first piece keeps its case: "user-name" becomes "userName".
  for (size_t i = 1; i < pieces.size(); ++i) pieces[i] = CapitaliseFirst(std::move(pieces[i]));
  return Join(pieces, U"");
}

}  // namespace

std::string TextRtlConverter::SwitchRTL(std::string_view input) {
  if (input.empty()) {
    return std::string(input);
  }
  // Traced from the inside for "ab cd": "ba dc", then "cd ab", then "dc ba". The result equals the
  // whole text reversed.
  return EncodeUtf8(ReverseWords(ReverseText(ReverseWords(DecodeUtf8(input)))));
}

std::string TextRtlConverter::Reverse(std::string_view input) { return EncodeUtf8(ReverseText(DecodeUtf8(input))); }

std::string TextRtlConverter::ReverseEachWord(std::string_view input) {
  return EncodeUtf8(ReverseWords(DecodeUtf8(input)));
}

std::string TextRtlConverter::Reversed(std::string_view input) { return Reverse(input); }

std::string TextRtlConverter::Reversed2(std::string_view input) { return Reverse(input); }

std::string TextRtlConverter::CapitalizedTheFirstLetter(std::string_view input) {
  // Trimmed first, so that the first code point is not a leading space, which has no upper case.
  return EncodeUtf8(CapitaliseFirst(Platform::TrimWhiteSpace(DecodeUtf8(input))));
}

std::string TextRtlConverter::BreakToEachWord(std::string_view input) {
  // Spaces are kept as they were: "the  end" becomes "The  End".
  std::vector<std::u32string> words = Split(DecodeUtf8(input), U' ');
  for (auto& word : words) word = CapitaliseFirst(std::move(word));
  return EncodeUtf8(Join(words, U" "));
}

std::string TextRtlConverter::BreakToEachWord2(std::string_view input) {
  return EncodeUtf8(BreakToEachWord2Text(DecodeUtf8(input)));
}

std::string TextRtlConverter::ToCamelCase(std::string_view input) {
  // Capitalising beforehand covers the first piece, which the helper leaves alone: " user name"
  // becomes "UserName". Letters after the first of a word keep their case.
  return EncodeUtf8(BreakToEachWord2Text(CapitaliseFirst(Platform::TrimWhiteSpace(DecodeUtf8(input)))));
}

std::string TextRtlConverter::RemoveCharacters(const std::optional<std::string>& str1,
                                               const std::optional<std::string>& str2) {
  if (!str1 || !str2) {
    // This message and the next come back as ordinary return text, not as an exception.
    return "One or both of the input strings is null";
  }
  // Applies only when both are empty. An empty str1 alone gives an empty result, and an empty str2
  // alone removes nothing.
  if (str1->empty() && str2->empty()) {
    return "Both input strings are empty";
  }
  const std::u32string text = DecodeUtf8(*str1);
  const std::u32string removed = DecodeUtf8(*str2);
  std::u32string out;
  for (char32_t c : text) {
    // str2 acts as a set of characters, not as a substring: "banana" without "an" gives "b".
    if (removed.find(c) == std::u32string::npos) out.push_back(c);
  }
  return EncodeUtf8(out);
}

}  // namespace Quillon::UserConsent

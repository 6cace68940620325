/*
 * Turns logical text into the code points a simple left-to-right label can draw. Text is first
 * filtered and its digits mapped, then cut at line breaks, and each line passes through FriBidi
 * for levels, joining, shaping and reordering. The UTF-8 overload decodes, calls the code point
 * overload and encodes the result.
 */
#include "platform/text_shaping/arabic_shaper.h"

#include <fribidi.h>

#include <limits>
#include <vector>

#include "platform/text_shaping/utf8.h"

namespace Platform {

namespace {

// U+0653 to U+0655, the maddah and hamza marks, fall in the gap between the ranges and so are
// kept.
bool IsHiddenDiacritic(char32_t c) {
  return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x0652) || (c >= 0x0656 && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 ||
         (c >= 0x06EA && c <= 0x06ED);
}

std::u32string Prepare(std::u32string_view text, const ArabicShapeOptions& options) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (!options.showDiacritics && IsHiddenDiacritic(c)) {
      continue;
    }
    if (options.useHinduDigits && c >= U'0' && c <= U'9') {
      // For example '7' is 7 past '0' and becomes U+0667.
      c = 0x0660 + (c - U'0');
    }
    out.push_back(c);
  }
  return out;
}

// One line (no line break inside) from logical to shaped visual order. On a library failure the
// line is returned as it came.
std::u32string ShapeLine(std::u32string_view line, bool rightToLeft) {
  // FriBidi takes lengths as a signed index type, so a longer line could not be described to it.
  if (line.empty() || line.size() > static_cast<size_t>(std::numeric_limits<FriBidiStrIndex>::max())) {
    return std::u32string(line);
  }
  const auto length = static_cast<FriBidiStrIndex>(line.size());
  std::vector<FriBidiChar> chars(line.begin(), line.end());
  std::vector<FriBidiCharType> types(line.size());
  std::vector<FriBidiBracketType> brackets(line.size());
  std::vector<FriBidiLevel> levels(line.size());
  std::vector<FriBidiArabicProp> joining(line.size());
  std::vector<FriBidiStrIndex> map(line.size());

  fribidi_get_bidi_types(chars.data(), length, types.data());
  fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
  // The weak form lets the first strong character decide and falls back to right-to-left. The call
  // below overwrites direction with the resolved value, which the reordering then needs.
  FriBidiParType direction = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_WRTL;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0) {
    return std::u32string(line);
  }

  constexpr FriBidiFlags Flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_get_joining_types(chars.data(), length, joining.data());
  // Refines the joining types in place; fribidi_shape reads them to choose each letter's form, so
  // this order matters.
  fribidi_join_arabic(types.data(), length, levels.data(), joining.data());
  fribidi_shape(Flags, levels.data(), length, joining.data(), chars.data());

  for (FriBidiStrIndex i = 0; i < length; ++i) {
    // Starts as the identity and is permuted together with chars, so afterwards map[v] is the
    // logical index of visual position v.
    map[i] = i;
  }
  if (fribidi_reorder_line(Flags, types.data(), length, 0, direction, levels.data(), chars.data(), map.data()) == 0) {
    return std::u32string(line);
  }

  // A ligature takes the place of two letters; the library leaves a filler where the second one
  // was, which a label would draw as a gap.
  std::u32string out;
  out.reserve(line.size());
  for (FriBidiStrIndex v = 0; v < length; ++v) {
    // joining stays in logical order, hence the lookup through map. Testing the ligature bit too
    // keeps a filler code point that was already in the input.
    const bool filler = chars[v] == FRIBIDI_CHAR_FILL && (joining[map[v]] & FRIBIDI_MASK_LIGATURED) != 0;
    if (!filler) {
      out.push_back(static_cast<char32_t>(chars[v]));
    }
  }
  return out;
}

}  // namespace

std::u32string ArabicShaper::Shape(std::u32string_view text, const ArabicShapeOptions& options) {
  const std::u32string prepared = Prepare(text, options);
  std::u32string out;
  out.reserve(prepared.size());
  size_t from = 0;
  for (;;) {
    const size_t breakAt = prepared.find(U'\n', from);
    const size_t end = breakAt == std::u32string::npos ? prepared.size() : breakAt;
    std::u32string_view line(prepared.data() + from, end - from);
    // Taken off before shaping and put back after, because reordering could move it to the other
    // end of a right-to-left line.
    const bool carriageReturn = !line.empty() && line.back() == U'\r';
    if (carriageReturn) {
      line.remove_suffix(1);
    }
    out += ShapeLine(line, options.rightToLeft);
    if (carriageReturn) {
      out.push_back(U'\r');
    }
    // The last line is handled before this test, so text ending in a break yields a final empty
    // line and keeps that break.
    if (breakAt == std::u32string::npos) {
      return out;
    }
    out.push_back(U'\n');
    from = breakAt + 1;
  }
}

std::string ArabicShaper::Shape(std::string_view text, const ArabicShapeOptions& options) {
  return EncodeUtf8(Shape(DecodeUtf8(text), options));
}

}  // namespace Platform

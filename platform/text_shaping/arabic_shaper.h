#pragma once
// Arabic letter shaping for labels that draw code points one after the other, left to right:
// letters become their contextual presentation forms (initial, medial, final, isolated), lam-alef
// pairs become one ligature, and each line comes out in visual (display) order.
//
// Lines are shaped one by one: letters never join across a line break, and the lines keep their
// order (the first line of the input is the first line of the output). "\r\n" breaks are kept.
//
// The consent texts use it in two ways:
//   short labels:  {.showDiacritics = false, .useHinduDigits = true}
//   descriptions:  {.rightToLeft = true}

#include <string>
#include <string_view>

namespace Platform {

struct ArabicShapeOptions {
  // false: the harakat and Quranic annotation marks are removed before shaping (which lets a
  // lam-alef pair that carried a mark form its ligature). The hamza and maddah marks are kept:
  // they are part of letters.
  bool showDiacritics = true;
  // true: the digits 0-9 become the Arabic-Indic digits U+0660-U+0669.
  bool useHinduDigits = false;
  // true: every line is a right-to-left paragraph, so embedded Latin text and numbers are placed
  // to the left of the Arabic text that precedes them. false: each line's direction follows its
  // first strong character (right-to-left when it has none).
  bool rightToLeft = false;
};

class ArabicShaper {
 public:
  // UTF-8 in, UTF-8 out. Malformed UTF-8 is read with U+FFFD in place of the bad bytes.
  static std::string Shape(std::string_view text, const ArabicShapeOptions& options = {});
  static std::u32string Shape(std::u32string_view text, const ArabicShapeOptions& options = {});
};

}  // namespace Platform

/*
 * Turns Devanagari text into Kruti glyph codes by rewriting one string of code points in place.
 * The steps run in a fixed order: pair the quotes, compose nukta letters, move the sign i to the
 * front, move the reph to the back, then apply the 170 table entries one after another. Each step
 * relies on the form the earlier ones leave behind, and the moves need Unicode consonants, which
 * the table turns into Latin codes. The UTF-8 overloads only decode, call the code point versions
 * and encode again.
 */
#include "platform/text_shaping/unicode_to_kruti.h"

#include "platform/text_shaping/utf8.h"

namespace Quillon::UserConsent {

namespace {

constexpr char32_t SignI = 0x093F;
constexpr char32_t Virama = 0x094D;
constexpr char32_t Ra = 0x0930;
constexpr char32_t Nukta = 0x093C;

// Signs that travel with the consonant after a reph.
constexpr std::u32string_view RephTrailingSigns = U"\x93e\x93f\x940\x941\x942\x943\x947\x948\x94b\x94c\x902:\x901\x945";

bool Contains(const std::u32string& text, std::u32string_view what) { return text.find(what) != std::u32string::npos; }

// Builds the result in one pass from left to right and does not look again at what it has
// inserted. Matches do not overlap: in "aaa", replacing "aa" by "b" gives "ba".
void ReplaceAll(std::u32string& text, std::u32string_view find, std::u32string_view replace) {
  // An empty find would match at every position without moving from forward, and the loop would
  // not end.
  if (find.empty()) {
    return;
  }
  std::u32string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(find); at != std::u32string::npos; at = text.find(find, from)) {
    out.append(text, from, at - from);
    out.append(replace);
    from = at + find.size();
  }
  // Copies what follows the last match, or the whole text when there was none, since from is then
  // still 0.
  out.append(text, from, std::u32string::npos);
  text = std::move(out);
}

// Quotes are paired: the first of a pair becomes opening, the next closing. A last quote without
// a partner only gets the opening form.
void PairQuotes(std::u32string& text, char32_t quote, std::u32string_view opening, std::u32string_view closing) {
  const std::u32string_view q(&quote, 1);
  // Each round uses up two quotes. For 'a' 'b the first round gives ^a* 'b and the second ^a* ^b,
  // where the closing replacement finds nothing and changes nothing. The loop ends only because
  // neither replacement contains the quote itself.
  while (Contains(text, q)) {
    text = UnicodeToKruti::ReplaceFirstOccurrence(text, q, opening);
    text = UnicodeToKruti::ReplaceFirstOccurrence(text, q, closing);
  }
}

// The table has entries for the single code points but none for a nukta alone, so an uncomposed
// one would stay in the output. Composing first also lets MoveSignI see one letter: 0915 093C 093F
// becomes 0958 093F and then f 0958, instead of having f stop between letter and nukta.
void ComposeNukta(std::u32string& text) {
  static constexpr std::pair<char32_t, char32_t> Composed[] = {
      {0x0915, 0x0958}, {0x0916, 0x0959}, {0x0917, 0x095A}, {0x091C, 0x095B}, {0x0921, 0x095C},
      {0x0922, 0x095D}, {0x0928, 0x0929}, {0x092B, 0x095E}, {0x092F, 0x095F}, {0x0930, 0x0931},
  };
  for (const auto& [consonant, single] : Composed) {
    const char32_t pair[] = {consonant, Nukta};
    ReplaceAll(text, std::u32string_view(pair, 2), std::u32string_view(&single, 1));
  }
}

// Kruti writes the sign i before its consonant, and before every half consonant of a conjunct.
void MoveSignI(std::u32string& text) {
  size_t p = text.find(SignI);
  while (p != std::u32string::npos) {
    // A sign at the very start has no consonant to move in front of. It stays, and as the table
    // has no entry for it, it reaches the output as U+093F.
    if (p == 0) {
      p = text.find(SignI, 1);
      continue;
    }
    size_t q = p - 1;
    const char32_t c = text[q];
    const char32_t withSign[] = {c, SignI};
    const char32_t moved[] = {U'f', c};
    // Swaps this pair wherever it occurs in the text, not just at p. The length does not change,
    // so q stays valid and now points at the f.
    ReplaceAll(text, std::u32string_view(withSign, 2), std::u32string_view(moved, 2));
    // Carries the f back over each consonant + virama before it. For 0915 094D 0937 093F, q starts
    // at 2 with f 0937 there; the virama at 1 takes q to 0 and the text becomes f 0915 094D 0937.
    // A reph is still ra + virama at this point, so f passes it in the same way.
    while (q >= 2 && text[q - 1] == Virama) {
      q -= 2;
      const char32_t c2 = text[q];
      const char32_t half[] = {c2, Virama, U'f'};
      const char32_t halfMoved[] = {U'f', c2, Virama};
      ReplaceAll(text, std::u32string_view(half, 3), std::u32string_view(halfMoved, 3));
    }
    // The f is at q, so the search goes on right behind it.
    p = text.find(SignI, q + 1);
  }
}

// The reph (ra + virama) is drawn after the consonant it sits on, and after that consonant's
// signs. The two spaces appended first guarantee a character after every reph; they are removed
// again afterwards.
void MoveReph(std::u32string& text) {
  text.append(U"  ");
  static constexpr char32_t RephChars[] = {Ra, Virama};
  constexpr std::u32string_view Reph(RephChars, 2);
  size_t p = text.find(Reph);
  // The search restarts from the beginning after each move. A reph at position 0 ends the loop, so
  // a text that starts with one keeps the others unmoved too.
  while (p != std::u32string::npos && p > 0) {
    // Skips the two reph characters and the one after them, whatever it is; the signs that follow
    // are then added to the run.
    size_t end = p + 3;
    while (end < text.size() && RephTrailingSigns.find(text[end]) != std::u32string_view::npos) {
      ++end;
    }
    const std::u32string run = text.substr(p + 2, end - (p + 2));
    std::u32string find(Reph);
    find += run;
    // Z is the code of the reph glyph. In 0905 0930 094D 0915 093E the run is 0915 093E, which
    // gives 0905 0915 093E Z and finally "vdkZ".
    ReplaceAll(text, find, run + U"Z");
    p = text.find(Reph);
  }
  text.erase(text.size() - 2);
}

}  // namespace

// The order of entries is part of the conversion. Conjuncts stand before their parts: 0924 094D
// 0930 (entry 55) becomes "=", but would come out as "Rj" if the half form at 117 ran first. Input
// punctuation stands near the top because later glyph codes reuse those characters; entry 15 maps
// "." and entry 115 outputs one. The trailing number is the index of the first of the five entries
// ending on that line, so the line marked 0 is entry 4.
const std::array<std::u32string_view, UnicodeToKruti::TableSize> UnicodeToKruti::array_one = {
    U"\x2018",
    U"\x2019",
    U"\x201c",
    U"\x201d",
    U"\x28",  // 0
    U"\x29",
    U"\x7b",
    U"\x7d",
    U"\x3d",
    U"\x964",  // 5
    U"\x3f",
    U"\x2d",
    U"\xb5",
    U"\x970",
    U"\x2c",  // 10
    U"\x2e",
    U"\x94d\x20",
    U"\x966",
    U"\x967",
    U"\x968",  // 15
    U"\x969",
    U"\x96a",
    U"\x96b",
    U"\x96c",
    U"\x96d",  // 20
    U"\x96e",
    U"\x96f",
    U"\x78",
    U"\x95e\x94d",
    U"\x958",  // 25
    U"\x959",
    U"\x95a",
    U"\x95b\x94d",
    U"\x95b",
    U"\x95c",  // 30
    U"\x95d",
    U"\x95e",
    U"\x95f",
    U"\x931",
    U"\x929",  // 35
    U"\x924\x94d\x924\x94d",
    U"\x924\x94d\x924",
    U"\x915\x94d\x924",
    U"\x926\x943",
    U"\x915\x943",  // 40
    U"\x939\x94d\x928",
    U"\x939\x94d\x92f",
    U"\x939\x943",
    U"\x939\x94d\x92e",
    U"\x939\x94d\x930",  // 45
    U"\x939\x94d",
    U"\x926\x94d\x926",
    U"\x915\x94d\x937\x94d",
    U"\x915\x94d\x937",
    U"\x924\x94d\x930\x94d",  // 50
    U"\x924\x94d\x930",
    U"\x91c\x94d\x91e",
    U"\x91b\x94d\x92f",
    U"\x91f\x94d\x92f",
    U"\x920\x94d\x92f",  // 55
    U"\x921\x94d\x92f",
    U"\x922\x94d\x92f",
    U"\x926\x94d\x92f",
    U"\x926\x94d\x935",
    U"\x936\x94d\x930",  // 60
    U"\x91f\x94d\x930",
    U"\x921\x94d\x930",
    U"\x922\x94d\x930",
    U"\x91b\x94d\x930",
    U"\x915\x94d\x930",  // 65
    U"\x92b\x94d\x930",
    U"\x926\x94d\x930",
    U"\x92a\x94d\x930",
    U"\x917\x94d\x930",
    U"\x930\x941",  // 70
    U"\x930\x942",
    U"\x94d\x930",
    U"\x913",
    U"\x914",
    U"\x906",  // 75
    U"\x905",
    U"\x908",
    U"\x907",
    U"\x909",
    U"\x90a",  // 80
    U"\x910",
    U"\x90f",
    U"\x90b",
    U"\x915\x94d",
    U"\x915",  // 85
    U"\x915\x94d\x915",
    U"\x916\x94d",
    U"\x916",
    U"\x917\x94d",
    U"\x917",  // 90
    U"\x918\x94d",
    U"\x918",
    U"\x919",
    U"\x91a\x948",
    U"\x91a\x94d",  // 95
    U"\x91a",
    U"\x91b",
    U"\x91c\x94d",
    U"\x91c",
    U"\x91d\x94d",  // 100
    U"\x91d",
    U"\x91e",
    U"\x91f\x94d\x91f",
    U"\x91f\x94d\x920",
    U"\x91f",  // 105
    U"\x920",
    U"\x921\x94d\x921",
    U"\x921\x94d\x922",
    U"\x921",
    U"\x922",  // 110
    U"\x923\x94d",
    U"\x923",
    U"\x924\x94d",
    U"\x924",
    U"\x925\x94d",  // 115
    U"\x925",
    U"\x926\x94d\x927",
    U"\x926",
    U"\x927\x94d",
    U"\x927",  // 120
    U"\x928\x94d",
    U"\x928",
    U"\x92a\x94d",
    U"\x92a",
    U"\x92b\x94d",  // 125
    U"\x92b",
    U"\x92c\x94d",
    U"\x92c",
    U"\x92d\x94d",
    U"\x92d",  // 130
    U"\x92e\x94d",
    U"\x92e",
    U"\x92f\x94d",
    U"\x92f",
    U"\x930",  // 135
    U"\x932\x94d",
    U"\x932",
    U"\x933",
    U"\x935\x94d",
    U"\x935",  // 140
    U"\x936\x94d",
    U"\x936",
    U"\x937\x94d",
    U"\x937",
    U"\x938\x94d",  // 145
    U"\x938",
    U"\x939",
    U"\x911",
    U"\x949",
    U"\x94b",  // 150
    U"\x94c",
    U"\x93e",
    U"\x940",
    U"\x941",
    U"\x942",  // 155
    U"\x943",
    U"\x947",
    U"\x948",
    U"\x902",
    U"\x901",  // 160
    U"\x903",
    U"\x945",
    U"\x93d",
    U"\x94d\x20",
    U"\x94d",  // 165
};

// Paired with array_one by index alone, so an insertion or move must be made in both tables. The
// trailing number is the index of the row's first entry. Different entries may share a code, as 29
// and 89 both give "d", so the Unicode text cannot be recovered from the output.
const std::array<std::u32string_view, UnicodeToKruti::TableSize> UnicodeToKruti::array_two = {
    U"\x5e",     U"\x2a",     U"\xde",         U"\xdf",         U"\xbc",      // 0
    U"\xbd",     U"\xbf",     U"\xc0",         U"\xbe",         U"\x41",      // 5
    U"\x5c",     U"\x26",     U"\x26",         U"\x152",        U"\x5d",      // 10
    U"\x2d",     U"\x7e\x20", U"\xe5",         U"\x192",        U"\x201e",    // 15
    U"\x2026",   U"\x2020",   U"\x2021",       U"\x2c6",        U"\x2030",    // 20
    U"\x160",    U"\x2039",   U"\xdb",         U"\xb6",         U"\x64",      // 25
    U"\x5b\x6b", U"\x78",     U"\x54",         U"\x74",         U"\x4d\x2b",  // 30
    U"\x3c\x2b", U"\x51",     U"\x3b",         U"\x6a",         U"\x75",      // 35
    U"\xd9",     U"\xd9\x6b", U"\x44\x72",     U"\x2013",       U"\x2014",    // 40
    U"\xe0",     U"\xe1",     U"\xe2",         U"\xe3",         U"\xba\x7a",  // 45
    U"\xba",     U"\xed",     U"\x7b",         U"\x7b\x6b",     U"\xab",      // 50
    U"\x3d",     U"\x4b",     U"\x4e\xee",     U"\x56\xee",     U"\x42\xee",  // 55
    U"\x4d\xee", U"\x3c\xee", U"\x7c",         U"\x7d",         U"\x4a",      // 60
    U"\x56\xaa", U"\x4d\xaa", U"\x3c\xaa\xaa", U"\x4e\xaa",     U"\xd8",      // 65
    U"\xdd",     U"\xe6",     U"\xe7",         U"\x78\x7a",     U"\x23",      // 70
    U"\x3a",     U"\x7a",     U"\x76\x6b\x73", U"\x76\x6b\x53", U"\x76\x6b",  // 75
    U"\x76",     U"\x62\x5a", U"\x62",         U"\x6d",         U"\xc5",      // 80
    U"\x2c\x73", U"\x2c",     U"\x5f",         U"\x44",         U"\x64",      // 85
    U"\xf4",     U"\x5b",     U"\x5b\x6b",     U"\x58",         U"\x78",      // 90
    U"\x3f",     U"\x3f\x6b", U"\xb3",         U"\x70\x6b\x53", U"\x50",      // 95
    U"\x70",     U"\x4e",     U"\x54",         U"\x74",         U"\xf7",      // 100
    U"\x3e",     U"\xa5",     U"\xea",         U"\xeb",         U"\x56",      // 105
    U"\x42",     U"\xec",     U"\xef",         U"\x4d",         U"\x3c",      // 110
    U"\x2e",     U"\x2e\x6b", U"\x52",         U"\x72",         U"\x46",      // 115
    U"\x46\x6b", U"\x29",     U"\x6e",         U"\x2f",         U"\x2f\x6b",  // 120
    U"\x55",     U"\x75",     U"\x49",         U"\x69",         U"\xb6",      // 125
    U"\x51",     U"\x43",     U"\x63",         U"\x48",         U"\x48\x6b",  // 130
    U"\x45",     U"\x65",     U"\xb8",         U"\x3b",         U"\x6a",      // 135
    U"\x59",     U"\x79",     U"\x47",         U"\x4f",         U"\x6f",      // 140
    U"\x27",     U"\x27\x6b", U"\x22",         U"\x22\x6b",     U"\x4c",      // 145
    U"\x6c",     U"\x67",     U"\x76\x201a",   U"\x201a",       U"\x6b\x73",  // 150
    U"\x6b\x53", U"\x6b",     U"\x68",         U"\x71",         U"\x77",      // 155
    U"\x60",     U"\x73",     U"\x53",         U"\x61",         U"\xa1",      // 160
    U"\x25",     U"\x57",     U"\xb7",         U"\x7e\x20",     U"\x7e",      // 165
};

std::u32string UnicodeToKruti::ReplaceFirstOccurrence(std::u32string_view source, std::u32string_view find,
                                                      std::u32string_view replace) {
  std::u32string out(source);
  if (find.empty()) {
    return out;
  }
  const size_t at = out.find(find);
  if (at != std::u32string::npos) {
    out.replace(at, find.size(), replace);
  }
  return out;
}

std::string UnicodeToKruti::ReplaceFirstOccurrence(std::string_view source, std::string_view find,
                                                   std::string_view replace) {
  // The decoded arguments select the code point overload. Searching code points keeps a match from
  // starting inside a character, and bad bytes in source come back as U+FFFD even when nothing is
  // replaced.
  return Platform::EncodeUtf8(
      ReplaceFirstOccurrence(Platform::DecodeUtf8(source), Platform::DecodeUtf8(find), Platform::DecodeUtf8(replace)));
}

std::u32string UnicodeToKruti::Convert(std::u32string_view unicode_substring) {
  std::u32string text(unicode_substring);
  // Quotes must be paired before the table runs, because the table outputs the same two characters
  // as glyph codes: 0936 094D becomes ' and 0937 094D becomes ".
  PairQuotes(text, U'\'', U"^", U"*");
  PairQuotes(text, U'"', U"\xdf", U"\xde");
  ComposeNukta(text);
  // The sign i goes before the reph: for 0930 094D 0915 093F this step gives f 0930 094D 0915, and
  // the next one f 0915 Z. The inserted f and Z are not table entries, so they pass through
  // unchanged.
  MoveSignI(text);
  MoveReph(text);
  // No replacement contains its own entry, so each entry settles after a few passes.
  for (size_t i = 0; i < TableSize; ++i) {
    // Runs until the entry is gone from the text, so a new pair whose replacement contained its
    // entry would never let this loop end.
    while (Contains(text, array_one[i])) {
      ReplaceAll(text, array_one[i], array_two[i]);
    }
  }
  return text;
}

std::string UnicodeToKruti::Convert(std::string_view unicode_substring) {
  return Platform::EncodeUtf8(Convert(Platform::DecodeUtf8(unicode_substring)));
}

}  // namespace Quillon::UserConsent

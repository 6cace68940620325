/*
 * Trims and counts text by decoding UTF-8 to code points, and encodes the result again where a
 * UTF-8 string is returned. Replacing, lower-casing and splitting work directly on the units of
 * the given string, without decoding. The two log functions add the library's prefix and pass the
 * line to the engine. Nothing here keeps state, and the text functions leave their input
 * unchanged.
 */
#include "sdk_prompts/consent/consent_text.h"

#include "engine/core/log.h"
#include "platform/text_shaping/utf8.h"
#include "sdk_prompts/consent/consent_log.h"

namespace Quillon::UserConsent {

void ConsentLog::Info(std::string_view message) { Engine::Debug::Log(Line(message)); }
void ConsentLog::Error(std::string_view message) { Engine::Debug::LogError(Line(message)); }

namespace TextUtils {

bool IsWhiteSpace(char32_t c) { return Platform::IsUnicodeWhiteSpace(c); }

std::u32string Trim(std::u32string_view text) { return Platform::TrimWhiteSpace(text); }

std::string Trim(std::string_view text) { return Platform::EncodeUtf8(Trim(Platform::DecodeUtf8(text))); }

std::u32string ReplaceAll(std::u32string_view text, std::u32string_view find, std::u32string_view replace) {
  std::u32string out(text);
  // An empty search text matches at every position, so the loop below would never end.
  if (find.empty()) return out;
  size_t at = 0;
  while ((at = out.find(find, at)) != std::u32string::npos) {
    out.replace(at, find.size(), replace);
    // The search goes on behind the inserted text, so a replacement that contains the search text
    // is not replaced again: "a" to "aa" turns "aba" into "aabaa" and stops.
    at += replace.size();
  }
  return out;
}

// Working on bytes is enough here, because in valid UTF-8 one encoded character never matches in
// the middle of another.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replace) {
  std::string out(text);
  if (find.empty()) return out;
  size_t at = 0;
  while ((at = out.find(find, at)) != std::string::npos) {
    out.replace(at, find.size(), replace);
    at += replace.size();
  }
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result has one part more than there are separators, and empty parts are kept: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

size_t CodePointCount(std::string_view text) { return Platform::DecodeUtf8(text).size(); }

}  // namespace TextUtils
}  // namespace Quillon::UserConsent

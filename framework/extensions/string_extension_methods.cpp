/*
 * Cuts, pads, formats and compares UTF-8 text held as bytes, and turns text into encrypted hex and
 * back. Cutting and padding count code points through two shared helpers, so a cut in valid UTF-8
 * does not split a character. Encrypt sends the text's bytes through an RsaKeyStore and writes the
 * result as dash-separated hex; Decrypt runs the same path backwards. No state is kept here: the
 * keys belong to the store.
 */
#include "framework/extensions/string_extension_methods.h"

#include <cstdio>

#include "framework/extensions/rsa_key_store.h"

namespace Vennik::Extensions {

namespace {

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), C3 masks to C0 and starts a
// character, while A9 masks to 80 and continues it.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that start a character: "né" has three bytes and gives 2. A combining mark
// counts as a code point of its own.
size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

// Byte offset where code point `index` starts (the size for index >= count).
size_t ByteOffset(std::string_view s, size_t index) {
  // For "né!" and index 2: 'n' starts at 0, 'é' at 1, byte 2 is skipped as a continuation, and '!'
  // gives 3.
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (seen == index) return i;
    ++seen;
  }
  return s.size();
}

void CheckCount(int n) {
  if (n < 0) throw std::out_of_range("The number of characters cannot be negative.");
}

// Positive alignment pads on the left, negative on the right: "ab" with 5 gives three spaces then
// "ab", with -5 "ab" then three spaces. A value already wide enough is returned whole, never cut.
std::string Pad(const std::string& value, int alignment) {
  size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
  size_t length = CodePointCount(value);
  if (length >= width) return value;
  std::string fill(width - length, ' ');
  return alignment < 0 ? value + fill : fill + value;
}

// Uppercase pairs joined by dashes: {10, 255} gives "0A-FF".
std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += '-';
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses ToHex, and also accepts lowercase and single digits: "a-FF" gives {10, 255}. Empty
// parts are rejected, so "", "0A-" and "0A--FF" all throw.
std::vector<uint8_t> FromHex(std::string_view text) {
  std::vector<uint8_t> out;
  size_t start = 0;
  while (true) {
    size_t dash = text.find('-', start);
    // After a trailing dash start equals the text's size, which substr allows; the empty part it
    // yields is then rejected below.
    std::string_view part = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    int value = 0;
    bool ok = !part.empty() && part.size() <= 2;
    for (char c : part) {
      int d = HexDigit(c);
      if (d < 0) ok = false;
      value = value * 16 + (d < 0 ? 0 : d);
    }
    if (!ok) throw std::invalid_argument("'" + std::string(part) + "' is not a hexadecimal byte.");
    out.push_back(static_cast<uint8_t>(value));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return out;
}

}  // namespace

bool StringExtensionMethods::In(std::string_view text, std::initializer_list<std::string_view> texts) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool StringExtensionMethods::In(std::string_view text, const std::vector<std::string>& texts) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// n counts code points. An n at or beyond the length returns the whole text, and a negative n
// throws.
std::string StringExtensionMethods::Left(std::string_view text, int n) {
  CheckCount(n);
  if (static_cast<size_t>(n) >= CodePointCount(text)) return std::string(text);
  return std::string(text.substr(0, ByteOffset(text, static_cast<size_t>(n))));
}

// A missing text stays missing; n is checked only when there is text.
std::optional<std::string> StringExtensionMethods::Left(const std::optional<std::string>& text, int n) {
  if (!text) return std::nullopt;
  return Left(std::string_view(*text), n);
}

// Starts at code point count - n: "né!" with 2 has count 3, so the cut is at code point 1, byte 1,
// giving "é!".
std::string StringExtensionMethods::Right(std::string_view text, int n) {
  CheckCount(n);
  size_t count = CodePointCount(text);
  if (static_cast<size_t>(n) >= count) return std::string(text);
  return std::string(text.substr(ByteOffset(text, count - static_cast<size_t>(n))));
}

std::optional<std::string> StringExtensionMethods::Right(const std::optional<std::string>& text, int n) {
  if (!text) return std::nullopt;
  return Right(std::string_view(*text), n);
}

// A single pass over literals, doubled braces and placeholders of the form {index} or
// {index,alignment}. With the value "ab", "{0,5}|{{" gives three spaces, then "ab|{". Spaces
// inside a placeholder are not accepted, and values that no placeholder names are ignored.
std::string StringExtensionMethods::Format(std::string_view pattern, const std::vector<std::string>& values) {
  auto bad = [&](const char* why) {
    return std::invalid_argument(std::string("Input string was not in a correct format: ") + why + " in \"" +
                                 std::string(pattern) + "\"");
  };
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '}') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      throw bad("unmatched '}'");
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    ++i;
    size_t index = 0;
    bool digits = false;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
      index = index * 10 + static_cast<size_t>(pattern[i] - '0');
      digits = true;
      ++i;
      // Tested after each digit, so the number stays far below overflow however many digits
      // follow. The alignment loop does the same with its own limit, which also bounds the padding
      // Pad creates.
      if (index > 1000000) throw bad("index too large");
    }
    if (!digits) throw bad("missing index");
    int alignment = 0;
    if (i < pattern.size() && pattern[i] == ',') {
      ++i;
      // The sign is remembered and applied after the digits, so the limit below works on the
      // magnitude.
      bool negative = i < pattern.size() && pattern[i] == '-';
      if (negative) ++i;
      bool alignDigits = false;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        alignment = alignment * 10 + (pattern[i] - '0');
        alignDigits = true;
        ++i;
        if (alignment > 100000) throw bad("alignment too large");
      }
      if (!alignDigits) throw bad("missing alignment");
      if (negative) alignment = -alignment;
    }
    if (i < pattern.size() && pattern[i] == ':') throw bad("format specifiers are not supported");
    if (i >= pattern.size() || pattern[i] != '}') throw bad("unclosed placeholder");
    ++i;
    if (index >= values.size()) throw bad("index out of range");
    // The value goes straight to the output, which is not scanned again, so braces inside a value
    // stay as they are.
    out += Pad(values[index], alignment);
  }
  return out;
}

// Replaces everything before stop, together with stop's first character: "key=value" with "=" and
// "k:" gives "k:value"; "a=>b" with "=>" and "x" gives "x>b". The text is returned unchanged when
// it is blank, or when stop is absent or at the very start. An empty stop is found at position 0
// and so also changes nothing.
std::string StringExtensionMethods::ReplaceUntilChar(std::string_view text, std::string_view stop,
                                                     std::string_view replacement) {
  bool blank =
      std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (blank) return std::string(text);
  size_t p = text.find(stop);
  if (p == std::string_view::npos || p == 0) return std::string(text);
  // The first character of stop is consumed; the rest of a longer stop stays.
  size_t firstLength = stop.empty() ? 0 : ByteOffset(stop, 1);
  return std::string(replacement) + std::string(text.substr(p + firstLength));
}

// Compares byte by byte, so texts of different byte length are unequal at once. In the default "C"
// locale only ASCII letters fold: "É" and "é" differ. The unsigned char casts are required because
// tolower is undefined for negative values other than EOF.
bool StringExtensionMethods::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The arguments are checked before Default() is called, so an empty text or key name is reported
// as such even when the application has no data folder.
std::string StringExtensionMethods::Encrypt(std::string_view text, std::string_view keyName) {
  if (text.empty()) throw std::invalid_argument("An empty string value cannot be encrypted.");
  if (keyName.empty())
    throw std::invalid_argument("Cannot encrypt using an empty key. Please supply an encryption key.");
  return Encrypt(text, keyName, RsaKeyStore::Default());
}

std::string StringExtensionMethods::Decrypt(std::string_view text, std::string_view keyName) {
  if (text.empty()) throw std::invalid_argument("An empty string value cannot be decrypted.");
  if (keyName.empty())
    throw std::invalid_argument("Cannot decrypt using an empty key. Please supply a decryption key.");
  return Decrypt(text, keyName, RsaKeyStore::Default());
}

// The store's size limit applies to bytes, not characters: 214 bytes hold 214 ASCII letters but
// only 107 of "é". OAEP is randomised, so encrypting the same text twice gives different results;
// do not compare them for equality.
std::string StringExtensionMethods::Encrypt(std::string_view text, std::string_view keyName, RsaKeyStore& store) {
  if (text.empty()) throw std::invalid_argument("An empty string value cannot be encrypted.");
  if (keyName.empty())
    throw std::invalid_argument("Cannot encrypt using an empty key. Please supply an encryption key.");
  std::vector<uint8_t> plain(text.begin(), text.end());
  return ToHex(store.Encrypt(keyName, plain));
}

std::string StringExtensionMethods::Decrypt(std::string_view text, std::string_view keyName, RsaKeyStore& store) {
  if (text.empty()) throw std::invalid_argument("An empty string value cannot be decrypted.");
  if (keyName.empty())
    throw std::invalid_argument("Cannot decrypt using an empty key. Please supply a decryption key.");
  // FromHex runs before the store is called, so malformed hex throws std::invalid_argument without
  // creating a key for keyName.
  auto plain = store.Decrypt(keyName, FromHex(text));
  return std::string(plain.begin(), plain.end());
}

}  // namespace Vennik::Extensions

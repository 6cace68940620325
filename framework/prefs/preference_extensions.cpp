/*
 * Turns typed values into integers or text for PlayerPrefs and back. Array writers fill a byte
 * buffer with a type tag and a payload and store it as base64; the matching readers decode it,
 * check size and tag, and only then take values out through a position that moves along the
 * buffer. One template pair serves the numeric and vector elements, while booleans and texts have
 * layouts of their own. A single vector, quaternion or colour is stored as a plain float array, so
 * it shares that path. Writers validate before they store, so a refused write leaves the old entry
 * in place.
 */
#include "framework/prefs/preference_extensions.h"

#include <array>
#include <bit>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/utf8.h"
#include "engine/prefs/preferences_store.h"

namespace Vennik::Utilities {

using Engine::PlayerPrefs;
using Engine::Debug::Log;
using Engine::Debug::LogError;

namespace {

// A character's index here is its six-bit value, so the order has to match the ranges in
// DecodeBase64: 'a' sits at 26, '0' at 52.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the value lowest byte first whatever the host's byte order, and moves position past it: 3
// becomes 03 00 00 00. The buffer is not grown here, so the caller must have sized it.
void PutInt(std::vector<uint8_t>& bytes, size_t& position, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[position++] = static_cast<uint8_t>(value >> (8 * i));
}

// Reverse of PutInt. There is no bounds check, so callers compare the decoded size with the layout
// before the first call.
uint32_t TakeInt(const std::vector<uint8_t>& bytes, size_t& position) {
  uint32_t value = 0;
  // Widening before the shift keeps the arithmetic unsigned when the last byte is 0x80 or more.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[position++]) << (8 * i);
  return value;
}

// Stores the exact bit pattern, so a value comes back without rounding: 1.0f is 0x3F800000 and is
// written as 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& bytes, size_t& position, float value) {
  PutInt(bytes, position, std::bit_cast<uint32_t>(value));
}

float TakeFloat(const std::vector<uint8_t>& bytes, size_t& position) {
  return std::bit_cast<float>(TakeInt(bytes, position));
}

// Only logs. The damaged entry stays in the store, and the calling reader returns an empty result
// itself.
void Corrupt(const std::string& key) { LogError("Corrupt preference file for " + key); }

bool SaveBytes(const std::string& key, const std::vector<uint8_t>& bytes) {
  return PlayerPrefs::SetString(key, PreferenceExtensions::EncodeBase64(bytes));
}

// Components of one element of each numeric kind.
template <class T>
struct Element;
// The primary template has no body, so SetValue or GetValue with an unsupported type does not
// compile. N is the number of 4-byte words per element: Write and Read must move the position by
// exactly 4 * N, because the buffer is sized and checked with that figure.
template <>
struct Element<float> {
  static constexpr int N = 1;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Float;
  static void Write(std::vector<uint8_t>& b, size_t& p, float v) { PutFloat(b, p, v); }
  static float Read(const std::vector<uint8_t>& b, size_t& p) { return TakeFloat(b, p); }
};
template <>
struct Element<int32_t> {
  static constexpr int N = 1;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Int32;
  // A negative value passes through its unsigned bit pattern and back: -1 is stored as FF FF FF
  // FF.
  static void Write(std::vector<uint8_t>& b, size_t& p, int32_t v) { PutInt(b, p, static_cast<uint32_t>(v)); }
  static int32_t Read(const std::vector<uint8_t>& b, size_t& p) { return static_cast<int32_t>(TakeInt(b, p)); }
};
template <>
struct Element<Engine::Vector2> {
  static constexpr int N = 2;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Vector2;
  static void Write(std::vector<uint8_t>& b, size_t& p, Engine::Vector2 v) {
    PutFloat(b, p, v.x);
    PutFloat(b, p, v.y);
  }
  // Components are taken in the order Write put them; swapping them on one side alone would
  // exchange x and y in entries already stored.
  static Engine::Vector2 Read(const std::vector<uint8_t>& b, size_t& p) {
    float x = TakeFloat(b, p);
    float y = TakeFloat(b, p);
    return {x, y};
  }
};
template <>
struct Element<Engine::Vector3> {
  static constexpr int N = 3;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Vector3;
  static void Write(std::vector<uint8_t>& b, size_t& p, Engine::Vector3 v) {
    PutFloat(b, p, v.x);
    PutFloat(b, p, v.y);
    PutFloat(b, p, v.z);
  }
  static Engine::Vector3 Read(const std::vector<uint8_t>& b, size_t& p) {
    float x = TakeFloat(b, p);
    float y = TakeFloat(b, p);
    float z = TakeFloat(b, p);
    return {x, y, z};
  }
};
template <>
struct Element<Engine::Quaternion> {
  static constexpr int N = 4;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Quaternion;
  static void Write(std::vector<uint8_t>& b, size_t& p, Engine::Quaternion v) {
    for (float c : {v.x, v.y, v.z, v.w}) PutFloat(b, p, c);
  }
  // The array is filled front to back, so c[3] is w, the last component written.
  static Engine::Quaternion Read(const std::vector<uint8_t>& b, size_t& p) {
    std::array<float, 4> c{};
    for (float& f : c) f = TakeFloat(b, p);
    return {c[0], c[1], c[2], c[3]};
  }
};
template <>
struct Element<Engine::Color> {
  static constexpr int N = 4;
  static constexpr auto Tag = PreferenceExtensions::ArrayType::Color;
  static void Write(std::vector<uint8_t>& b, size_t& p, Engine::Color v) {
    for (float c : {v.r, v.g, v.b, v.a}) PutFloat(b, p, c);
  }
  static Engine::Color Read(const std::vector<uint8_t>& b, size_t& p) {
    std::array<float, 4> c{};
    for (float& f : c) f = TakeFloat(b, p);
    return {c[0], c[1], c[2], c[3]};
  }
};

// Layout: the tag byte, then the elements back to back with no count, which the reader derives
// from the total size.
template <class T>
bool SetValue(const std::string& key, const std::vector<T>& values) {
  using E = Element<T>;
  // Two Vector3 values take 1 + 4 * 3 * 2 = 25 bytes. An empty array still has its tag byte, which
  // keeps it distinct from an absent key.
  std::vector<uint8_t> bytes(1 + 4 * E::N * values.size());
  bytes[0] = static_cast<uint8_t>(E::Tag);
  size_t position = 1;
  for (const T& v : values) E::Write(bytes, position, v);
  return SaveBytes(key, bytes);
}

// Reads what SetValue wrote. Absent, damaged and wrongly typed entries all give an empty vector;
// only the last two are logged.
template <class T>
std::vector<T> GetValue(const std::string& key) {
  using E = Element<T>;
  std::vector<T> result;
  if (!PlayerPrefs::HasKey(key)) return result;
  auto bytes = PreferenceExtensions::DecodeBase64(PlayerPrefs::GetString(key));
  // The empty test has to come before the subtraction, since size() - 1 would wrap around at zero.
  // The remainder test ensures whole elements: 3 bytes read as ints leave 2 % 4 = 2 and are
  // rejected.
  if (!bytes || bytes->empty() || (bytes->size() - 1) % (4 * E::N) != 0) {
    Corrupt(key);
    return result;
  }
  // Checked after the size, so an entry of another type whose size does not fit is reported as
  // corrupt and not as a type mismatch.
  if ((*bytes)[0] != static_cast<uint8_t>(E::Tag)) {
    LogError(key + " is not a " + PreferenceExtensions::TypeName(E::Tag) + " array");
    return result;
  }
  // The count comes from bytes actually present, so the reserve below cannot exceed what was
  // stored.
  size_t count = (bytes->size() - 1) / (4 * E::N);
  result.reserve(count);
  size_t position = 1;
  for (size_t i = 0; i < count; ++i) result.push_back(E::Read(*bytes, position));
  return result;
}

// Defaults stand in for an absent key only. An existing entry goes to read, so a damaged or empty
// one gives an empty array, not the defaults.
template <class T>
std::vector<T> GetWithDefault(const std::string& key, const T& defaultValue, int defaultSize,
                              std::vector<T> (*read)(const std::string&)) {
  if (PlayerPrefs::HasKey(key)) return read(key);
  // A negative size is clamped to 0 before the cast, which would otherwise turn it into a huge
  // count.
  return std::vector<T>(static_cast<size_t>(std::max(defaultSize, 0)), defaultValue);
}

// UTF-16 units of one UTF-8 sequence starting with `lead` (a stray byte counts as one unit).
int SequenceLength(unsigned char lead) {
  // The result is in bytes. Leads of 0xF8 and above fall through to the next test and give 1, so a
  // scan still advances.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

size_t Utf16Length(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    int length = SequenceLength(static_cast<unsigned char>(text[i]));
    // Only four-byte sequences lie beyond U+FFFF and need a surrogate pair, so they count as two
    // units; "grüße" is 7 bytes but 5 units.
    units += length == 4 ? 2 : 1;
    i += static_cast<size_t>(length);
  }
  return units;
}

// Byte length of the first `units` UTF-16 units of text from `start`; nullopt when the text
// runs out first or the cut falls inside a character.
std::optional<size_t> CutUtf16(const std::string& text, size_t start, size_t units) {
  // With units at 0 the loop is skipped and the length is 0, which is how an empty text is read
  // back.
  size_t i = start;
  size_t taken = 0;
  while (taken < units) {
    if (i >= text.size()) return std::nullopt;
    int length = SequenceLength(static_cast<unsigned char>(text[i]));
    taken += length == 4 ? 2 : 1;
    i += static_cast<size_t>(length);
  }
  // Asking for 1 unit at a four-byte character takes 2, so the counts differ and the cut is
  // refused. The second test catches a last sequence whose lead byte promises more bytes than the
  // text has.
  if (taken != units || i > text.size()) return std::nullopt;
  return i - start;
}

}  // namespace

const char* PreferenceExtensions::TypeName(ArrayType type) {
  switch (type) {
    case ArrayType::Float: return "Float";
    case ArrayType::Int32: return "Int32";
    case ArrayType::Bool: return "Bool";
    case ArrayType::String: return "String";
    case ArrayType::Vector2: return "Vector2";
    case ArrayType::Vector3: return "Vector3";
    case ArrayType::Quaternion: return "Quaternion";
    case ArrayType::Color: return "Color";
  }
  // Reached for a value outside the enumerators. Callers with an unchecked tag must handle null
  // before building a string from it.
  return nullptr;
}

// Packs up to three bytes into a 24-bit chunk and emits four characters. A lone byte 1 gives chunk
// 0x010000, whose six-bit groups are 0, 16, 0, 0; the last two become padding, so the result is
// "AQ==".
std::string PreferenceExtensions::EncodeBase64(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint32_t>(bytes[i]) << 16;
    size_t left = bytes.size() - i;
    if (left > 1) chunk |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) chunk |= bytes[i + 2];
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

// Reverse of EncodeBase64. Empty text decodes to an empty vector rather than nullopt, so callers
// test for both.
std::optional<std::vector<uint8_t>> PreferenceExtensions::DecodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    // Padding counts only at the end of the final group. Elsewhere '=' reaches value(), which
    // gives -1 and refuses the text.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    uint32_t chunk = 0;
    for (int j = 0; j < 4; ++j) {
      // Padded places contribute zero bits, so the chunk keeps its alignment and the bytes below
      // come out of the same positions as in a full group.
      int v = j >= 4 - pad ? 0 : value(text[i + static_cast<size_t>(j)]);
      if (v < 0) return std::nullopt;
      chunk = (chunk << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<uint8_t>(chunk >> 16));
    // One '=' leaves two bytes in the group, two leave one.
    if (pad < 2) out.push_back(static_cast<uint8_t>(chunk >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(chunk));
  }
  return out;
}

bool PreferenceExtensions::HasKey(const std::string& key) { return PlayerPrefs::HasKey(key); }
void PreferenceExtensions::DeleteAll() { PlayerPrefs::DeleteAll(); }

bool PreferenceExtensions::SetBool(const std::string& key, bool value) {
  return PlayerPrefs::SetInt(key, value ? 1 : 0);
}
// Only a stored 1 is true; 2 reads as false.
bool PreferenceExtensions::GetBool(const std::string& key) { return PlayerPrefs::GetInt(key) == 1; }
bool PreferenceExtensions::GetBool(const std::string& key, bool defaultValue) {
  return PlayerPrefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

// Splits the value into two 32-bit entries under suffixed keys and stores nothing under the key
// itself, so HasKey(key) does not see it. For 1 << 40 the low half is 0 and the high half 256.
void PreferenceExtensions::SetLong(const std::string& key, int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  PlayerPrefs::SetInt(key + "_lowBits", static_cast<int32_t>(static_cast<uint32_t>(bits)));
  PlayerPrefs::SetInt(key + "_highBits", static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

int64_t PreferenceExtensions::GetLong(const std::string& key) { return GetLong(key, 0); }

// Each half falls back to the matching half of the default on its own, so if only one half is
// stored the result mixes stored and default bits.
int64_t PreferenceExtensions::GetLong(const std::string& key, int64_t defaultValue) {
  auto bits = static_cast<uint64_t>(defaultValue);
  auto low =
      static_cast<uint32_t>(PlayerPrefs::GetInt(key + "_lowBits", static_cast<int32_t>(static_cast<uint32_t>(bits))));
  auto high = static_cast<uint32_t>(
      PlayerPrefs::GetInt(key + "_highBits", static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))));
  // Both halves are unsigned here. A signed low half of -1 would extend its sign and overwrite the
  // high bits.
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// Stored with the Float tag, so it can be read as a float array but not by GetVector2Array, which
// expects the Vector2 tag.
bool PreferenceExtensions::SetVector2(const std::string& key, Engine::Vector2 v) {
  return SetFloatArray(key, {v.x, v.y});
}
bool PreferenceExtensions::SetVector3(const std::string& key, Engine::Vector3 v) {
  return SetFloatArray(key, {v.x, v.y, v.z});
}
bool PreferenceExtensions::SetQuaternion(const std::string& key, Engine::Quaternion v) {
  return SetFloatArray(key, {v.x, v.y, v.z, v.w});
}
bool PreferenceExtensions::SetColor(const std::string& key, Engine::Color v) {
  return SetFloatArray(key, {v.r, v.g, v.b, v.a});
}

namespace {
// Extra floats are ignored and fewer than two give the zero vector. An absent key takes the same
// route without a log line.
Engine::Vector2 ReadVector2(const std::string& key) {
  auto f = PreferenceExtensions::GetFloatArray(key);
  return f.size() < 2 ? Engine::Vector2{0, 0} : Engine::Vector2{f[0], f[1]};
}
}  // namespace

Engine::Vector3 PreferenceExtensions::GetVector3(const std::string& key) {
  auto f = GetFloatArray(key);
  return f.size() < 3 ? Engine::Vector3{0, 0, 0} : Engine::Vector3{f[0], f[1], f[2]};
}
Engine::Quaternion PreferenceExtensions::GetQuaternion(const std::string& key) {
  auto f = GetFloatArray(key);
  // The fallback is the identity rotation, since an all-zero quaternion is not a rotation.
  return f.size() < 4 ? Engine::Quaternion{0, 0, 0, 1} : Engine::Quaternion{f[0], f[1], f[2], f[3]};
}
Engine::Color PreferenceExtensions::GetColor(const std::string& key) {
  auto f = GetFloatArray(key);
  return f.size() < 4 ? Engine::Color{0, 0, 0, 0} : Engine::Color{f[0], f[1], f[2], f[3]};
}
// The default applies only when the key is absent; an entry that exists but is too short gives the
// zero vector instead.
Engine::Vector2 PreferenceExtensions::GetVector2(const std::string& key, Engine::Vector2 d) {
  return HasKey(key) ? ReadVector2(key) : d;
}
Engine::Vector3 PreferenceExtensions::GetVector3(const std::string& key, Engine::Vector3 d) {
  return HasKey(key) ? GetVector3(key) : d;
}
Engine::Quaternion PreferenceExtensions::GetQuaternion(const std::string& key, Engine::Quaternion d) {
  return HasKey(key) ? GetQuaternion(key) : d;
}
Engine::Color PreferenceExtensions::GetColor(const std::string& key, Engine::Color d) {
  return HasKey(key) ? GetColor(key) : d;
}

bool PreferenceExtensions::SetIntArray(const std::string& key, const std::vector<int32_t>& v) {
  return SetValue(key, v);
}
bool PreferenceExtensions::SetFloatArray(const std::string& key, const std::vector<float>& v) {
  return SetValue(key, v);
}
bool PreferenceExtensions::SetVector2Array(const std::string& key, const std::vector<Engine::Vector2>& v) {
  return SetValue(key, v);
}
bool PreferenceExtensions::SetVector3Array(const std::string& key, const std::vector<Engine::Vector3>& v) {
  return SetValue(key, v);
}
bool PreferenceExtensions::SetQuaternionArray(const std::string& key, const std::vector<Engine::Quaternion>& v) {
  return SetValue(key, v);
}
bool PreferenceExtensions::SetColorArray(const std::string& key, const std::vector<Engine::Color>& v) {
  return SetValue(key, v);
}

std::vector<int32_t> PreferenceExtensions::GetIntArray(const std::string& key) { return GetValue<int32_t>(key); }
std::vector<float> PreferenceExtensions::GetFloatArray(const std::string& key) { return GetValue<float>(key); }
std::vector<Engine::Vector2> PreferenceExtensions::GetVector2Array(const std::string& key) {
  return GetValue<Engine::Vector2>(key);
}
std::vector<Engine::Vector3> PreferenceExtensions::GetVector3Array(const std::string& key) {
  return GetValue<Engine::Vector3>(key);
}
std::vector<Engine::Quaternion> PreferenceExtensions::GetQuaternionArray(const std::string& key) {
  return GetValue<Engine::Quaternion>(key);
}
std::vector<Engine::Color> PreferenceExtensions::GetColorArray(const std::string& key) {
  return GetValue<Engine::Color>(key);
}

// Layout: tag, four-byte count, then the bits, lowest bit first. The count is needed because the
// bits are rounded up to whole bytes, so the size alone would not tell 3 values from 8.
bool PreferenceExtensions::SetBoolArray(const std::string& key, const std::vector<bool>& values) {
  // The reader takes a larger count for damage: such an array could never be read back.
  if (values.size() > static_cast<size_t>(MaxBoolArrayCount)) {
    LogError("Bool arrays cannot hold more than " + std::to_string(MaxBoolArrayCount) + " values when setting " + key);
    return false;
  }
  // Starts zeroed, so only true values need a write. {true, false, true} takes 5 + 1 = 6 bytes and
  // ends in 0b101 = 5.
  std::vector<uint8_t> bytes(5 + (values.size() + 7) / 8);
  bytes[0] = static_cast<uint8_t>(ArrayType::Bool);
  size_t position = 1;
  PutInt(bytes, position, static_cast<uint32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i]) bytes[5 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  return SaveBytes(key, bytes);
}

std::vector<bool> PreferenceExtensions::GetBoolArray(const std::string& key) {
  std::vector<bool> result;
  if (!HasKey(key)) return result;
  auto bytes = DecodeBase64(PlayerPrefs::GetString(key));
  // Five bytes are the tag and count, the least that TakeInt below needs.
  if (!bytes || bytes->size() < 5) {
    Corrupt(key);
    return result;
  }
  if ((*bytes)[0] != static_cast<uint8_t>(ArrayType::Bool)) {
    LogError(key + " is not a boolean array");
    return result;
  }
  size_t position = 1;
  auto count = static_cast<int32_t>(TakeInt(*bytes, position));
  // A negative count or one no real array reaches is damage, not an allocation request.
  if (count < 0 || count > MaxBoolArrayCount) {
    Corrupt(key);
    return result;
  }
  result.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < result.size(); ++i) {
    // The size is not matched against the count: elements whose byte is missing read as false, and
    // surplus bits are ignored.
    size_t at = 5 + i / 8;
    result[i] = at < bytes->size() && ((*bytes)[at] >> (i % 8) & 1u);
  }
  return result;
}

// Stores base64 of the tag and one length byte per text, then "|", then the texts joined without
// separators. {"a", "bc"} has lengths 1 and 2 and joins to "abc".
bool PreferenceExtensions::SetStringArray(const std::string& key,
                                          const std::vector<std::optional<std::string>>& values) {
  std::vector<uint8_t> header(values.size() + 1);
  header[0] = static_cast<uint8_t>(ArrayType::String);
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      LogError("Can't save null entries in the string array when setting " + key);
      return false;
    }
    // Well-formed only: the reader counts UTF-16 units and would cut anything else wrongly.
    if (!Engine::IsValidUtf8(*values[i])) {
      LogError("Strings must be valid UTF-8 when setting " + key);
      return false;
    }
    size_t units = Utf16Length(*values[i]);
    // The length has to fit the single header byte assigned below.
    if (units > 255) {
      LogError("Strings cannot be longer than 255 characters when setting " + key);
      return false;
    }
    header[i + 1] = static_cast<uint8_t>(units);
    joined += *values[i];
  }
  // The first write to the store, reached only after all entries have passed.
  return PlayerPrefs::SetString(key, EncodeBase64(header) + "|" + joined);
}

bool PreferenceExtensions::SetStringArray(const std::string& key, const std::vector<std::string>& values) {
  return SetStringArray(key, std::vector<std::optional<std::string>>(values.begin(), values.end()));
}

// Walks the joined texts using the header lengths. Characters left over after the last text are
// ignored.
std::vector<std::string> PreferenceExtensions::GetStringArray(const std::string& key) {
  std::vector<std::string> result;
  if (!HasKey(key)) return result;
  std::string stored = PlayerPrefs::GetString(key);
  // '|' is not a base64 character, so the first one ends the header even when the texts contain
  // bars themselves.
  size_t bar = stored.find('|');
  // The shortest header, a lone tag byte, already takes 4 characters.
  if (bar == std::string::npos || bar < 4) {
    Corrupt(key);
    return result;
  }
  auto header = DecodeBase64(stored.substr(0, bar));
  if (!header || header->empty()) {
    Corrupt(key);
    return result;
  }
  if ((*header)[0] != static_cast<uint8_t>(ArrayType::String)) {
    LogError(key + " is not a string array");
    return result;
  }
  size_t position = bar + 1;
  for (size_t i = 1; i < header->size(); ++i) {
    auto length = CutUtf16(stored, position, (*header)[i]);
    // Tests whether a cut was found, not its length: 0 is a valid result for an empty text.
    if (!length) {
      Corrupt(key);
      // Drops the texts already read, so a caller gets the whole array or none of it.
      return {};
    }
    result.push_back(stored.substr(position, *length));
    position += *length;
  }
  return result;
}

// The parameter type in GetWithDefault is a function of the key alone, which selects the overload
// without defaults here.
std::vector<int32_t> PreferenceExtensions::GetIntArray(const std::string& key, int32_t d, int size) {
  return GetWithDefault<int32_t>(key, d, size, &PreferenceExtensions::GetIntArray);
}
std::vector<float> PreferenceExtensions::GetFloatArray(const std::string& key, float d, int size) {
  return GetWithDefault<float>(key, d, size, &PreferenceExtensions::GetFloatArray);
}
std::vector<Engine::Vector2> PreferenceExtensions::GetVector2Array(const std::string& key, Engine::Vector2 d,
                                                                   int size) {
  return GetWithDefault<Engine::Vector2>(key, d, size, &PreferenceExtensions::GetVector2Array);
}
std::vector<Engine::Vector3> PreferenceExtensions::GetVector3Array(const std::string& key, Engine::Vector3 d,
                                                                   int size) {
  return GetWithDefault<Engine::Vector3>(key, d, size, &PreferenceExtensions::GetVector3Array);
}
std::vector<Engine::Quaternion> PreferenceExtensions::GetQuaternionArray(const std::string& key, Engine::Quaternion d,
                                                                         int size) {
  return GetWithDefault<Engine::Quaternion>(key, d, size, &PreferenceExtensions::GetQuaternionArray);
}
std::vector<Engine::Color> PreferenceExtensions::GetColorArray(const std::string& key, Engine::Color d, int size) {
  return GetWithDefault<Engine::Color>(key, d, size, &PreferenceExtensions::GetColorArray);
}
std::vector<bool> PreferenceExtensions::GetBoolArray(const std::string& key, bool d, int size) {
  if (HasKey(key)) return GetBoolArray(key);
  return std::vector<bool>(static_cast<size_t>(std::max(size, 0)), d);
}
std::vector<std::string> PreferenceExtensions::GetStringArray(const std::string& key, const std::string& d, int size) {
  return GetWithDefault<std::string>(key, d, size, &PreferenceExtensions::GetStringArray);
}

// Looks at the first byte only, so an entry with a damaged body is still named by its tag.
void PreferenceExtensions::ShowArrayType(const std::string& key) {
  std::string stored = PlayerPrefs::GetString(key);
  auto bytes = DecodeBase64(stored);
  // A text array is its base64 header, "|" and the texts.
  if (!bytes && stored.find('|') != std::string::npos) bytes = DecodeBase64(stored.substr(0, stored.find('|')));
  if (!bytes || bytes->empty()) return;
  uint8_t tag = (*bytes)[0];
  // The bound is the last ArrayType value and has to grow with the enum; a tag above it is logged
  // as a number.
  const char* name = tag <= 7 ? TypeName(static_cast<ArrayType>(tag)) : nullptr;
  Log(key + " is a " + (name ? std::string(name) : std::to_string(tag)) + " array");
}

}  // namespace Vennik::Utilities

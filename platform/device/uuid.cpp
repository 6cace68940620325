/*
 * Makes random UUID texts, checks the form of a text, and keeps one id for each preferences key.
 * StoredUuid returns a well-formed stored id untouched; otherwise it sets any bad value aside and
 * stores a new id. All calls share one random generator behind a mutex.
 */
#include "platform/device/uuid.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"

namespace Platform {

std::string NewRandomUuid() {
  static std::mutex mutex;
  // Seeded once, on the first call, with eight words from the system's random device.
  static std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::array<uint8_t, 16> bytes{};
  {
    std::lock_guard lock(mutex);
    uint64_t a = engine();
    uint64_t b = engine();
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<uint8_t>(a >> (8 * i));
      bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 land at characters 8, 13, 18 and 23, where IsUuidText
    // looks for them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0x0f]);
  }
  return out;
}

bool IsUuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string StoredUuid(const std::string& key, const std::string& what) {
  auto& prefs = Engine::PlayerPrefs::Store();
  // Two sentinels tell a stored text from a value of another type.
  std::string stored = prefs.GetString(key, "\x01");
  // A single read cannot tell a stored "\x01" from the default, so a second read with another
  // default settles it.
  bool isText = stored != "\x01" || prefs.GetString(key, "\x02") != "\x02";
  if (isText && IsUuidText(stored)) return stored;
  if (prefs.HasKey(key)) {
    const std::string prefix = key + ".invalid-";
    std::string kept;
    for (const auto& existing : prefs.Keys())
      if (existing.rfind(prefix, 0) == 0 && isText && prefs.GetString(existing, "\x01") == stored) kept = existing;
    if (kept.empty()) {
      int n = 1;
      while (prefs.HasKey(prefix + std::to_string(n))) ++n;
      kept = prefix + std::to_string(n);
      // The copy keeps the value's type. Two GetInt reads with defaults 0 and 1 agree only when an
      // integer is really there; otherwise the value is copied as a float.
      if (isText)
        prefs.SetString(kept, stored);
      else if (int a = prefs.GetInt(key, 0); a == prefs.GetInt(key, 1))
        prefs.SetInt(kept, a);
      else
        prefs.SetFloat(kept, prefs.GetFloat(key));
    }
    Engine::Debug::LogWarning("The stored " + what + " (" + key + ") is not a UUID; it was kept under \"" + kept +
                              "\" and a new one made.");
  }
  std::string id = NewRandomUuid();
  // Written last, so the old value is overwritten only after its copy is made.
  prefs.SetString(key, id);
  return id;
}

}  // namespace Platform

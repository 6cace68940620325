#pragma once
// Typed values over the stored-preferences store: booleans, 64-bit integers, vectors, quaternions,
// colours and arrays of them. Every array is packed into one text under one key: base64 of a
// tagged byte layout, or, for text arrays, a base64 header followed by the texts themselves.
//
// A stored entry that does not decode (bad base64, wrong length, wrong tag, a count that cannot
// be right) is logged and read as an empty array; nothing is thrown and nothing huge is allocated.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace Vennik::Utilities {

class PreferenceExtensions {
 public:
  enum class ArrayType : uint8_t {
    Float = 0,
    Int32 = 1,
    Bool = 2,
    String = 3,
    Vector2 = 4,
    Vector3 = 5,
    Quaternion = 6,
    Color = 7
  };

  // The most booleans a stored boolean array may claim; a larger count is a corrupt entry.
  static constexpr int32_t MaxBoolArrayCount = 1 << 20;

  static bool HasKey(const std::string& key);
  static void DeleteAll();

  static bool SetBool(const std::string& key, bool value);
  static bool GetBool(const std::string& key);
  static bool GetBool(const std::string& key, bool defaultValue);

  static void SetLong(const std::string& key, int64_t value);
  static int64_t GetLong(const std::string& key);
  static int64_t GetLong(const std::string& key, int64_t defaultValue);

  static bool SetVector2(const std::string& key, Engine::Vector2 value);
  static bool SetVector3(const std::string& key, Engine::Vector3 value);
  static bool SetQuaternion(const std::string& key, Engine::Quaternion value);
  static bool SetColor(const std::string& key, Engine::Color value);
  static Engine::Vector3 GetVector3(const std::string& key);
  static Engine::Quaternion GetQuaternion(const std::string& key);
  static Engine::Color GetColor(const std::string& key);
  static Engine::Vector2 GetVector2(const std::string& key, Engine::Vector2 defaultValue);
  static Engine::Vector3 GetVector3(const std::string& key, Engine::Vector3 defaultValue);
  static Engine::Quaternion GetQuaternion(const std::string& key, Engine::Quaternion defaultValue);
  static Engine::Color GetColor(const std::string& key, Engine::Color defaultValue);

  static bool SetIntArray(const std::string& key, const std::vector<int32_t>& values);
  static bool SetFloatArray(const std::string& key, const std::vector<float>& values);
  static bool SetVector2Array(const std::string& key, const std::vector<Engine::Vector2>& values);
  static bool SetVector3Array(const std::string& key, const std::vector<Engine::Vector3>& values);
  static bool SetQuaternionArray(const std::string& key, const std::vector<Engine::Quaternion>& values);
  static bool SetColorArray(const std::string& key, const std::vector<Engine::Color>& values);
  // Refused (false, nothing written) for more than MaxBoolArrayCount values.
  static bool SetBoolArray(const std::string& key, const std::vector<bool>& values);
  // Refused (false, nothing written) for an absent entry, a text that is not valid UTF-8 or a text
  // over 255 UTF-16 units.
  static bool SetStringArray(const std::string& key, const std::vector<std::optional<std::string>>& values);
  static bool SetStringArray(const std::string& key, const std::vector<std::string>& values);

  static std::vector<int32_t> GetIntArray(const std::string& key);
  static std::vector<float> GetFloatArray(const std::string& key);
  static std::vector<Engine::Vector2> GetVector2Array(const std::string& key);
  static std::vector<Engine::Vector3> GetVector3Array(const std::string& key);
  static std::vector<Engine::Quaternion> GetQuaternionArray(const std::string& key);
  static std::vector<Engine::Color> GetColorArray(const std::string& key);
  static std::vector<bool> GetBoolArray(const std::string& key);
  static std::vector<std::string> GetStringArray(const std::string& key);

  // When the key is absent: defaultSize copies of the default element; else the plain read.
  static std::vector<int32_t> GetIntArray(const std::string& key, int32_t defaultValue, int defaultSize);
  static std::vector<float> GetFloatArray(const std::string& key, float defaultValue, int defaultSize);
  static std::vector<Engine::Vector2> GetVector2Array(const std::string& key, Engine::Vector2 defaultValue,
                                                      int defaultSize);
  static std::vector<Engine::Vector3> GetVector3Array(const std::string& key, Engine::Vector3 defaultValue,
                                                      int defaultSize);
  static std::vector<Engine::Quaternion> GetQuaternionArray(const std::string& key, Engine::Quaternion defaultValue,
                                                            int defaultSize);
  static std::vector<Engine::Color> GetColorArray(const std::string& key, Engine::Color defaultValue, int defaultSize);
  static std::vector<bool> GetBoolArray(const std::string& key, bool defaultValue, int defaultSize);
  static std::vector<std::string> GetStringArray(const std::string& key, const std::string& defaultValue,
                                                 int defaultSize);

  // Logs which array type the entry holds.
  static void ShowArrayType(const std::string& key);

  static const char* TypeName(ArrayType type);

  // Standard base64 (RFC 4648, padded). Decoding is strict: nullopt for anything else.
  static std::string EncodeBase64(const std::vector<uint8_t>& bytes);
  static std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text);
};

}  // namespace Vennik::Utilities

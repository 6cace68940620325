/*
 * Turns a culture string into a language name and lists the known names. The culture comes from
 * the running application, or from the environment when no runtime exists. It is lowercased and
 * cut to its language code; Chinese is split here by region or script, and other codes go to the
 * device bridge.
 */
#include "game/data/system_language.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "platform/device/device_bridge.h"

namespace Core::Data {

const std::vector<std::string>& SystemLanguageNames() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::vector<std::string> names = {
      "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
      "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
      "French",     "German",   "Greek",   "Hebrew",        "Hungarian",  "Icelandic",         "Indonesian",
      "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
      "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
      "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
      "Hindi",      "Unknown"};
  return names;
}

bool IsSystemLanguageName(const std::string& name) {
  const auto& names = SystemLanguageNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string SystemLanguageFromCulture(const std::string& culture) {
  std::string lower;
  // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char.
  for (char ch : culture) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Without a separator the search gives npos and substr keeps the whole string: "de_de.utf-8"
  // becomes "de", "pt" stays "pt".
  std::string code = lower.substr(0, lower.find_first_of("-_.@"));
  if (code == "zh") {
    // A code of "zh" in a longer string means index 2 is a separator, so substr(3) cannot throw.
    // "zh_tw.utf-8" leaves "tw.utf-8", which is traditional; plain "zh" leaves nothing and counts
    // as simplified.
    std::string rest = lower.size() > 2 ? lower.substr(3) : "";
    bool traditional =
        rest.rfind("tw", 0) == 0 || rest.rfind("hk", 0) == 0 || rest.rfind("mo", 0) == 0 || rest.rfind("hant", 0) == 0;
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
  }
  return Platform::LinuxDeviceBridge::LanguageName(code);
}

std::string DeviceSystemLanguage() {
  if (Engine::Runtime::TryCurrent()) return SystemLanguageFromCulture(Engine::Application::cultureName());
  return SystemLanguageFromCulture(Engine::CultureFromEnvironment());
}

}  // namespace Core::Data

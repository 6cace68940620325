/*
 * Answers questions about the device on Linux from the locale variables, the os-release file and
 * uname, and takes the advertising id from the stored preferences. One bridge serves the whole
 * process and is made on first use unless another was set. Locale feeds SystemLanguage, while the
 * operating system methods try os-release first and fall back to the kernel's names. The parsing
 * steps are static functions of their inputs, so they work without the machine's own files.
 */
#include "platform/device/device_bridge.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/prefs/preferences_store.h"
#include "platform/device/uuid.h"

namespace Platform {

namespace {

// Guards the pointer only, not the calls made through the reference that Current() returns.
std::mutex g_bridgeMutex;
std::shared_ptr<IDeviceBridge> g_bridge;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

IDeviceBridge& DeviceBridge::Current() {
  std::lock_guard lock(g_bridgeMutex);
  if (!g_bridge) g_bridge = std::make_shared<LinuxDeviceBridge>();
  return *g_bridge;
}

// Replacing the bridge may destroy the old one, so a reference from Current() must not be kept
// across this call. Null only empties the slot; the next Current() fills it.
void DeviceBridge::SetCurrent(std::shared_ptr<IDeviceBridge> bridge) {
  std::lock_guard lock(g_bridgeMutex);
  g_bridge = std::move(bridge);
}

LinuxDeviceBridge::LinuxDeviceBridge(Sources sources) : _sources(std::move(sources)) {
  // Calling an empty std::function throws, so the default is filled in here and later code calls
  // it unchecked.
  if (!_sources.getenv) _sources.getenv = [](const char* name) -> const char* { return std::getenv(name); };
}

std::string LinuxDeviceBridge::LocaleFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(var);
    // A variable set to nothing counts as unset, so the next one is tried.
    if (!value || !*value) continue;
    std::string v = value;
    v = v.substr(0, v.find_first_of(".@"));
    // The test follows the cut, so "C.UTF-8" has already become "C" and is passed over.
    if (v == "C" || v == "POSIX" || v.size() < 2) continue;
    return v;
  }
  return {};
}

std::string LinuxDeviceBridge::LanguageName(const std::string& locale) {
  // Keys are lower case to match the lowered lookup. Some languages have two codes here, such as
  // "he" and "iw".
  static const std::map<std::string, std::string> kLanguages = {
      {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
      {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
      {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
      {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},        {"el", "Greek"},
      {"he", "Hebrew"},        {"iw", "Hebrew"},        {"hu", "Hungarian"},     {"is", "Icelandic"},
      {"id", "Indonesian"},    {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},
      {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"nb", "Norwegian"},
      {"nn", "Norwegian"},     {"no", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},
      {"ro", "Romanian"},      {"ru", "Russian"},       {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"},
      {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},
      {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},
      {"uk", "Ukrainian"},     {"vi", "Vietnamese"},    {"hi", "Hindi"},
  };
  std::string language = Lower(locale.substr(0, locale.find_first_of("_-")));
  if (language == "zh") {
    // Skips "zh" and its separator: "zh_TW" leaves "TW", and a bare "zh" leaves nothing and ends
    // as "Chinese". The rest keeps its case, so "zh_tw" counts as simplified.
    std::string rest = locale.size() > 3 ? locale.substr(3) : std::string();
    if (rest.rfind("TW", 0) == 0 || rest.rfind("HK", 0) == 0 || rest.rfind("MO", 0) == 0 || rest.rfind("Hant", 0) == 0)
      return "ChineseTraditional";
    if (!rest.empty()) return "ChineseSimplified";
    return "Chinese";
  }
  auto it = kLanguages.find(language);
  return it == kLanguages.end() ? "Unknown" : it->second;
}

std::string LinuxDeviceBridge::OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The key must start the line and be followed by "=", so "NAME" does not match a PRETTY_NAME
    // line, nor "VERSION" a VERSION_ID line.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // The length check keeps a single quote character from being taken as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      // Drops the backslash and keeps the character after it; a backslash at the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped.push_back(value[i]);
    }
    return unescaped;
  }
  return {};
}

std::string LinuxDeviceBridge::OsRelease(const std::string& key) {
  std::ifstream file(_sources.osReleasePath);
  // A file that cannot be opened looks like an absent key, which sends the callers to their
  // fallbacks.
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return OsReleaseValue(text.str(), key);
}

std::string LinuxDeviceBridge::Locale() { return LocaleFromEnvironment(_sources.getenv); }

std::string LinuxDeviceBridge::SystemLanguage() {
  std::string locale = Locale();
  return locale.empty() ? "Unknown" : LanguageName(locale);
}

std::string LinuxDeviceBridge::DeviceModel() {
  utsname names{};
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.machine;
}

std::string LinuxDeviceBridge::OperatingSystem() {
  std::string pretty = OsRelease("PRETTY_NAME");
  if (!pretty.empty()) return pretty;
  std::string name = OsRelease("NAME");
  if (!name.empty()) return name;
  utsname names{};
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release;
}

std::string LinuxDeviceBridge::OsVersion() {
  std::string version = OsRelease("VERSION_ID");
  if (!version.empty()) return version;
  utsname names{};
  // Empty only when both os-release and uname give nothing.
  return uname(&names) == 0 ? std::string(names.release) : std::string();
}

std::string LinuxDeviceBridge::AdvertisingId() { return StoredUuid(kAdvertisingIdKey, "advertising id"); }

}  // namespace Platform

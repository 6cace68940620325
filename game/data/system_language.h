#pragma once
// The device's system language by name ("English", "German", ...), as the flag catalogue keys it.

#include <string>
#include <vector>

namespace Core::Data {

// Every language name the device may report, "Unknown" included.
const std::vector<std::string>& SystemLanguageNames();
bool IsSystemLanguageName(const std::string& name);
// "de-DE", "de_DE.UTF-8", "pt" -> "German", ..., "Portuguese"; "Unknown" for anything else.
std::string SystemLanguageFromCulture(const std::string& culture);
// The language of the running application's culture (Engine::Application::cultureName).
std::string DeviceSystemLanguage();

}  // namespace Core::Data

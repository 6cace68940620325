#pragma once
// The consent library writes plain lines to the engine's log, each with its own prefix.

#include <string>
#include <string_view>

namespace Quillon::UserConsent {

class ConsentLog {
 public:
  static constexpr std::string_view kPrefix = "[Quillon User Consent Manager] ";
  static std::string Line(std::string_view message) { return std::string(kPrefix) + std::string(message); }
  static void Info(std::string_view message);
  static void Error(std::string_view message);
};

}  // namespace Quillon::UserConsent

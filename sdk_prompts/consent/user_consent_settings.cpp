/*
 * Turns the settings asset's JSON into a UserConsentSettings value and refuses whatever does not
 * fit. FromData walks two tables that tie a JSON name to a member, handles the timeout by itself,
 * and collects the names it has seen so that leftovers can be reported. The debug-build flag is
 * kept apart from the asset, shared by the whole process.
 */
#include "sdk_prompts/consent/user_consent_settings.h"

#include <atomic>
#include <cmath>
#include <set>

#include "engine/resources/resources.h"

namespace Quillon::UserConsent {

namespace {

std::atomic<bool> g_debugBuild{false};

struct TextField {
  const char* name;
  std::string UserConsentSettings::*member;
  bool isAddress;
};

// A new text setting needs its member and a row here. The row makes it required, and a true last
// column also has its address checked.
const TextField kTextFields[] = {
    {"termsLink", &UserConsentSettings::termsLink, true},
    {"privacyLink", &UserConsentSettings::privacyLink, true},
    {"companyName", &UserConsentSettings::companyName, false},
    {"companyLogo", &UserConsentSettings::companyLogo, false},
    {"secondCompanyLogo", &UserConsentSettings::secondCompanyLogo, false},
    {"popupTemplate", &UserConsentSettings::popupTemplate, false},
    {"connectivityProbeUrl", &UserConsentSettings::connectivityProbeUrl, true},
};

struct FlagField {
  const char* name;
  bool UserConsentSettings::*member;
};

const FlagField kFlagFields[] = {
    {"isCmpEnabled", &UserConsentSettings::isCmpEnabled},
    {"ignoreCMPDate", &UserConsentSettings::ignoreCMPDate},
};

constexpr const char* kTimeoutField = "connectivityProbeTimeoutSeconds";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Pages are opened in the system browser and the probe sends a request: web addresses only.
void CheckAddress(const Engine::DataNode& node, const std::string& value) {
  if (value.empty()) return;
  bool web = StartsWith(value, "https://") || StartsWith(value, "http://");
  bool clean = value.find_first_of(" \t\r\n") == std::string::npos;
  if (!web || !clean) node.Fail("must be empty or an http:// or https:// address without spaces");
}

}  // namespace

bool UserConsentSettings::IsDebugBuild() { return g_debugBuild.load(); }
void UserConsentSettings::SetDebugBuild(bool debugBuild) { g_debugBuild.store(debugBuild); }

UserConsentSettings UserConsentSettings::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  UserConsentSettings settings;
  // The timeout stands in neither table, so its name is entered by hand. Otherwise the last loop
  // would refuse it as unknown.
  std::set<std::string> known{kTimeoutField};
  for (const auto& field : kFlagFields) {
    known.insert(field.name);
    auto node = root[field.name];
    if (!node.json().is_boolean()) node.Fail("must be true or false");
    settings.*field.member = node.As<bool>();
  }
  for (const auto& field : kTextFields) {
    known.insert(field.name);
    auto node = root[field.name];
    if (!node.json().is_string()) node.Fail("must be a text");
    settings.*field.member = node.As<std::string>();
    if (field.isAddress) CheckAddress(node, settings.*field.member);
  }
  if (settings.popupTemplate.empty()) root["popupTemplate"].Fail("must name the popup's object template");
  auto timeout = root[kTimeoutField];
  if (!timeout.json().is_number()) timeout.Fail("must be a number of seconds");
  double seconds = timeout.As<double>();
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > 60) timeout.Fail("must be more than 0 and at most 60");
  // Rounds up, so a tiny positive value does not become zero: 0.0004 seconds gives 0.4 and is kept
  // as 1 ms.
  settings.connectivityProbeTimeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
  // Runs last, so a missing or wrong member is reported before an unknown one.
  for (const auto& [member, value] : root.json().items()) {
    if (!known.count(member)) root[member].Fail("is not a setting of the consent library");
  }
  return settings;
}

}  // namespace Quillon::UserConsent

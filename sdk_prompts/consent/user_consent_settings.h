#pragma once
// The consent library's settings asset "UserConsentSettings" (under the asset folder "Consent/").
// Links and the connectivity probe's address are settings; empty means "none".

#include <chrono>
#include <string>

namespace Engine {
class DataNode;
}

namespace Quillon::UserConsent {

class UserConsentSettings {
 public:
  static constexpr const char* kAssetFolder = "Consent/";
  // The built-in popup template (registered by the consent manager when the runtime lacks it).
  static constexpr const char* kDefaultPopupTemplate = "Prefabs/UserConsentPopup";

  bool isCmpEnabled = true;
  bool ignoreCMPDate = false;
  std::string termsLink;
  std::string privacyLink;
  std::string companyName;
  // Sprite names.
  std::string companyLogo;
  std::string secondCompanyLogo;  // kept with the asset; nothing shows it
  std::string popupTemplate = kDefaultPopupTemplate;
  // HEAD-request address of the connectivity probe (http:// or https://); empty: never connected.
  std::string connectivityProbeUrl;
  std::chrono::milliseconds connectivityProbeTimeout{5000};

  bool CmpEnabled() const { return isCmpEnabled; }
  // The asset's flag, or a debug build of the application.
  bool IgnoreCmpDate() const { return ignoreCMPDate || IsDebugBuild(); }
  const std::string& TermsLink() const { return termsLink; }
  const std::string& PrivacyLink() const { return privacyLink; }
  const std::string& CompanyName() const { return companyName; }
  const std::string& CompanyLogo() const { return companyLogo; }
  const std::string& PopupTemplate() const { return popupTemplate; }
  bool IsUnderAgeOfConsent() const { return false; }

  // Whether the application runs as a debug (development) build. Off unless the application
  // says so at start-up.
  static bool IsDebugBuild();
  static void SetDebugBuild(bool debugBuild);

  // Every member is required and checked; unknown members are refused. Throws Engine::DataError
  // naming the file and the member.
  static UserConsentSettings FromData(const Engine::DataNode& root);
};

}  // namespace Quillon::UserConsent

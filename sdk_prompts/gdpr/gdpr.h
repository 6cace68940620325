#pragma once
// The SDK's own consent dialogue: the controller that turns the configuration's consent record
// into a session result, and the services it reports an answer to. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "gameconfig/config/v3/resources/gdpr.pb.h"
#include "sdk/core/auto_singleton.h"

namespace Orv::Gdpr {

using ConsentResponse = gameconfig::v3::config::resources::ConsentResponse;
using Localization = gameconfig::v3::config::resources::Localization;

struct SessionConsentResult {
  bool NeedsConsent = false;
  bool AdsConsent = false;
  bool operator==(const SessionConsentResult&) const = default;
};

// What the dialogue reads and reports. Unset members fall back to the SDK's own services (the
// remote game configuration and the analytics facade).
struct GdprServices {
  std::function<std::optional<ConsentResponse>()> cachedConsent;
  // The answer to the game-configuration service.
  std::function<void(bool adsConsent)> reportConsent;
  // The consent event to the tracking service.
  std::function<void(bool adsConsent)> sendConsentEvent;
  std::function<void(const std::string& name)> logGenericEvent;
  // The application's product name.
  std::function<std::string()> productName;
};

// The maker's privacy site (a setting; empty by default, and then no page opens). Pages are the
// address followed by "/privacy", "/consent", "/terms" or "/request".
class GdprSite {
 public:
  static void SetAddress(std::string address);
  static const std::string& Address();
  // Opens address + path when the result is an https address with a host.
  static bool Open(const std::string& path, const std::string& tag);
};

class GDPR : public Components::AutoSingleton<GDPR> {
 public:
  static constexpr const char* kTag = "GDPR";

  static void SetServices(GdprServices services);
  static GdprServices& Services();

  // The advertising id is not used.
  void Start(const std::string& userAdvertisingId, std::function<void(SessionConsentResult)> onComplete);
  void GiveConsent(bool adsConsent);
  void OnSetConsentError();
  void OnSetConsentSuccess();
  const std::optional<SessionConsentResult>& GetSessionConsentResult() const { return _sessionConsentResult; }

  // The stored record's JSON form: one member per field, in the record's property names
  // ("LearnMoreDesc2" for learn_more_desc_2).
  static std::string LocalizationToJson(const Localization& localization);
  // The stored record, or none without one; throws on a record that cannot be read.
  static std::optional<Localization> StoredLocalization();
  static std::string PropertyName(const std::string& fieldName);

 private:
  friend class Components::AutoSingleton<GDPR>;
  GDPR() = default;
  void Complete(SessionConsentResult result, bool clear);

  std::function<void(SessionConsentResult)> _completeAction;
  std::optional<SessionConsentResult> _sessionConsentResult;
};

}  // namespace Orv::Gdpr

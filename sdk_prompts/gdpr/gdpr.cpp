/*
 * Turns the cached consent record into a session result and reports the player's answer. Start
 * either completes at once or, when an answer is needed, stores the record's texts as JSON in the
 * preferences and opens the initial screen; GiveConsent then finishes the session and passes the
 * answer to the services. The services and the site address live in function-level statics shared
 * by all callers, and unset services are filled with defaults on access. StoredLocalization reads
 * the texts back under the same property names that LocalizationToJson wrote.
 */
#include "sdk_prompts/gdpr/gdpr.h"

#include <cctype>
#include <memory>

#include <google/protobuf/descriptor.h>
#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/constants.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/log.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/gdpr/gdpr_ui.h"

namespace Orv::Gdpr {

namespace {

using Components::Log;
using Internal::GameConfig::OrvGameConfig;

GdprServices& ServicesStore() {
  static GdprServices services;
  return services;
}

std::string& SiteAddress() {
  static std::string address;
  return address;
}

}  // namespace

void GdprSite::SetAddress(std::string address) { SiteAddress() = std::move(address); }
const std::string& GdprSite::Address() { return SiteAddress(); }

bool GdprSite::Open(const std::string& path, const std::string& tag) {
  return Internal::Utils::UrlUtils::OpenURL(SiteAddress() + path, tag);
}

void GDPR::SetServices(GdprServices services) { ServicesStore() = std::move(services); }

// Each empty member is filled separately, so a caller may replace just one service; after
// SetServices({}) the next call here restores all the defaults.
GdprServices& GDPR::Services() {
  GdprServices& s = ServicesStore();
  if (!s.cachedConsent) s.cachedConsent = [] { return OrvGameConfig::Instance().CachedGDPRConsentResponse; };
  if (!s.reportConsent) s.reportConsent = [](bool consent) { OrvGameConfig::Instance().GDPRSetConsent(consent); };
  if (!s.sendConsentEvent)
    s.sendConsentEvent = [](bool consent) {
      // Without a registered analytics object the event is dropped.
      if (auto* analytics = Analytics::OrvAnalytics::Registered())
        analytics->AnalyticsServer().Send(std::make_shared<Analytics::Events::GDPRGaveConsentEvent>(consent));
    };
  if (!s.logGenericEvent)
    s.logGenericEvent = [](const std::string& name) {
      if (auto* analytics = Analytics::OrvAnalytics::Registered()) analytics->LogGenericEvent(name);
    };
  if (!s.productName) s.productName = [] { return Data::Settings::Instance().GameName; };
  return s;
}

// An underscore is dropped and raises the next character, so "banner_desc" gives "BannerDesc". A
// digit uses up the raised state unchanged, and the unsigned char cast keeps toupper defined for
// negative char values.
std::string GDPR::PropertyName(const std::string& fieldName) {
  std::string name;
  bool upper = true;
  for (char c : fieldName) {
    if (c == '_') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

// Walks the message descriptor, so a new string field is stored without a change here. Each field
// must be a singular string, as GetString does not accept other types; unset fields are written as
// "".
std::string GDPR::LocalizationToJson(const Localization& localization) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  const auto* descriptor = Localization::descriptor();
  const auto* reflection = Localization::GetReflection();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const auto* field = descriptor->field(i);
    object[PropertyName(field->name())] = reflection->GetString(localization, field);
  }
  return object.dump();
}

std::optional<Localization> GDPR::StoredLocalization() {
  auto& storage = Internal::Storage::PrefsStorage::Instance();
  if (!storage.HasKey(Internal::Utils::Constants::GDPRPrefKey)) return std::nullopt;
  nlohmann::json stored = Engine::Json::Parse(storage.GetString(Internal::Utils::Constants::GDPRPrefKey, ""));
  // An array or a number has no members to find and would otherwise pass as a record whose texts
  // are all empty.
  if (!stored.is_object()) throw std::runtime_error("the stored consent texts are no JSON object");
  Localization localization;
  const auto* descriptor = Localization::descriptor();
  const auto* reflection = Localization::GetReflection();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const auto* field = descriptor->field(i);
    auto it = stored.find(PropertyName(field->name()));
    // A missing or null member leaves the field empty, while a member of another type makes get
    // throw.
    if (it == stored.end() || it->is_null()) continue;
    reflection->SetString(&localization, field, it->get<std::string>());
  }
  return localization;
}

// The result is stored first so the callback can already read it, and the callback is copied and
// cleared before the call so that it may start a new session itself. With clear false it stays,
// and a later GiveConsent calls it again.
void GDPR::Complete(SessionConsentResult result, bool clear) {
  _sessionConsentResult = result;
  auto action = _completeAction;
  if (clear) _completeAction = nullptr;
  if (action) action(result);
}

void GDPR::Start(const std::string& /*userAdvertisingId*/, std::function<void(SessionConsentResult)> onComplete) {
  _completeAction = std::move(onComplete);
  std::optional<ConsentResponse> resource = Services().cachedConsent();
  if (!resource) {
    Log::Instance().Debug("GDPR does not seem to be applicable", "Start");
    Complete({false, true}, false);
    return;
  }
  // An earlier answer is looked at before the need for one: a record with both flags set completes
  // at once instead of asking again. Here has_consent is a field of the record, not a protobuf
  // presence check.
  if (resource->has_consent()) {
    if (!resource->ads_consent())
      if (auto* ui = GDPRUI::Instance()) ui->ActivateSupportBanner();
    Complete({resource->needs_consent(), resource->ads_consent()}, true);
    return;
  }
  if (!resource->needs_consent()) {
    Complete({false, true}, false);
    return;
  }
  // Stored before the initial screen opens, since the screens take their texts from this record.
  Components::ReportFailure("Start", [&] {
    Internal::Storage::PrefsStorage::Instance().SetString(Internal::Utils::Constants::GDPRPrefKey,
                                                          LocalizationToJson(resource->localization()));
  });
  if (auto* ui = GDPRUI::Instance()) ui->ActivateInitialScreen();
  Services().logGenericEvent("gdpr_consent_screen_show");
}

// NeedsConsent is true for every answer given here. Without a pending callback the result is still
// kept and reported.
void GDPR::GiveConsent(bool adsConsent) {
  Complete({true, adsConsent}, true);
  Services().reportConsent(adsConsent);
  Services().sendConsentEvent(adsConsent);
}

void GDPR::OnSetConsentError() { Log::Instance().Debug("GDPRSetConsent failed", "OnSetConsentError"); }
void GDPR::OnSetConsentSuccess() { Log::Instance().Debug("GDPRSetConsent success", "OnSetConsentSuccess"); }

}  // namespace Orv::Gdpr

#pragma once
// The two outside services the analytics operations report to besides the tracking service: the
// cloud analytics service (most operations are mirrored there, and it gives the messaging token
// and instance id the user properties carry) and the attribution SDK (started after consent, told
// each paid ad's revenue).

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "sdk/analytics/event_base.h"
#include "sdk/config/level_status.h"
#include "sdk/config/stepback_config.h"
#include "sdk/core/ad_info.h"
#include "sdk/core/ad_unit_type.h"

namespace Orv::Analytics {

using Ads::AdUnitType;
using Events::LevelStatus;

class CloudAnalyticsHandler {
 public:
  using Parameters = std::map<std::string, Platform::AnalyticsParameter>;

  // Reads the stored messaging token.
  CloudAnalyticsHandler();

  // Subscribes to the messaging token when push notifications are on, and asks for the instance
  // id; both answers arrive on the main thread in a later frame.
  void Init();
  void OnMessagingTokenReceived(const std::string& token);
  const std::string& GetMessagingToken() const { return _messagingToken; }
  // "" until the service answered.
  std::string GetInstanceID() const { return _instanceId.value_or(""); }

  void LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, std::optional<double> duration,
                     const ExtraParameters* extra);
  void LogLevelEvent(int32_t progress, const OptionalText& level, LevelStatus status, std::optional<double> duration,
                     const ExtraParameters* extra);
  void LogGenericEvent(const std::string& name);
  void LogGenericEventWithParams(const std::string& name, const ExtraParameters* extra);
  void LogMarketEvent(const OptionalText& type, int32_t id, double cost);
  void LogMarketEvent(const OptionalText& type, const OptionalText& id, double cost);
  void LogInAppPurchase(const OptionalText& product, const OptionalText& currency, double price, bool valid);
  void LogAdPurchase(const std::string& adUnitId, const std::string& currency, const std::string& networkName,
                     double value, const OptionalText& location);
  void LogRealtimeRevenue(double revenue);
  void LogMissedOpportunity(AdUnitType type);
  void LogAdRequest(AdUnitType type);
  void LogAdImpression(AdUnitType type, const OptionalText& network, const OptionalText& placementId, double revenue,
                       const OptionalText& creativeId, const OptionalText& rewardedPlace);
  void LogAdStatistics(AdUnitType type, double loadTime, const Ads::AdInfo& info, bool isLat);
  void LogLineItemEvent(const Data::Responses::Stepback::StepbackFillEvent& fill, bool success);
  void LogCrossPromoImpression(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  void LogCrossPromoClick(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  void LogRateUsChoice(int32_t showedSession, int32_t showedLevel, bool choice);

  // Extra parameters as cloud values: whole numbers as 64-bit, floats and doubles as doubles,
  // anything else as its text.
  static void AddExtras(Parameters& into, const ExtraParameters* extra);

 private:
  void Log(const std::string& name, const Parameters& parameters = {});

  std::string _messagingToken;
  std::optional<std::string> _instanceId;
  bool _subscribed = false;
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};

// The attribution SDK as this machine has it: no network, every call recorded.
class AttributionSdk {
 public:
  static AttributionSdk& Instance();
  void Init(const std::string& devKey, const std::string& appId);
  void SetDebug(bool debug);
  void Start();
  void StartAdRevenue();
  void SetAdRevenueDebug(bool debug);
  void LogAdRevenue(const std::string& networkName, const std::string& mediationNetwork, double revenue,
                    const std::string& currency, const std::map<std::string, std::string>& extra);
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& values);
  bool Started() const { return _started; }
  // The last kKeptCalls calls in order: "Init", "SetDebug(false)", "Start",
  // "LogAdRevenue(network,revenue)", ...; every ad shown adds one, so older ones leave.
  static constexpr size_t kKeptCalls = 1000;
  std::vector<std::string> Calls() const { return {_calls.begin(), _calls.end()}; }
  size_t CallCount() const { return _callCount; }
  void Reset();

 private:
  void Record(std::string call);

  bool _started = false;
  std::deque<std::string> _calls;
  size_t _callCount = 0;
};

class AttributionHandler {
 public:
  // The build's keys: the dev key and the app-store id (settings supplied with the build).
  AttributionHandler(std::string devKey, std::string appId) : _devKey(std::move(devKey)), _appID(std::move(appId)) {}
  void Initialize();
  void SendAdRevenue(const Ads::AdInfo& info);
  void SendPurchase(const std::string& itemId, const std::string& currency, float price, const std::string& itemType);
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& values);

 private:
  std::string _devKey;
  std::string _appID;
};

}  // namespace Orv::Analytics

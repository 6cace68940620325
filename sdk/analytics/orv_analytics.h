#pragma once
// The SDK's analytics facade: a component singleton on the SDK's object. It owns the stored user
// record, the session id and timer, the per-run ad and level counters and the two mirrors; its
// logging operations build the catalogue's events, send them to the tracking service and mirror
// most of them to the cloud analytics service. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/routines/routine.h"
#include "sdk/analytics/event_base.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/mirrors.h"
#include "sdk/analytics/user_data.h"
#include "sdk/config/config_analytics.h"
#include "sdk/config/level_status.h"
#include "sdk/config/stepback_config.h"
#include "sdk/core/ad_info.h"
#include "sdk/core/ad_unit_type.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::Analytics {

using Events::LevelStatus;

class OrvAnalytics;

// The session timer: a session lasts 1800 s of foreground time.
class SessionCounter {
 public:
  explicit SessionCounter(OrvAnalytics& owner) : _owner(owner) {}
  void Run();
  void Check() { Run(); }
  void OnApplicationResignOrPause();
  void SendSession();
  // Unscaled seconds since start less the whole seconds spent in background.
  float TotalSeconds() const;
  static int64_t GetNewSession();
  void SetTimeSpentInBackground(int64_t seconds) { _timeSpentInBackground += seconds; }
  int64_t TimeSpentInBackground() const { return _timeSpentInBackground; }
  void AddBackgroundSeconds(int64_t seconds) { _timeSpentInBackground += seconds; }

 private:
  void RollOver(const char* caller, bool tellConversionTracker);

  OrvAnalytics& _owner;
  float _lastSessionSentTime = 0;
  float _maxSessionDurationSeconds = 1800;
  int64_t _timeSpentInBackground = 0;
};

// Sends one low-performance event per started level while the frame rate is below the remote
// threshold.
class LowPerformanceIndicator {
 public:
  explicit LowPerformanceIndicator(OrvAnalytics& owner) : _owner(owner) {}
  void Tick();
  // The frame duration the check reads (seconds); the engine's unscaled frame time when absent.
  void Tick(float frameSeconds);
  void SetLevel(int32_t level);
  void SetLevel(const OptionalText& level) { _lastLevel = level; }
  const OptionalText& Level() const { return _lastLevel; }

 private:
  OrvAnalytics& _owner;
  OptionalText _lastLevel;
  OptionalText _lastLowPerformanceLevel;
};

class OrvAnalytics : public Components::AutoSingletonComponent<OrvAnalytics>,
                     public Core::IOrvAnalytics,
                     public Internal::GameConfig::IConfigAnalytics {
 public:
  static inline const std::vector<int> eventDaySpan = {0, 1, 3, 7};
  static inline const std::vector<int> LevelCompleteSpan = {10, 20};
  static inline const std::vector<int> DailyQuestCountSpan = {1};
  static inline const std::vector<int> RoomProgressSpan = {1};

  OrvAnalytics();
  ~OrvAnalytics() override;

  // Puts the facade on the SDK's object and makes it the SDK's and the configuration's analytics
  // (call before the SDK starts).
  static void RegisterWithSdk();

  // The creation step: mirrors, attribution after consent, session id, user record, Init(), the
  // conversion-value tracker and the 5 s routine.
  void Awake() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  void Init();
  void LoadUserData();
  void SaveUserData();
  void IncreaseSessionNumber();
  void OnApplicationResign();
  void ApplicationWillEnterForeground();
  void GameConfigFetched();

  // ---- logging operations ----
  void LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, std::optional<double> duration = std::nullopt,
                     const ExtraParameters* extra = nullptr);
  void LogLevelEvent(int32_t progress, const std::string& level, LevelStatus status,
                     std::optional<double> duration = std::nullopt, const ExtraParameters* extra = nullptr);
  void LogLevelEvent(int32_t level, LevelStatus status, const ExtraParameters* extra = nullptr);
  void LogLevelEvent(const std::string& level, LevelStatus status, const ExtraParameters* extra = nullptr);
  void IncreasePlayCount();
  void IncreaseProgress();
  void LogInstallDateRelatedEvents(const std::string& prefix, const std::vector<int>& span, int value);
  int GetDaysPassedSinceInstall() const;
  void OnImpressionRequested(AdUnitType type);
  void LogMissedOpportunity(AdUnitType type);
  void LogAdStatistics(AdUnitType type, double loadTimeSeconds, const Ads::AdInfo& info);
  void OnAdLoad(AdUnitType type);
  void OnImpression(AdUnitType type);
  void LogImpression(AdUnitType type, const OptionalText& network, const OptionalText& placementId, double revenue,
                     const OptionalText& creativeId, const OptionalText& rewardedPlace);
  void LogAdRequest(AdUnitType type);
  void LogAdPurchase(const std::string& adUnitId, const Ads::AdInfo& info);
  void LogRealtimeRevenue(double revenue);
  void SetAdvertisingIdentifier(const std::string& id) override;
  void LogLineItemEvent(const Data::Responses::Stepback::StepbackFillEvent& fill, bool success);
  void LogAdExpiredEvent(const std::shared_ptr<Events::AdExpiredEvent>& ev);
  void LogInAppPurchase(const OptionalText& product, const OptionalText& currency, double price, bool validated);
  void LogMarketEvent(const OptionalText& type, int32_t id, double cost);
  void LogMarketEvent(const OptionalText& type, const std::string& id, double cost);
  void LogMarketClick();
  void LogRateUsChoice(int32_t showedSession, int32_t showedLevel, bool choice);
  void LogGenericEvent(const std::string& name) override;
  void LogGenericEventWithParams(const std::string& name, const ExtraParameters* extra);
  void LogCrossPromoImpression(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  void LogCrossPromoClick(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  void LogSessionDisruptEvent(float foregroundSeconds);
  void LogLowPerformanceEvent(const OptionalText& level, float fps, int32_t threshold);
  int64_t CalculateEngagementTime(int64_t nowUnixMs) const { return nowUnixMs - _lastEngagementSentTime; }
  std::string GetMessagingToken() const;
  std::string GetCloudInstanceId() const;
  void InitPushNotifications();
  void LogLevelEventsToAttributionTracker(int32_t /*level*/) {}

  // ---- the SDK facade's and configuration's seams ----
  bool DidInit() const override { return _didInit; }
  void HandleApplicationOnBackground(bool pause) override;
  bool LineItemSamplingUser() const override { return _lineItemSamplingUser; }
  bool StepbackSamplingUser() const override { return _stepbackSamplingUser; }
  void LogLineItemEvent(const std::string& recordJson, bool filled) override;
  void SendAdExpiredEvent(const std::string& data) override;
  std::optional<Internal::GameConfig::AnalyticsUserFacts> UserData() const override;
  bool IsFirstSession() const override { return _isFirstSession; }

  // ---- state ----
  const std::optional<Analytics::UserData>& GetUserData() const { return _userData; }
  Analytics::UserData* MutableUserData() { return _userData ? &*_userData : nullptr; }
  int64_t GetSessionId() const { return _sessionId; }
  void SetSessionId(int64_t id) { _sessionId = id; }
  int64_t GetLastTimeSpentInBackground() const { return _lastTimeSpentInBackground; }
  std::optional<UserPropertySnapshot> Snapshot() const;
  AnalyticsGRPC& AnalyticsServer() { return _analyticsServer; }
  CloudAnalyticsHandler& CloudAnalytics() { return *_cloudAnalytics; }
  SessionCounter& Sessions() { return _sessionCounter; }
  LowPerformanceIndicator& LowPerformance() { return _lowPerfTicker; }

  bool IsLAT = false;
  int32_t SessionBannerCount = 0;
  int32_t SessionInterCount = 0;
  int32_t SessionRewardedCount = 0;
  int32_t SessionMissedInterCount = 0;
  int32_t SessionMissedRewardedCount = 0;
  int32_t SessionCompletedLevelCount = 0;
  int32_t SessionCurrentFailedLevelCount = 0;

  // The stored key of a record that could not be read, kept aside.
  static inline const std::string kUnreadableUserDataKey = "Orv.AnalyticsUserData.Unreadable";

 private:
  template <class Level>
  void LevelResult(int32_t progress, const Level& level, LevelStatus status, std::optional<double> duration,
                   const ExtraParameters* extra);
  void Milestones(int32_t progress, bool textLevel);
  void Send(const EventPtr& ev);
  static Engine::Routine RoutineTasks(Engine::Handle<OrvAnalytics> self);
  static Engine::Routine InitializeAttribution(Engine::Handle<OrvAnalytics> self);

  std::optional<Analytics::UserData> _userData;
  int64_t _lastEngagementSentTime = 0;
  int64_t _lastBackgroundTimeLostLevelEvent = 0;
  int64_t _lastLevelStartTime = 0;
  OptionalText _lastStartedLevel;
  int64_t _sessionId = 0;
  SessionCounter _sessionCounter;
  LowPerformanceIndicator _lowPerfTicker;
  int64_t _lastTimeSpentInBackground = 0;
  int64_t _lastAppWentIntoBackgroundTime = 0;
  AnalyticsGRPC _analyticsServer;
  bool _lineItemSamplingUser = false;
  bool _stepbackSamplingUser = false;
  bool _isFirstSession = false;
  std::unique_ptr<CloudAnalyticsHandler> _cloudAnalytics;
  std::unique_ptr<AttributionHandler> _attribution;
  bool _didInit = false;
  int _gameConfigFetchedToken = 0;
};

}  // namespace Orv::Analytics

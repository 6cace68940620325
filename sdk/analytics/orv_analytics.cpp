/*
 * Turns what happens in the game (levels, ads, purchases, sessions, named events) into event
 * objects and passes them through Send to the tracking service, repeating many of them to the
 * cloud service and handing ad revenue to the attribution SDK. Awake prepares all of this: it
 * creates both mirrors, loads the user record, and then Init sends the opening events. A
 * five-second routine drives the session counter and the low-performance check, which report back
 * through their owner. They all share one user record, kept in preferences, whose id and counts
 * also feed the snapshot that events can ask for.
 */
#include "sdk/analytics/orv_analytics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/core/bounded_json.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/prefs/preferences_store.h"
#include "platform/device/uuid.h"
#include "platform/social/social_sdk.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/conversion_value_tracker.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/constants.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/settings.h"
#include "sdk/core/snowflake.h"

namespace Orv::Analytics {

using Components::Log;
using Internal::GameConfig::ConversionValueTracker;
using Internal::GameConfig::OrvGameConfig;
using Internal::Storage::PrefsStorage;
using Internal::Utils::Constants;
using Internal::Utils::InvariantText;

namespace {

constexpr const char* kZeroGuid = "00000000-0000-0000-0000-000000000000";
constexpr int64_t kMsPerDay = 86'400'000;

// Gives -1 when no config module is present, so callers must accept that value: the frame-rate
// check treats it as off, and the line-item draw can never fall below it.
int RemoteInt(const std::string& key) {
  auto* config = Core::SdkModules::GameConfig();
  return config ? config->GetIntValueWithOverride(key, key) : -1;
}

// Ids and tokens in debug lines: a short prefix only.
std::string Shortened(const std::string& text) {
  // A text of 8 characters or fewer is returned whole; "abcdefghij" becomes "abcdefgh...".
  if (text.size() <= 8) return text;
  return text.substr(0, 8) + "...";
}

void SocialEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {}) {
  // Without a running engine the event is dropped before the social SDK is touched.
  if (!Engine::Runtime::TryCurrent()) return;
  Platform::SocialSdk::Current().LogAppEvent(name, parameters);
}

// From 1 upwards the marks are 10, 20 ... 90, then 100, 120 ... 480, then 500, 550 and so on up to
// the bound. With a bound of 999 the last mark is 950; with 1000 it is 1000 itself.
bool IsMilestone(int32_t p, int32_t lastRuleBound) {
  if (p >= 1 && p <= 99) return p % 10 == 0;
  if (p >= 100 && p <= 499) return p % 20 == 0;
  return p <= lastRuleBound && p % 50 == 0;
}

// This pair lets the LevelResult template treat number and text levels alike. The second overload
// returns a reference to its argument, so the result must not outlive it.
std::string LevelText(int32_t level) { return InvariantText::Format(level); }
const OptionalText& LevelText(const OptionalText& level) { return level; }

}  // namespace

// Empty when no facade is registered or the facade has no user record, so callers must handle an
// event without user properties.
std::optional<UserPropertySnapshot> EventBase::CurrentUserSnapshot() {
  auto* facade = OrvAnalytics::Registered();
  return facade ? facade->Snapshot() : std::nullopt;
}

// ---- sessions --------------------------------------------------------------------------------

float SessionCounter::TotalSeconds() const {
  // Foreground time only: with the engine clock at 700 and 90 seconds spent in background the
  // result is 610. A negative background value counts as 0, so it cannot lengthen the session.
  return static_cast<float>(Engine::Time::unscaledTime() -
                            static_cast<double>(std::max<int64_t>(_timeSpentInBackground, 0)));
}

int64_t SessionCounter::GetNewSession() { return Crypto::Snowflake::Instance().Generate(); }

// Both callers send the played time after this, so a snapshot taken from then on already carries
// the new session number and id.
void SessionCounter::RollOver(const char* caller, bool tellConversionTracker) {
  int32_t amount = _owner.GetUserData() ? _owner.GetUserData()->AmountSession : 0;
  Log::Instance().Debug("We just switched to a new session. From " + InvariantText::Format(amount) + " to " +
                            InvariantText::Format(amount + 1),
                        caller);
  _owner.IncreaseSessionNumber();
  _owner.SetSessionId(GetNewSession());
  if (tellConversionTracker) ConversionValueTracker::Instance().OnSessionChange();
}

void SessionCounter::Run() {
  // Measures from the last report, not from the start of the app. With a maximum of 600, a last
  // report at 1000 and a total of 1590, nothing happens; at 1600 the session rolls over and is
  // reported.
  if (TotalSeconds() - _lastSessionSentTime < _maxSessionDurationSeconds) return;
  RollOver("Run", true);
  SendSession();
}

void SessionCounter::OnApplicationResignOrPause() {
  // Going to background reports the played time even when the session is still short; only the
  // rollover depends on the limit. Unlike Run, this path does not tell the conversion tracker
  // about the new session.
  if (TotalSeconds() - _lastSessionSentTime >= _maxSessionDurationSeconds)
    RollOver("OnApplicationResignOrPause", false);
  SendSession();
}

void SessionCounter::SendSession() {
  float total = TotalSeconds();
  // The total must be read once and stored as the new mark, so that consecutive reports join
  // without gap or overlap: marks at 100 and 250 give a report of 150 seconds.
  float played = total - _lastSessionSentTime;
  _lastSessionSentTime = total;
  Log::Instance().Debug(
      "You played for " + InvariantText::Format(played) + " seconds since the last time whilst spending " +
          InvariantText::Format(std::max<int64_t>(_timeSpentInBackground, 0)) + " seconds in background. Nice!",
      "SendSession");
  _owner.LogSessionDisruptEvent(played);
}

// ---- low performance -------------------------------------------------------------------------

void LowPerformanceIndicator::SetLevel(int32_t level) { _lastLevel = InvariantText::Format(level); }

void LowPerformanceIndicator::Tick() { Tick(Engine::Time::unscaledDeltaTime()); }

void LowPerformanceIndicator::Tick(float frameSeconds) {
  // The threshold is read on every tick, so a changed remote value takes effect without a restart.
  // Anything below 1, including the -1 for no config, turns the check off.
  int threshold = RemoteInt(OrvGameConfig::GlobalConfigKeys::LowFPSThreshold);
  if (threshold < 1 || frameSeconds <= 0) return;
  // The rate comes from a single frame, not an average: a frame of 0.05 seconds counts as 20
  // frames per second, which is reported under a threshold of 25.
  float fps = 1.0f / frameSeconds;
  if (fps >= static_cast<float>(threshold)) return;
  Log::Instance().Debug("Detected low performance indication", "Tick");
  // Nothing is reported before a level has started, and repeated slow frames in one level give one
  // event. Only the last reported level is remembered, so slow frames in A, then B, then A again
  // give three events.
  if (!_lastLevel || _lastLevel->empty() || _lastLevel == _lastLowPerformanceLevel) return;
  _lastLowPerformanceLevel = _lastLevel;
  _owner.LogLowPerformanceEvent(_lastLevel, fps, threshold);
}

// ---- creation and start-up -------------------------------------------------------------------

OrvAnalytics::OrvAnalytics()
    : _lastEngagementSentTime(WallClock::NowUnixMs()), _sessionCounter(*this), _lowPerfTicker(*this) {
  _userData = Analytics::UserData{};
}

OrvAnalytics::~OrvAnalytics() {
  // The listener added in Awake captures this object, so it has to be removed before the object is
  // gone. A zero token means that nothing was subscribed.
  if (auto* config = Core::SdkModules::GameConfig(); config && _gameConfigFetchedToken)
    config->GameConfigFetched().Remove(_gameConfigFetchedToken);
}

void OrvAnalytics::RegisterWithSdk() {
  // The modules get a function, not a pointer, so each use looks up the facade registered at that
  // moment and gets null when there is none.
  Core::SdkModules::SetAnalytics([]() -> Core::IOrvAnalytics* { return OrvAnalytics::Registered(); });
  OrvGameConfig::Instance().SetAnalytics(
      []() -> Internal::GameConfig::IConfigAnalytics* { return OrvAnalytics::Registered(); });
  // The transport is added ahead of the facade because the facade's Awake reaches for
  // OrvGRPC::Instance() to set it up.
  Core::SdkModules::AddOrvTemplatePart([](Engine::GameObject& object) { object.AddComponent<OrvGRPC>(); });
  Core::SdkModules::AddOrvTemplatePart([](Engine::GameObject& object) { object.AddComponent<OrvAnalytics>(); });
}

void OrvAnalytics::Awake() {
  AutoSingletonComponent::Awake();
  // A component that did not become the registered one stops here. Its _didInit stays false, so
  // the pause and foreground handlers do nothing on it.
  if (!IsRegistered()) return;
  if (gameObject()) Engine::DontDestroyOnLoad(gameObject());
  // Created before Init, because events sent there are the first that may need the messaging token
  // and instance id from it.
  _cloudAnalytics = std::make_unique<CloudAnalyticsHandler>();
  const auto& settings = Data::Settings::Instance();
  _attribution = std::make_unique<AttributionHandler>(settings.AttributionAndroidAppToken, settings.PartnerGameID);
  Engine::StartRoutine(this, InitializeAttribution(Engine::Handle<OrvAnalytics>(this)));
  // Init puts this id into the session start event, so it must be set before that call.
  _sessionId = SessionCounter::GetNewSession();
  if (auto* config = Core::SdkModules::GameConfig())
    _gameConfigFetchedToken = config->GameConfigFetched().Add([this] { GameConfigFetched(); });
  // Must be asked before LoadUserData, which stores a fresh record under this same key; asked
  // afterwards, a new install would look like a returning user.
  _isFirstSession = !PrefsStorage::Instance().HasKey(Constants::AnalyticsData);
  LoadUserData();
  Init();
  ConversionValueTracker::Instance().Init();
  Engine::StartRoutine(this, RoutineTasks(Engine::Handle<OrvAnalytics>(this)));
}

// Waits for consent, however long that takes. The handle is resolved again after the wait because
// the facade may have been destroyed meanwhile.
Engine::Routine OrvAnalytics::InitializeAttribution(Engine::Handle<OrvAnalytics> self) {
  Engine::WaitUntil consented{[] {
    auto* consent = Core::SdkModules::ConsentFlow();
    return consent && consent->HasUserConsent();
  }};
  co_yield consented;
  if (auto* facade = self.Get(); facade && facade->_attribution) facade->_attribution->Initialize();
}

Engine::Routine OrvAnalytics::RoutineTasks(Engine::Handle<OrvAnalytics> self) {
  while (true) {
    co_yield Engine::WaitForSeconds{5.0f};
    // Looked up after each wait and not kept across it, so the loop ends by itself once the facade
    // is gone.
    auto* facade = self.Get();
    if (!facade) co_return;
    facade->_sessionCounter.Run();
    facade->_lowPerfTicker.Tick();
  }
}

void OrvAnalytics::LoadUserData() {
  auto& storage = PrefsStorage::Instance();
  try {
    if (storage.HasKey(Constants::AnalyticsData)) {
      std::string text = storage.GetString(Constants::AnalyticsData, "");
      try {
        _userData = Analytics::UserData::FromJson(text);
        // A usable record ends the load here without being written back. One that parses but has
        // no user id is thrown into the same handler as broken JSON and replaced.
        if (_userData->UserId && !_userData->UserId->empty()) return;
        throw std::invalid_argument("the user record has no user id");
      } catch (const std::exception& e) {
        // Keep the unreadable text for inspection; a fresh record replaces it, and to the service
        // that is a new install: first_open and session 1, not a user out of nowhere.
        storage.SetString(kUnreadableUserDataKey, text);
        _isFirstSession = true;
        Log::Instance().Exception(
            std::string("Stored user record kept aside under ") + kUnreadableUserDataKey + ": " + e.what(),
            "LoadUserData");
      }
    }
    Analytics::UserData fresh;
    fresh.UserId = ::Platform::NewRandomUuid();
    // A new record already counts its first session, which is why Init does not raise the number
    // when _isFirstSession is true.
    fresh.AmountSession = 1;
    fresh.FirstTouchTimestamp = WallClock::NowUnixMs();
    _userData = fresh;
    SaveUserData();
  } catch (const std::exception& e) {
    // Reached when the storage or the id generation fails; start-up then goes on with whatever
    // record is in memory instead of stopping.
    Log::Instance().Exception(e, "LoadUserData");
  }
}

void OrvAnalytics::SaveUserData() {
  // A record without a user id is never written, so after a failed load it cannot replace what is
  // stored.
  if (!_userData || !_userData->UserId || _userData->UserId->empty()) return;
  Components::ReportFailure("SaveUserData",
                            [&] { PrefsStorage::Instance().SetString(Constants::AnalyticsData, _userData->ToJson()); });
}

void OrvAnalytics::IncreaseSessionNumber() {
  if (!_userData) return;
  // Saturates: a stored count at the top stays there.
  if (_userData->AmountSession < std::numeric_limits<int32_t>::max()) ++_userData->AmountSession;
  SaveUserData();
}

void OrvAnalytics::Init() {
  // The transport is set up before the first Send below.
  if (auto* transport = OrvGRPC::Instance()) transport->InitFromProtocol();
  auto& storage = PrefsStorage::Instance();
  std::string version = DeviceDataUtil::AppVersion();
  // With no stored version there is nothing to compare, so a new install sends no update event and
  // only stores its version. The event needs the old text, hence it is built before the new
  // version is written.
  if (storage.HasKey(Constants::AppVersion)) {
    std::string stored = storage.GetString(Constants::AppVersion, "");
    if (stored != version) Send(std::make_shared<Events::AppUpdateEvent>(stored, version));
  }
  storage.SetString(Constants::AppVersion, version);
  int32_t sessions = _userData ? _userData->AmountSession : 0;
  Log::Instance().Info(std::string("Initializing Analytics. IsFirstSession: ") + (_isFirstSession ? "True" : "False") +
                           " Sessions: " + InvariantText::Format(sessions),
                       "Init");
  if (_isFirstSession) {
    Send(std::make_shared<Events::FirstOpenEvent>(_userData ? _userData->FirstTouchTimestamp : 0));
  } else {
    // Raised before the session start event is built, so that event carries the new number: a
    // stored 3 goes out as 4.
    IncreaseSessionNumber();
  }
  Send(std::make_shared<Events::SessionStartEvent>(_sessionId, _userData ? _userData->AmountSession : 0));
  Log::Instance().Info("User ID: " + Shortened(_userData && _userData->UserId ? *_userData->UserId : ""), "Init");
  // Opens the pause, resign and foreground handlers, which ignore calls that arrive before the
  // record and session id are ready.
  _didInit = true;
}

void OrvAnalytics::OnApplicationPause(bool paused) {
  if (!_didInit) return;
  // On return from background this adds the time away first, so that Run judges the session length
  // without it.
  HandleApplicationOnBackground(paused);
  _sessionCounter.Run();
}

void OrvAnalytics::OnApplicationQuit() { AutoSingletonComponent::OnApplicationQuit(); }

void OrvAnalytics::OnApplicationResign() {
  if (_didInit) HandleApplicationOnBackground(true);
}

void OrvAnalytics::ApplicationWillEnterForeground() { HandleApplicationOnBackground(false); }

void OrvAnalytics::HandleApplicationOnBackground(bool pause) {
  if (!_didInit) return;
  int64_t now = WallClock::NowUnixMs();
  if (pause) {
    // The time is noted before the session is reported; the return to foreground measures its span
    // from here.
    _lastAppWentIntoBackgroundTime = now;
    _sessionCounter.OnApplicationResignOrPause();
    return;
  }
  // No background entry has been noted yet, so there is no span to measure.
  if (_lastAppWentIntoBackgroundTime < 1) return;
  int64_t span = now - _lastAppWentIntoBackgroundTime;
  _lastTimeSpentInBackground = span;
  _lastBackgroundTimeLostLevelEvent = span;
  // Moves the engagement mark to now, so the time spent away lies before it.
  _lastEngagementSentTime = now;
  Log::Instance().Debug("Time spent in background: " + InvariantText::Format(span / 1000) + " seconds",
                        "HandleApplicationOnBackground");
  // The counter works in whole seconds and the remainder is dropped: 90,500 ms adds 90.
  _sessionCounter.AddBackgroundSeconds(span / 1000);
}

void OrvAnalytics::GameConfigFetched() {
  auto& storage = PrefsStorage::Instance();
  if (storage.HasKey(Constants::WasStepbackSamplingUser)) {
    int reset = RemoteInt(OrvGameConfig::GlobalConfigKeys::StepbackSamplingResetInSessions);
    // With a reset value of 10, a user in session 9 stays in the sample and in session 10 the
    // stored mark is deleted. A missing config gives -1, which deletes it at once.
    if (_userData && _userData->AmountSession >= reset) {
      storage.Delete(Constants::WasStepbackSamplingUser);
    } else {
      _stepbackSamplingUser = true;
    }
  }
  int percentage = RemoteInt(OrvGameConfig::GlobalConfigKeys::LineItemSamplingPercentage);
  std::mt19937 generator(static_cast<unsigned>(std::random_device{}()));
  int draw = std::uniform_int_distribution<int>(0, 99)(generator);
  // The draw lies between 0 and 99, so a percentage of 5 accepts 0 to 4, 100 accepts every draw,
  // and 0 or -1 accepts none.
  if (draw < percentage) {
    _lineItemSamplingUser = true;
    Log::Instance().Debug("CONGRATS! You have been selected as a line item sampling user", "GameConfigFetched");
  }
}

// Builds a copy from the record and the live session id, so later changes to the record do not
// alter a snapshot already taken. The token and instance id are empty texts while there is no
// cloud handler.
std::optional<UserPropertySnapshot> OrvAnalytics::Snapshot() const {
  if (!_userData) return std::nullopt;
  UserPropertySnapshot snapshot;
  snapshot.UserId = _userData->UserId.value_or("");
  snapshot.FirstTouchTimestamp = _userData->FirstTouchTimestamp;
  snapshot.SessionId = _sessionId;
  snapshot.AmountSession = _userData->AmountSession;
  snapshot.AdvertisingIdentifier = _userData->AdvertisingIdentifier;
  snapshot.MessagingToken = GetMessagingToken();
  snapshot.CloudInstanceId = GetCloudInstanceId();
  return snapshot;
}

std::optional<Internal::GameConfig::AnalyticsUserFacts> OrvAnalytics::UserData() const {
  if (!_userData) return std::nullopt;
  Internal::GameConfig::AnalyticsUserFacts facts;
  facts.UserId = _userData->UserId.value_or("");
  facts.AmountSession = _userData->AmountSession;
  facts.AdvertisingIdentifier = _userData->AdvertisingIdentifier;
  facts.FirstTouchTimestamp = _userData->FirstTouchTimestamp;
  return facts;
}

void OrvAnalytics::Send(const EventPtr& ev) { _analyticsServer.Send(ev); }

// ---- level results ---------------------------------------------------------------------------

void OrvAnalytics::LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, std::optional<double> duration,
                                 const ExtraParameters* extra) {
  LevelResult(progress, level, status, duration, extra);
}

void OrvAnalytics::LogLevelEvent(int32_t progress, const std::string& level, LevelStatus status,
                                 std::optional<double> duration, const ExtraParameters* extra) {
  LevelResult(progress, OptionalText(level), status, duration, extra);
}

// Takes the progress from the stored record. The 0.0 counts as a duration given by the caller, so
// LevelResult does not use its own measure.
void OrvAnalytics::LogLevelEvent(int32_t level, LevelStatus status, const ExtraParameters* extra) {
  LogLevelEvent(_userData ? _userData->Progress : 0, level, status, 0.0, extra);
}

void OrvAnalytics::LogLevelEvent(const std::string& level, LevelStatus status, const ExtraParameters* extra) {
  LogLevelEvent(_userData ? _userData->Progress : 0, level, status, 0.0, extra);
}

// Handles both kinds of level. Counters are updated and saved before the event is built, while the
// progress sent is the caller's value: a stored progress of 9 passed in goes out as 9, although a
// success has by then raised the record to 10.
template <class Level>
void OrvAnalytics::LevelResult(int32_t progress, const Level& level, LevelStatus status, std::optional<double> duration,
                               const ExtraParameters* extra) {
  constexpr bool textLevel = std::is_same_v<Level, OptionalText>;
  if (auto* orv = Core::Orv::Registered()) orv->GetCommandBuffer().OnLevelEvent();
  OptionalText levelText = LevelText(level);
  float seconds = 0;
  int64_t now = WallClock::NowUnixMs();
  switch (status) {
    case LevelStatus::Start:
      _lastBackgroundTimeLostLevelEvent = 0;
      // Time and level are kept together, so a later result can tell whether this start belongs to
      // it.
      _lastLevelStartTime = now;
      _lastStartedLevel = levelText;
      _lowPerfTicker.SetLevel(levelText);
      break;
    case LevelStatus::Fail:
    case LevelStatus::Success: {
      IncreasePlayCount();
      // The caller's measure wins; a measure of our own only from a Start of this very level.
      if (duration) {
        seconds = static_cast<float>(*duration);
      } else if (_lastLevelStartTime > 0 && _lastStartedLevel == levelText) {
        // Start at 1,000,000 ms, end at 1,065,000 ms and 5,000 ms in background give 60 seconds.
        // Without a matching start the duration stays 0.
        seconds = static_cast<float>(now - _lastLevelStartTime - _lastBackgroundTimeLostLevelEvent) / 1000.0f;
      }
      auto* ads = Core::SdkModules::Ads();
      if (status == LevelStatus::Success) {
        ++SessionCompletedLevelCount;
        if (_userData) ++_userData->SuccessfulLevels;
        SaveUserData();
        IncreaseProgress();
        SessionCurrentFailedLevelCount = 0;
        if (ads) ads->OnLevelResult(static_cast<int>(LevelStatus::Success));
        // Milestone events go out before the level event itself, and only for a success.
        Milestones(progress, textLevel);
      } else {
        ++SessionCurrentFailedLevelCount;
        if (ads) ads->OnLevelResult(static_cast<int>(LevelStatus::Fail));
      }
      break;
    }
    default: break;
  }
  // Read after IncreasePlayCount, so the play that just ended is included in a Fail or Success
  // event.
  int32_t playCount = _userData ? _userData->PlayCount : 0;
  Send(std::make_shared<Events::LevelEvent>(progress, level, status, seconds, playCount, extra));
  if (_cloudAnalytics) _cloudAnalytics->LogLevelEvent(progress, level, status, static_cast<double>(seconds), extra);
  ConversionValueTracker::Instance().OnLevel(status);
}

void OrvAnalytics::Milestones(int32_t p, bool textLevel) {
  if (IsMilestone(p, textLevel ? 999 : 1000)) {
    std::string name = "level_" + InvariantText::Format(p);
    SocialEvent("level_achieved", {{"value", InvariantText::Format(static_cast<float>(p))}});
    SocialEvent(name);
    // LogGenericEvent below already repeats the name to the cloud service. For text levels the
    // marks below 100 and the multiples of 50 are sent there once more: level_20 and level_200 go
    // twice, level_120 once.
    bool doubleMirror = textLevel && ((p >= 1 && p <= 99) || p % 50 == 0);
    if (doubleMirror && _cloudAnalytics) _cloudAnalytics->LogGenericEvent(name);
    LogGenericEvent(name);
  }
  // Runs for every success, not only at milestones; the list of levels passed in decides which
  // ones count.
  LogInstallDateRelatedEvents("level_", LevelCompleteSpan, p);
}

void OrvAnalytics::IncreasePlayCount() {
  if (!_userData) return;
  ++_userData->PlayCount;
  SaveUserData();
}

void OrvAnalytics::IncreaseProgress() {
  if (!_userData) return;
  ++_userData->Progress;
  SaveUserData();
}

int OrvAnalytics::GetDaysPassedSinceInstall() const {
  if (!_userData) return 0;
  int64_t span = WallClock::NowUnixMs() - _userData->FirstTouchTimestamp;
  // Counts full 24-hour periods since first touch, not calendar days: 200,000,000 ms gives 2.
  return static_cast<int>(span / kMsPerDay);
}

// A value outside the span ends here. Otherwise the day is matched against the day marks: level 10
// finished two days after install sends "level_10_d2" if 2 is a mark.
void OrvAnalytics::LogInstallDateRelatedEvents(const std::string& prefix, const std::vector<int>& span, int value) {
  if (std::find(span.begin(), span.end(), value) == span.end()) return;
  int days = GetDaysPassedSinceInstall();
  // Each day mark goes out once, on its own day since install.
  for (int mark : eventDaySpan) {
    if (mark != days) continue;
    std::string name = prefix + InvariantText::Format(value) + "_d" + InvariantText::Format(mark);
    auto& storage = PrefsStorage::Instance();
    // The event name doubles as the preferences key that remembers it was sent, so changing how
    // the name is built would let old marks go out again.
    if (storage.GetInt(name, 0) != 0) continue;
    storage.SetInt(name, 1);
    LogGenericEvent(name);
    SocialEvent(name);
  }
}

// ---- ads ------------------------------------------------------------------------------------

void OrvAnalytics::OnImpressionRequested(AdUnitType type) {
  auto* ads = Core::SdkModules::Ads();
  switch (type) {
    case AdUnitType::Interstitial:
      // A missing ads module counts as an ad that was not ready.
      if (!ads || !ads->IsInterstitialLoaded()) ++SessionMissedInterCount;
      break;
    case AdUnitType::Rewarded:
      if (!ads || !ads->IsRewardedLoaded(false)) ++SessionMissedRewardedCount;
      break;
    default: break;
  }
}

void OrvAnalytics::LogMissedOpportunity(AdUnitType type) {
  Send(std::make_shared<Events::MissedOpportunityEvent>(type));
  if (_cloudAnalytics) _cloudAnalytics->LogMissedOpportunity(type);
}

void OrvAnalytics::LogAdStatistics(AdUnitType type, double loadTimeSeconds, const Ads::AdInfo& info) {
  Events::AdCounters counters{SessionBannerCount, SessionInterCount, SessionRewardedCount, SessionMissedInterCount,
                              SessionMissedRewardedCount};
  Send(std::make_shared<Events::AdLoadEvent>(type, loadTimeSeconds, info, IsLAT, counters));
  if (_cloudAnalytics) _cloudAnalytics->LogAdStatistics(type, loadTimeSeconds, info, IsLAT);
  // Must follow the event, which carries the missed counts gathered up to this load; clearing them
  // earlier would send 0 for this ad type.
  OnAdLoad(type);
}

void OrvAnalytics::OnAdLoad(AdUnitType type) {
  if (type == AdUnitType::Interstitial) SessionMissedInterCount = 0;
  if (type == AdUnitType::Rewarded) SessionMissedRewardedCount = 0;
}

void OrvAnalytics::OnImpression(AdUnitType type) {
  // Without a user record the session counts stay unchanged too, so session and lifetime numbers
  // move together.
  if (!_userData) return;
  switch (type) {
    case AdUnitType::Banner:
      ++SessionBannerCount;
      ++_userData->AmountBannerImpressions;
      break;
    case AdUnitType::Interstitial:
      ++SessionInterCount;
      ++_userData->AmountInterstitialImpressions;
      break;
    case AdUnitType::Rewarded:
      ++SessionRewardedCount;
      ++_userData->AmountRewardedImpressions;
      break;
    default: return;
  }
  SaveUserData();
}

void OrvAnalytics::LogImpression(AdUnitType type, const OptionalText& network, const OptionalText& placementId,
                                 double revenue, const OptionalText& creativeId, const OptionalText& rewardedPlace) {
  auto ev = std::make_shared<Events::ImpressionEvent>(type, network, placementId, revenue, creativeId);
  // The place is added to the tracking event only for rewarded ads that have one; the cloud call
  // receives it as given.
  if (type == AdUnitType::Rewarded && rewardedPlace && !rewardedPlace->empty())
    ev->AppendData({"rewarded_place", rewardedPlace});
  Send(ev);
  if (_cloudAnalytics) _cloudAnalytics->LogAdImpression(type, network, placementId, revenue, creativeId, rewardedPlace);
}

void OrvAnalytics::LogAdRequest(AdUnitType type) {
  Send(std::make_shared<Events::AdRequestEvent>(type));
  if (_cloudAnalytics) _cloudAnalytics->LogAdRequest(type);
}

void OrvAnalytics::LogAdPurchase(const std::string& adUnitId, const Ads::AdInfo& info) {
  // The finite and size tests must come before the cast: converting NaN or a number outside the
  // 32-bit range is undefined in C++, and 2e9 stays below the limit of 2,147,483,647.
  if (std::isfinite(info.Revenue) && std::fabs(info.Revenue) < 2e9 &&
      static_cast<int32_t>(std::trunc(info.Revenue + 0.5)) == -1) {
    Engine::Debug::LogError("The ad cannot be shown: the mediation reported an error revenue");
    return;
  }
  OptionalText country;
  // The country stays empty when the SDK object is not registered; the revenue is still reported.
  // No event goes to the tracking service from here.
  if (auto* orv = Core::Orv::Registered()) country = orv->UserCountryCode;
  if (_cloudAnalytics) _cloudAnalytics->LogAdPurchase(adUnitId, "USD", info.NetworkName, info.Revenue, country);
  if (_attribution) _attribution->SendAdRevenue(info);
}

void OrvAnalytics::LogRealtimeRevenue(double revenue) {
  Log::Instance().Debug("realtime_revenue: " + InvariantText::Format(revenue), "LogRealtimeRevenue");
  if (_cloudAnalytics) _cloudAnalytics->LogRealtimeRevenue(revenue);
}

void OrvAnalytics::SetAdvertisingIdentifier(const std::string& id) {
  if (id == kZeroGuid) IsLAT = true;
  Log::Instance().Debug("Set IDFA to " + Shortened(id) + " IsLAT: " + (IsLAT ? "True" : "False"),
                        "SetAdvertisingIdentifier");
  // The tracking-limit flag is already updated at this point, even when there is no record to hold
  // the id.
  if (!_userData) return;
  _userData->AdvertisingIdentifier = id;
  SaveUserData();
}

void OrvAnalytics::LogLineItemEvent(const Data::Responses::Stepback::StepbackFillEvent& fill, bool success) {
  // Only sampled users send these events, and either sample is enough. Both flags are set in
  // GameConfigFetched, so nothing goes out before the config has arrived.
  if (!_lineItemSamplingUser && !_stepbackSamplingUser) return;
  AdUnitType type = Events::AdUnitTypeFromRecordText(fill.AdType);
  Send(std::make_shared<Events::StepbackFill>(type, fill, success));
  if (_cloudAnalytics) _cloudAnalytics->LogLineItemEvent(fill, success);
}

void OrvAnalytics::LogLineItemEvent(const std::string& recordJson, bool filled) {
  Data::Responses::Stepback::StepbackFillEvent fill;
  try {
    // Parsing and conversion can both throw; either way the record is dropped with a warning and
    // the caller sees no exception.
    fill = Engine::Json::Parse(recordJson).get<Data::Responses::Stepback::StepbackFillEvent>();
  } catch (const std::exception& e) {
    Log::Instance().Warn(std::string("Line-item record is unreadable: ") + e.what(), "LogLineItemEvent");
    return;
  }
  LogLineItemEvent(fill, filled);
}

void OrvAnalytics::SendAdExpiredEvent(const std::string& data) {
  try {
    // The event's constructor reads the text and may throw on bad data, so it is built inside the
    // try block.
    LogAdExpiredEvent(std::make_shared<Events::AdExpiredEvent>(data));
  } catch (const std::exception& e) {
    Log::Instance().Warn(std::string("Ad-expired data is unreadable: ") + e.what(), "SendAdExpiredEvent");
  }
}

void OrvAnalytics::LogAdExpiredEvent(const std::shared_ptr<Events::AdExpiredEvent>& ev) {
  if (ev) Send(ev);
}

// ---- purchases, prompts, named events -------------------------------------------------------

void OrvAnalytics::LogInAppPurchase(const OptionalText& product, const OptionalText& currency, double price,
                                    bool validated) {
  // The tracking event carries the validation result as 1 or 0, while the cloud call takes the
  // bool itself.
  Send(std::make_shared<Events::InAppPurchaseEvent>(product, currency, price, validated ? 1 : 0));
  if (_cloudAnalytics) _cloudAnalytics->LogInAppPurchase(product, currency, price, validated);
}

void OrvAnalytics::LogMarketEvent(const OptionalText& type, int32_t id, double cost) {
  Send(std::make_shared<Events::MarketEvent>(type, id, cost));
  if (_cloudAnalytics) _cloudAnalytics->LogMarketEvent(type, id, cost);
}

void OrvAnalytics::LogMarketEvent(const OptionalText& type, const std::string& id, double cost) {
  Send(std::make_shared<Events::MarketEvent>(type, OptionalText(id), cost));
  if (_cloudAnalytics) _cloudAnalytics->LogMarketEvent(type, OptionalText(id), cost);
}

void OrvAnalytics::LogMarketClick() {
  LogGenericEvent("market_click");
  if (_cloudAnalytics) _cloudAnalytics->LogGenericEvent("market_click");
}

void OrvAnalytics::LogRateUsChoice(int32_t showedSession, int32_t showedLevel, bool choice) {
  // The configured values are read when the player chooses and sent beside the values actually
  // shown. Each is -1 when no config module is present.
  int showLevel = RemoteInt(OrvGameConfig::GlobalConfigKeys::RateUsShowLevel);
  int showSession = RemoteInt(OrvGameConfig::GlobalConfigKeys::RateUsShowSession);
  int type = RemoteInt(OrvGameConfig::GlobalConfigKeys::RateUsType);
  Send(std::make_shared<Events::RateUsChoiceEvent>(showedSession, showedLevel, choice, showSession, showLevel, type));
  if (_cloudAnalytics) _cloudAnalytics->LogRateUsChoice(showedSession, showedLevel, choice);
}

void OrvAnalytics::LogGenericEvent(const std::string& name) {
  Send(std::make_shared<Events::GenericEvent>(name));
  if (_cloudAnalytics) _cloudAnalytics->LogGenericEvent(name);
}

void OrvAnalytics::LogGenericEventWithParams(const std::string& name, const ExtraParameters* extra) {
  Send(std::make_shared<Events::GenericEventWithParams>(name, extra));
  if (_cloudAnalytics) _cloudAnalytics->LogGenericEventWithParams(name, extra);
}

void OrvAnalytics::LogCrossPromoImpression(const OptionalText& gameId, const OptionalText& gameName,
                                           const OptionalText& creative) {
  Send(std::make_shared<Events::CrossPromoImpressionEvent>(gameId, gameName, creative));
  if (_cloudAnalytics) _cloudAnalytics->LogCrossPromoImpression(gameId, gameName, creative);
}

void OrvAnalytics::LogCrossPromoClick(const OptionalText& gameId, const OptionalText& gameName,
                                      const OptionalText& creative) {
  Send(std::make_shared<Events::CrossPromoClickEvent>(gameId, gameName, creative));
  if (_cloudAnalytics) _cloudAnalytics->LogCrossPromoClick(gameId, gameName, creative);
}

void OrvAnalytics::LogSessionDisruptEvent(float foregroundSeconds) {
  // Goes to the tracking service only, with no cloud copy; the low-performance event below does
  // the same.
  Send(std::make_shared<Events::SessionDisruptEvent>(foregroundSeconds));
}

void OrvAnalytics::LogLowPerformanceEvent(const OptionalText& level, float fps, int32_t threshold) {
  Send(std::make_shared<Events::LowPerformanceEvent>(level, fps, threshold));
}

std::string OrvAnalytics::GetMessagingToken() const {
  // Empty until Awake has created the handler, so a snapshot can be taken at any time.
  return _cloudAnalytics ? _cloudAnalytics->GetMessagingToken() : "";
}
std::string OrvAnalytics::GetCloudInstanceId() const { return _cloudAnalytics ? _cloudAnalytics->GetInstanceID() : ""; }

void OrvAnalytics::InitPushNotifications() {
  // Awake only creates the handler; subscribing to the token and asking for the instance id wait
  // for this call, which does nothing before Awake.
  if (_cloudAnalytics) _cloudAnalytics->Init();
}

}  // namespace Orv::Analytics

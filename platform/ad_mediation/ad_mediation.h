#pragma once
// Stand-in for the ad-mediation SDK: initialisation with a key, consent and age flags, and
// banner, interstitial and rewarded units with load, show, hide and destroy. Like the real SDK,
// every callback arrives on the main thread in a later frame: loads after the fill latency, a
// shown full-screen ad after it has been on screen for its time (headless, nothing is drawn), in
// the order real networks use (interstitial: revenue, click, hidden; rewarded: revenue, reward,
// hidden). Times are real (unscaled) seconds.
//
// The defaults are the data asset "AdMediation/AdMediationSettings"; tests script fills, load
// failures, display failures, clicks, missing rewards and late rewards.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Engine {
class DataNode;
class Runtime;
}  // namespace Engine

namespace Platform {

// A multicast callback of the mediation SDK; handlers run in the order added.
template <class... Args>
class MediationEvent {
 public:
  using Handler = std::function<void(Args...)>;
  int Add(Handler handler) {
    if (!handler) return 0;
    int token = ++_last;
    _handlers.push_back({token, std::make_shared<Handler>(std::move(handler))});
    return token;
  }
  void Remove(int token) {
    std::erase_if(_handlers, [token](const Entry& e) { return e.token == token; });
  }
  size_t Count() const { return _handlers.size(); }
  void Invoke(Args... args) {
    auto snapshot = _handlers;
    for (auto& entry : snapshot) {
      bool present = false;
      for (auto& e : _handlers) present = present || e.token == entry.token;
      if (present) (*entry.handler)(args...);
    }
  }

 private:
  struct Entry {
    int token;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Entry> _handlers;
  int _last = 0;
};

enum class AdFormat { Banner, Interstitial, Rewarded };
// "BANNER", "INTER", "REWARDED".
const char* AdFormatLabel(AdFormat format);

struct AdInfo {
  std::string AdUnitIdentifier;
  std::string AdFormat;
  std::string NetworkName;
  std::string NetworkPlacement;
  std::string Placement;
  std::string CreativeIdentifier;
  double Revenue = 0;
};

struct ErrorInfo {
  int Code = 0;
  std::string Message;
};

struct Reward {
  std::string Label;
  int Amount = 0;
};

struct SdkConfiguration {
  std::string CountryCode;
};

enum class BannerPosition { BottomCenter, TopCenter };

// Error codes of failed loads and displays.
struct MediationErrorCode {
  static constexpr int NoFill = 204;
  static constexpr int NotReady = -23;
  static constexpr int DisplayFailed = -4205;
};

struct AdMediationSettings {
  static constexpr const char* kResourceName = "AdMediation/AdMediationSettings";
  double fillLatencySeconds = 1.0;
  double showSeconds = 3.0;
  double bannerRefreshSeconds = 30.0;
  std::string networkName = "LocalNetwork";
  double revenue = 0.002;
  std::string countryCode;

  // Every member optional; throws Engine::DataError naming the file and the member.
  static AdMediationSettings FromData(const Engine::DataNode& root);
  // The asset when it exists, the defaults otherwise.
  static AdMediationSettings Load();
};

// The events of one full-screen format.
struct FullscreenEvents {
  MediationEvent<const std::string&, const AdInfo&> OnAdLoadedEvent;
  MediationEvent<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdDisplayedEvent;
  MediationEvent<const std::string&, const ErrorInfo&, const AdInfo&> OnAdDisplayFailedEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdClickedEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdHiddenEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
};

struct RewardedEvents : FullscreenEvents {
  MediationEvent<const std::string&, const Reward&, const AdInfo&> OnAdReceivedRewardEvent;
};

struct BannerEvents {
  MediationEvent<const std::string&, const AdInfo&> OnAdLoadedEvent;
  MediationEvent<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdClickedEvent;
  MediationEvent<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
};

// One per runtime.
class AdMediation {
 public:
  explicit AdMediation(Engine::Runtime& runtime);
  ~AdMediation();
  AdMediation(const AdMediation&) = delete;
  AdMediation& operator=(const AdMediation&) = delete;
  static AdMediation& Current();

  void Configure(const AdMediationSettings& settings) { _settings = settings; }
  const AdMediationSettings& Settings() const { return _settings; }

  // ---- the SDK ----
  void SetSdkKey(const std::string& key) { _sdkKey = key; }
  const std::string& SdkKey() const { return _sdkKey; }
  void SetIsAgeRestrictedUser(bool restricted) { _ageRestricted = restricted; }
  bool IsAgeRestrictedUser() const { return _ageRestricted; }
  void SetHasUserConsent(bool consent) { _hasUserConsent = consent; }
  bool HasUserConsent() const { return _hasUserConsent; }
  void SetCreativeDebuggerEnabled(bool enabled) { _creativeDebugger = enabled; }
  bool CreativeDebuggerEnabled() const { return _creativeDebugger; }
  // OnSdkInitializedEvent follows in a later frame. A key that is not empty must be 86
  // characters of the URL-safe base64 alphabet; another key is refused with an error line and
  // the SDK never reports itself initialised. Later calls do nothing.
  void InitializeSdk(const std::vector<std::string>& adUnitIds);
  bool IsInitialized() const { return _initialized; }
  // The user's country as the SDK's configuration gave it at initialisation; empty before.
  const std::string& CountryCode() const { return _countryCode; }
  const std::vector<std::string>& InitializedAdUnits() const { return _adUnits; }
  MediationEvent<const SdkConfiguration&> OnSdkInitializedEvent;

  // ---- banners ----
  // Creating starts the first load; a shown banner refreshes itself every bannerRefreshSeconds.
  void CreateBanner(const std::string& adUnit, BannerPosition position);
  void ShowBanner(const std::string& adUnit);
  void HideBanner(const std::string& adUnit);
  void DestroyBanner(const std::string& adUnit);
  bool IsBannerShowing(const std::string& adUnit) const;
  BannerEvents Banner;

  // ---- interstitials and rewarded ads ----
  void LoadInterstitial(const std::string& adUnit) { Load(AdFormat::Interstitial, adUnit); }
  bool IsInterstitialReady(const std::string& adUnit) const { return IsReady(AdFormat::Interstitial, adUnit); }
  void ShowInterstitial(const std::string& adUnit) { Show(AdFormat::Interstitial, adUnit); }
  FullscreenEvents Interstitial;
  void LoadRewardedAd(const std::string& adUnit) { Load(AdFormat::Rewarded, adUnit); }
  bool IsRewardedAdReady(const std::string& adUnit) const { return IsReady(AdFormat::Rewarded, adUnit); }
  void ShowRewardedAd(const std::string& adUnit) { Show(AdFormat::Rewarded, adUnit); }
  RewardedEvents Rewarded;
  // A full-screen ad is on screen (displayed and not yet hidden).
  bool IsShowingFullscreenAd() const { return _showing.has_value(); }

  // ---- script ----
  // The outcomes of the next loads of a format, in order (true: fill, false: no fill); after
  // them loads fill again.
  void ScriptLoads(AdFormat format, std::vector<bool> fills);
  // The next show of a format fails to display.
  void FailNextDisplay(AdFormat format) { _failDisplay.insert(format); }
  // The next shown ad of a format is clicked while on screen.
  void ClickNextShow(AdFormat format) { _clickNext.insert(format); }
  // The next rewarded ad is closed early without a reward.
  void WithholdNextReward() { _withholdReward = true; }
  // The next rewarded ad reports its reward only after it was hidden (some networks do).
  void RewardAfterHiddenNext() { _rewardAfterHidden = true; }
  // Clicks the banner of a unit (when it has loaded).
  void ClickBanner(const std::string& adUnit);
  // The loads and shows, in order: "load INTER unit", "show REWARDED unit", "create BANNER unit" ...
  // (the newest 500 to 1000 of them).
  const std::vector<std::string>& Calls() const { return _calls; }

 private:
  struct Scheduled {
    double due;
    int64_t frame;
    std::function<void()> run;
  };
  struct Unit {
    bool loading = false;
    bool ready = false;
  };
  struct BannerUnit {
    bool created = false;
    bool showing = false;
    bool loaded = false;
    int generation = 0;
  };
  static constexpr size_t kMaxCalls = 1000;
  void Note(std::string call);
  void Schedule(double delay, std::function<void()> run);
  void Deliver();
  void Load(AdFormat format, const std::string& adUnit);
  bool IsReady(AdFormat format, const std::string& adUnit) const;
  void Show(AdFormat format, const std::string& adUnit);
  void LoadBanner(const std::string& adUnit, int generation);
  AdInfo Info(AdFormat format, const std::string& adUnit) const;
  FullscreenEvents& EventsOf(AdFormat format);
  bool NextFill(AdFormat format);

  Engine::Runtime& _runtime;
  int _hook = 0;
  AdMediationSettings _settings;
  std::string _sdkKey;
  bool _ageRestricted = false;
  bool _hasUserConsent = false;
  bool _creativeDebugger = false;
  bool _initializeCalled = false;
  bool _initialized = false;
  std::string _countryCode;
  std::vector<std::string> _adUnits;
  std::map<std::pair<AdFormat, std::string>, Unit> _units;
  std::map<std::string, BannerUnit> _banners;
  std::map<AdFormat, std::deque<bool>> _fills;
  std::set<AdFormat> _failDisplay;
  std::set<AdFormat> _clickNext;
  bool _withholdReward = false;
  bool _rewardAfterHidden = false;
  std::optional<std::pair<AdFormat, std::string>> _showing;
  std::vector<Scheduled> _scheduled;
  std::vector<std::string> _calls;
  int _impression = 0;
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};

}  // namespace Platform

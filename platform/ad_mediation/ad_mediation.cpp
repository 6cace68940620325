/*
 * Plays out ad loads, shows and SDK start-up locally by queueing closures and firing events from
 * them later. Public calls change per-unit state, then hand their outcome to Schedule; Deliver,
 * hooked into the runtime's Completions phase, runs whatever has come due, so a caller is not
 * re-entered from inside its own call. Full-screen units go through load, ready and show, and one
 * show at a time is allowed across both formats. Banners instead run a self-renewing load loop,
 * tied to a generation number that outdates loops of earlier banners.
 */
#include "platform/ad_mediation/ad_mediation.h"

#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/resources/resources.h"

namespace Platform {

const char* AdFormatLabel(AdFormat format) {
  switch (format) {
    case AdFormat::Banner: return "BANNER";
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
  }
  return "BANNER";
}

namespace {

// An empty key passes as well, since all_of holds for no characters, so InitializeSdk tests for
// emptiness first. The padding character '=' is refused.
bool IsUrlSafeBase64(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

double NonNegative(const Engine::DataNode& root, const std::string& member, double fallback) {
  if (!root.Has(member)) return fallback;
  auto node = root[member];
  if (!node.json().is_number()) node.Fail("must be a number");
  double value = node.As<double>();
  // Written as a negation so that NaN, which fails every comparison, is refused along with
  // negative numbers.
  if (!(value >= 0)) node.Fail("must be 0 or more");
  return value;
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

AdMediationSettings AdMediationSettings::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  static const char* kMembers[] = {"fillLatencySeconds", "showSeconds", "bannerRefreshSeconds",
                                   "networkName",        "revenue",     "countryCode"};
  // Unknown members are an error, so a misspelt setting cannot silently leave its default in
  // force.
  for (const auto& [member, value] : root.json().items()) {
    if (std::none_of(std::begin(kMembers), std::end(kMembers), [&](const char* m) { return member == m; }))
      root[member].Fail("is not a setting of the ad mediation");
  }
  AdMediationSettings settings;
  settings.fillLatencySeconds = NonNegative(root, "fillLatencySeconds", settings.fillLatencySeconds);
  settings.showSeconds = NonNegative(root, "showSeconds", settings.showSeconds);
  settings.bannerRefreshSeconds = NonNegative(root, "bannerRefreshSeconds", settings.bannerRefreshSeconds);
  settings.revenue = NonNegative(root, "revenue", settings.revenue);
  for (auto [member, field] : {std::pair{"networkName", &AdMediationSettings::networkName},
                               std::pair{"countryCode", &AdMediationSettings::countryCode}}) {
    if (!root.Has(member)) continue;
    auto node = root[member];
    if (!node.json().is_string()) node.Fail("must be a text");
    settings.*field = node.As<std::string>();
  }
  return settings;
}

// An asset that exists but does not validate throws from here, and so out of the constructor,
// before any hook has been added.
AdMediationSettings AdMediationSettings::Load() {
  if (!Engine::Resources::Exists(kResourceName)) return {};
  return FromData(Engine::Resources::Load(kResourceName).Root());
}

// ---- the service ------------------------------------------------------------------------------

AdMediation::AdMediation(Engine::Runtime& runtime) : _runtime(runtime), _settings(AdMediationSettings::Load()) {
  _hook = runtime.AddHook(Engine::FramePhase::Completions, [this] { Deliver(); });
}

// The hook's closure holds this, so it must be gone before the members are.
AdMediation::~AdMediation() { _runtime.RemoveHook(_hook); }

AdMediation& AdMediation::Current() { return Engine::Runtime::Current().Service<AdMediation>(); }

void AdMediation::Note(std::string call) {
  // A journal for tests and diagnostics; a long session keeps only the newest calls.
  if (_calls.size() >= kMaxCalls) _calls.erase(_calls.begin(), _calls.begin() + kMaxCalls / 2);
  _calls.push_back(std::move(call));
}

// Stores an absolute due time plus the requesting frame. Both are checked in Deliver, so even a
// delay of 0 waits for a later frame; negative delays count as 0.
void AdMediation::Schedule(double delay, std::function<void()> run) {
  _scheduled.push_back(
      {_runtime.Clock().Now() + std::max(0.0, delay), _runtime.TimeData().requestFrame(), std::move(run)});
}

void AdMediation::Deliver() {
  const double now = _runtime.Clock().Now();
  const int64_t frame = _runtime.TimeData().frameCount;
  // Due entries in time order (stable: same-time entries keep their order); entries scheduled by
  // a delivered callback wait for a later frame.
  std::vector<Scheduled> due;
  std::vector<Scheduled> later;
  for (auto& entry : _scheduled) (entry.due <= now && entry.frame < frame ? due : later).push_back(std::move(entry));
  // The queue is replaced before any callback runs: callbacks may call Schedule, which then
  // appends to _scheduled and not to the list being walked.
  _scheduled = std::move(later);
  std::stable_sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) { return a.due < b.due; });
  // A callback may destroy this service. The weak pointer expires with it, and the loop then stops
  // without touching members; the running closure stays alive because the local list owns it.
  std::weak_ptr<int> life = _life;
  for (auto& entry : due) {
    if (!life.lock()) return;
    Engine::Runtime::Guard(nullptr, "AdMediation callback", entry.run);
  }
}

void AdMediation::InitializeSdk(const std::vector<std::string>& adUnitIds) {
  if (_initializeCalled) return;
  // Set before the key is checked, so a refused key also uses up the single attempt.
  _initializeCalled = true;
  Note("initialize");
  if (_sdkKey.empty()) {
    Engine::Debug::LogWarning("AdMediation: no SDK key is set; serving local test ads");
  } else if (_sdkKey.size() != 86 || !IsUrlSafeBase64(_sdkKey)) {
    Engine::Debug::LogError("AdMediation: the SDK key is invalid; the SDK stays uninitialised");
    return;
  }
  _adUnits = adUnitIds;
  // The country code is read on delivery, so settings configured between this call and that frame
  // still count.
  Schedule(0, [this] {
    _initialized = true;
    _countryCode = _settings.countryCode;
    OnSdkInitializedEvent.Invoke(SdkConfiguration{_settings.countryCode});
  });
}

AdInfo AdMediation::Info(AdFormat format, const std::string& adUnit) const {
  AdInfo info;
  info.AdUnitIdentifier = adUnit;
  info.AdFormat = AdFormatLabel(format);
  info.NetworkName = _settings.networkName;
  info.NetworkPlacement = adUnit;
  info.CreativeIdentifier = "local-" + std::to_string(_impression);
  info.Revenue = _settings.revenue;
  return info;
}

// Every format but Rewarded yields the interstitial events. The reward event is not part of the
// base type, so Show reaches it through Rewarded directly.
FullscreenEvents& AdMediation::EventsOf(AdFormat format) {
  return format == AdFormat::Rewarded ? static_cast<FullscreenEvents&>(Rewarded) : Interstitial;
}

// Takes one scripted outcome when a load completes, not when it is requested. With {false, true}
// scripted, the first load fails, the second fills, and the third fills because the queue is
// empty.
bool AdMediation::NextFill(AdFormat format) {
  auto& queue = _fills[format];
  if (queue.empty()) return true;
  bool fill = queue.front();
  queue.pop_front();
  return fill;
}

void AdMediation::ScriptLoads(AdFormat format, std::vector<bool> fills) {
  auto& queue = _fills[format];
  // Replaces outcomes still waiting instead of adding to them; an empty list restores plain
  // filling.
  queue.assign(fills.begin(), fills.end());
}

// ---- full-screen ads ----------------------------------------------------------------------------

void AdMediation::Load(AdFormat format, const std::string& adUnit) {
  Note(std::string("load ") + AdFormatLabel(format) + " " + adUnit);
  Unit& unit = _units[{format, adUnit}];
  // A repeated request for a loading or ready unit is journalled but brings no event of its own.
  if (unit.loading || unit.ready) return;
  unit.loading = true;
  Schedule(_settings.fillLatencySeconds, [this, format, adUnit] {
    Unit& u = _units[{format, adUnit}];
    // State is settled before the event fires, so a handler can show the ad, or request another
    // load after a failure, straight away.
    u.loading = false;
    if (NextFill(format)) {
      u.ready = true;
      EventsOf(format).OnAdLoadedEvent.Invoke(adUnit, Info(format, adUnit));
    } else {
      EventsOf(format).OnAdLoadFailedEvent.Invoke(adUnit, ErrorInfo{MediationErrorCode::NoFill, "No fill"});
    }
  });
}

bool AdMediation::IsReady(AdFormat format, const std::string& adUnit) const {
  auto it = _units.find({format, adUnit});
  return it != _units.end() && it->second.ready;
}

void AdMediation::Show(AdFormat format, const std::string& adUnit) {
  Note(std::string("show ") + AdFormatLabel(format) + " " + adUnit);
  Unit& unit = _units[{format, adUnit}];
  const AdInfo info = Info(format, adUnit);
  // Evaluated left to right: a scripted display failure is used up only by a ready ad with no
  // other on screen. Any failure clears ready, so the unit must be loaded again.
  if (!unit.ready || _showing || _failDisplay.erase(format) > 0) {
    const bool notReady = !unit.ready;
    unit.ready = false;
    Schedule(0, [this, format, adUnit, info, notReady] {
      ErrorInfo error{notReady ? MediationErrorCode::NotReady : MediationErrorCode::DisplayFailed,
                      notReady ? "Ad not ready" : "Failed to display ad"};
      EventsOf(format).OnAdDisplayFailedEvent.Invoke(adUnit, error, info);
    });
    return;
  }
  unit.ready = false;
  // Raised after info was built, so the first ad shown carries "local-0" and the next "local-1".
  ++_impression;
  _showing = std::make_pair(format, adUnit);
  const bool click = _clickNext.erase(format) > 0;
  // The script flags are consumed now, not at closing, and an interstitial leaves both reward
  // flags untouched. If withholding and lateness are both set, one rewarded show uses up both and
  // grants nothing.
  const bool reward = format == AdFormat::Rewarded && !std::exchange(_withholdReward, false);
  const bool rewardLate = format == AdFormat::Rewarded && std::exchange(_rewardAfterHidden, false);
  Schedule(0, [this, format, adUnit, info] { EventsOf(format).OnAdDisplayedEvent.Invoke(adUnit, info); });
  Schedule(_settings.showSeconds, [this, format, adUnit, info, click, reward, rewardLate] {
    // Cleared before the events, so a handler of the hidden event can show the next ad.
    _showing.reset();
    auto& events = EventsOf(format);
    events.OnAdRevenuePaidEvent.Invoke(adUnit, info);
    if (click) events.OnAdClickedEvent.Invoke(adUnit, info);
    const Reward granted{"coins", 1};
    if (reward && !rewardLate) Rewarded.OnAdReceivedRewardEvent.Invoke(adUnit, granted, info);
    events.OnAdHiddenEvent.Invoke(adUnit, info);
    if (reward && rewardLate) Rewarded.OnAdReceivedRewardEvent.Invoke(adUnit, granted, info);
  });
}

// ---- banners ----------------------------------------------------------------------------------

void AdMediation::CreateBanner(const std::string& adUnit, BannerPosition) {
  Note("create BANNER " + adUnit);
  BannerUnit& banner = _banners[adUnit];
  // Resets showing too, so ShowBanner has to follow CreateBanner. The higher generation cuts off
  // loads still queued for the previous banner of this unit.
  banner = BannerUnit{true, false, false, banner.generation + 1};
  LoadBanner(adUnit, banner.generation);
}

void AdMediation::LoadBanner(const std::string& adUnit, int generation) {
  // Until the first fill, retries come at the fill latency; after it, the refresh interval
  // applies, even following a failed refresh.
  const double delay = _banners[adUnit].loaded ? _settings.bannerRefreshSeconds : _settings.fillLatencySeconds;
  Schedule(delay, [this, adUnit, generation] {
    auto it = _banners.find(adUnit);
    if (it == _banners.end() || it->second.generation != generation) return;
    if (NextFill(AdFormat::Banner)) {
      it->second.loaded = true;
      const AdInfo info = Info(AdFormat::Banner, adUnit);
      Banner.OnAdLoadedEvent.Invoke(adUnit, info);
      // The loaded handler may have hidden, destroyed or recreated the banner, so its state is
      // looked up afresh. Revenue is reported only for one that is showing.
      auto again = _banners.find(adUnit);
      if (again != _banners.end() && again->second.showing && again->second.generation == generation)
        Banner.OnAdRevenuePaidEvent.Invoke(adUnit, info);
    } else {
      Banner.OnAdLoadFailedEvent.Invoke(adUnit, ErrorInfo{MediationErrorCode::NoFill, "No fill"});
    }
    // Queues the next round, hidden or not, unless a handler changed the generation; without that
    // check a recreated banner would have two loops.
    if (_banners.count(adUnit) && _banners[adUnit].generation == generation) LoadBanner(adUnit, generation);
  });
}

void AdMediation::ShowBanner(const std::string& adUnit) {
  Note("show BANNER " + adUnit);
  if (auto it = _banners.find(adUnit); it != _banners.end()) it->second.showing = true;
}

void AdMediation::HideBanner(const std::string& adUnit) {
  Note("hide BANNER " + adUnit);
  if (auto it = _banners.find(adUnit); it != _banners.end()) it->second.showing = false;
}

void AdMediation::DestroyBanner(const std::string& adUnit) {
  Note("destroy BANNER " + adUnit);
  if (auto it = _banners.find(adUnit); it != _banners.end()) {
    const int generation = it->second.generation;
    // The entry is kept to preserve its generation. Create, destroy, create gives 1, 2, 3, so a
    // load queued under 1 is dropped; erasing would restart at 1 and let it match.
    it->second = BannerUnit{false, false, false, generation + 1};
  }
}

bool AdMediation::IsBannerShowing(const std::string& adUnit) const {
  auto it = _banners.find(adUnit);
  // ShowBanner can still set showing on a destroyed entry, hence the test of created.
  return it != _banners.end() && it->second.created && it->second.showing;
}

void AdMediation::ClickBanner(const std::string& adUnit) {
  auto it = _banners.find(adUnit);
  // Needs a loaded banner, not a showing one; destroying clears loaded, so later clicks are
  // ignored.
  if (it == _banners.end() || !it->second.loaded) return;
  const AdInfo info = Info(AdFormat::Banner, adUnit);
  Schedule(0, [this, adUnit, info] { Banner.OnAdClickedEvent.Invoke(adUnit, info); });
}

}  // namespace Platform

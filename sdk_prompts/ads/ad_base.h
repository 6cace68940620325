#pragma once
// The life of one ad unit of one format, apart from any mediation SDK: the load state, the count
// of consecutive failed loads and the back-off between load attempts (ln(failures + 1) seconds of
// scaled game time), and what the format does when an ad loads, fails, shows, completes or is
// destroyed. The mediation wrappers derive from the format bases and call their callbacks.

#include <functional>
#include <memory>
#include <string>

#include "engine/routines/routine.h"
#include "sdk/core/event.h"

namespace Orv::Ads {

class AdBase {
 public:
  virtual ~AdBase() = default;
  AdBase(const AdBase&) = delete;
  AdBase& operator=(const AdBase&) = delete;

  Components::Event<> OnAdLoaded;
  Components::Event<> OnAdFailed;

  virtual void Request() {}

  const std::string& AdUnit() const { return _adUnit; }
  int RetryCount() const { return _retryCount; }
  bool IsBackingOff() const { return _runner.IsRunning(); }
  // The wait before the next retry: ln(retry count + 1) seconds.
  static float BackoffDelay(int retryCount);

 protected:
  AdBase(std::string adUnit, bool autoFetch) : _autoFetch(autoFetch), _adUnit(std::move(adUnit)) {}

  // Starts the back-off routine on the SDK's routine runner; with a retry count of 0 the request
  // happens inside this call. An earlier routine that still waits keeps running.
  void StartBackoff();
  // Stops the newest back-off routine and clears the retry count.
  void ResetBackoff();

  bool _autoFetch;
  std::string _adUnit;
  bool _isLoaded = false;
  int _retryCount = 0;
  Engine::RoutineHandle _runner;

 private:
  static Engine::Routine Backoff(std::weak_ptr<AdBase*> self, float delay, std::string adUnit);
  // Routines reach the unit through this token; it dies with the unit.
  std::shared_ptr<AdBase*> _self = std::make_shared<AdBase*>(this);
};

class BannerAd : public AdBase {
 public:
  // Called once with the banner height when the next banner loads.
  std::function<void(float)> OnAdShown;
  Components::Event<> OnAdClicked;
  // Class-wide: a banner is on screen, or went away.
  static Components::Event<>& OnBannerShowing();
  static Components::Event<>& OnBannerHiding();

  virtual void Show() { _isShowing = true; }
  virtual void Hide();
  virtual void Destroy();
  virtual void RegisterEvents() {}
  virtual void UnregisterEvents();

  void OnAdLoadedCallback(float height);
  void OnAdFailedCallback(const std::string& errorMsg);
  void OnAdClickedCallback() { OnAdClicked.Invoke(); }
  bool IsShowingFlag() const { return _isShowing; }

 protected:
  explicit BannerAd(std::string adUnit, bool autoFetch = false) : AdBase(std::move(adUnit), autoFetch) {}
  bool _isShowing = false;
};

class InterstitialAd : public AdBase {
 public:
  Components::Event<> OnAdClicked;
  // Raised once when the shown ad closes, then cleared.
  Components::Event<> OnComplete;
  Components::Event<> OnShowing;
  // Raised once when the shown ad fails to display, then cleared; OnComplete is cleared too.
  Components::Event<> OnDisplayFailed;

  void Request() override { _isLoaded = false; }
  virtual void AutoRequest();
  virtual void Show() { OnShowing.Invoke(); }
  virtual bool IsLoaded() { return _isLoaded; }
  virtual bool IsShowing() { return false; }
  virtual void RegisterEvents() {}
  virtual void UnregisterEvents();

  void Complete();
  // Stops the back-off and drops the handlers; a show still pending ends as a failed display.
  void Destroy();

  void OnAdLoadedCallback();
  void OnAdClickedCallback() { OnAdClicked.Invoke(); }
  void OnAdClosedCallback() { Complete(); }
  void OnAdFailedCallback();
  // A display failure: the pending completion is detached (it belongs to the show that failed),
  // then it counts as a failed load.
  void OnAdDisplayFailedCallback();
  void OnAdExpiredCallback() { AutoRequest(); }

 protected:
  InterstitialAd(std::string adUnit, bool autoFetch) : AdBase(std::move(adUnit), autoFetch) {}
};

class RewardedAd : public AdBase {
 public:
  // Called once with true when the reward was earned, then cleared.
  std::function<void(bool)> OnComplete;
  bool IsFetching = false;
  static Components::Event<>& OnRewardedLoaded();

  void Request() override {
    _isLoaded = false;
    IsFetching = true;
  }
  virtual void AutoRequest();
  virtual void Show() { _isLoaded = false; }
  virtual bool IsShowing() { return false; }
  virtual bool IsLoaded() { return _isLoaded; }
  virtual void RegisterEvents() {}
  virtual void UnregisterEvents();

  void Complete(bool complete);
  // Stops the back-off and drops the handlers; a show still pending completes with false.
  void Destroy();

  void OnAdLoadedCallback();
  void OnAdFailedCallback(const std::string& errorMsg);
  void OnAdFailedToPlayCallback(const std::string& errorMsg);
  void OnAdExpiredCallback() { AutoRequest(); }
  void OnAdHidden() { AutoRequest(); }
  void OnAdReceivedRewardCallback() {}

 protected:
  RewardedAd(std::string adUnit, bool autoFetch) : AdBase(std::move(adUnit), autoFetch) {}
};

}  // namespace Orv::Ads

/*
 * Drives the startup from the first defaults to the load of the main scene. Start launches
 * RunStartup, which publishes defaults, begins the fetch, starts the SDK and then waits on two
 * flags: _canLoad, set by the consent callback, and _isFetched, set by FetchComplete. ChangeScene
 * then raises _isCompleted, which shuts out a late fetch result, and copies remote values only if
 * the fetch succeeded. Callbacks hold a handle to the loader and test it first, because they can
 * arrive after the loader is gone.
 */
#include "boot/scene_loader.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "engine/core/invariant_number.h"
#include "engine/core/runtime.h"
#include "game/data/scene_names.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"

namespace Core::Boot {

// On failure out keeps its old value and the result is false, so a caller may preset a fallback.
bool ParseInvariantInt(const std::string& text, int& out) {
  auto value = Engine::ParseInvariant<int>(Engine::TrimNumberSpace(text));
  if (value) out = *value;
  return value.has_value();
}

bool ParseInvariantFloat(const std::string& text, float& out) {
  auto value = Engine::ParseInvariant<float>(Engine::TrimNumberSpace(text));
  if (value) out = *value;
  return value.has_value();
}

void SceneLoader::OnEnable() {
  // Enabling can happen more than once, and the flag keeps a second handler from being added,
  // which would show the banner twice for one request. An empty function is skipped, since calling
  // it would throw.
  if (_adsHandlerAdded || !_config.sdk.AddAdsRequestedHandler) return;
  _adsHandlerAdded = true;
  Engine::Handle<SceneLoader> self(this);
  _config.sdk.AddAdsRequestedHandler([self] {
    if (self) self->AdsRequested();
  });
}

void SceneLoader::Start() { Engine::StartRoutine(this, RunStartup(Engine::Handle<SceneLoader>(this)), "RunStartup"); }

void SceneLoader::OnDestroy() {
  // Token 0 stands for no handler. Clearing it here and in OnUserConsentAccepted makes sure the
  // same token is not removed twice.
  if (_consentToken && _config.sdk.RemoveConsentHandler) _config.sdk.RemoveConsentHandler(_consentToken);
  _consentToken = 0;
}

// Turns the present settings into the service's defaults. It runs before the fetch and again after
// a successful copy, so the defaults then match the copied values. levelContainer must be set
// whenever there is a remote-config service.
void SceneLoader::SetDefaults() {
  if (!_config.remoteConfig) return;
  TunableTargets targets = Targets();
  std::map<std::string, nlohmann::json> defaults;
  for (const RemoteTunable& tunable : RemoteTunables()) defaults[tunable.key] = TunableDefault(tunable, targets);
  defaults[HouseInfoKey] = HousesDefault(*_config.levelContainer);
  _config.remoteConfig->SetDefaults(defaults);
}

TunableTargets SceneLoader::Targets() const {
  return TunableTargets{_config.gameSettings.get(), _config.rewardSettings.get(), _config.aiSettings.get()};
}

void SceneLoader::FetchDataAsync() {
  if (!_config.remoteConfig) {
    // Without a service a failed outcome is reported at once, which sets _isFetched, so RunStartup
    // does not sit out the timeout.
    FetchComplete(
        Platform::FetchOutcome{true, Platform::LastFetchStatus::Failure, Platform::FetchFailureReason::Error});
    return;
  }
  Engine::Handle<SceneLoader> self(this);
  _config.remoteConfig->FetchAsync(std::chrono::seconds(0), [self](const Platform::FetchOutcome& outcome) {
    if (self) self->FetchComplete(outcome);
  });
}

void SceneLoader::FetchComplete(const Platform::FetchOutcome& outcome) {
  // Once ChangeScene has begun, a late answer must not activate new values or alter the flags.
  if (_isCompleted) return;
  if (outcome.completed) Engine::Debug::Log("Completed");
  switch (outcome.status) {
    case Platform::LastFetchStatus::Success:
      Engine::Debug::Log("Success");
      _isRemoteFetched = true;
      if (_config.remoteConfig) _config.remoteConfig->Activate();
      break;
    case Platform::LastFetchStatus::Failure:
      if (outcome.reason == Platform::FetchFailureReason::Throttled)
        Engine::Debug::Log("Throttled");
      else if (outcome.reason == Platform::FetchFailureReason::Error)
        Engine::Debug::Log("Error");
      break;
    case Platform::LastFetchStatus::Pending: Engine::Debug::Log("Pending"); break;
  }
  // Set for whichever status arrived, failure and pending included, because it only ends the wait.
  // Whether there are values to copy is told by _isRemoteFetched.
  _isFetched = true;
}

void SceneLoader::OnUserConsentAccepted() {
  _canLoad = true;
  if (_consentToken && _config.sdk.RemoveConsentHandler) _config.sdk.RemoveConsentHandler(_consentToken);
  _consentToken = 0;
}

void SceneLoader::AdsRequested() {
  if (_config.sdk.ShowBanner) _config.sdk.ShowBanner([](float) {});
}

void SceneLoader::InitializeRemoteConfig() {
  SetDefaults();
  FetchDataAsync();
}

// The handle is a by-value parameter, so the coroutine keeps its own copy across suspensions. The
// loader may be destroyed while it waits, hence the test of self in both conditions and before
// ChangeScene.
Engine::Routine SceneLoader::RunStartup(Engine::Handle<SceneLoader> self) {
  Engine::DontDestroyOnLoad(self->gameObject());
  self->SetDefaults();
  self->FetchDataAsync();
  // The handler is added and its token stored before Init runs, so consent announced during Init
  // is still noticed.
  if (self->_config.sdk.AddConsentHandler) {
    self->_consentToken = self->_config.sdk.AddConsentHandler([self] {
      if (self) self->OnUserConsentAccepted();
    });
  }
  if (self->_config.sdk.Init) self->_config.sdk.Init();
  Engine::WaitUntil consent{[self] { return !self || self->_canLoad; }};
  co_yield consent;
  // The limit counts from application start, not from the start of this wait, and the consent wait
  // above has no limit. Consent at 3 s leaves the fetch up to 4 s more; consent at 10 s leaves it
  // none.
  Engine::WaitWhile fetching{
      [self] { return self && !self->_isFetched && Engine::Time::realtimeSinceStartup() < ConfigReceiveTimeout; }};
  co_yield fetching;
  if (self) self->ChangeScene();
}

// Needs a remote-config service, which ChangeScene checks before calling, and a level container to
// receive the houses.
bool SceneLoader::CopyRemoteValues() {
  auto& rc = *_config.remoteConfig;
  TunableCatalogues catalogues{_config.levelContainer.get(), _config.formationContainer.get()};
  // Every value is checked before any is written, so a refused copy leaves the settings as they were.
  std::vector<std::pair<const RemoteTunable*, TunableValue>> staged;
  for (const RemoteTunable& tunable : RemoteTunables()) {
    auto read = ReadTunable(tunable, rc.GetValue(tunable.key).StringValue(), catalogues);
    if (!read.value) {
      Engine::Debug::LogError(std::string("ERROR - remote config data is corrupt: ") + tunable.key + ": " +
                              read.problem);
      return false;
    }
    staged.emplace_back(&tunable, std::move(*read.value));
  }
  auto houses = ReadHouses(rc.GetValue(HouseInfoKey).StringValue(), catalogues);
  if (!houses.value) {
    Engine::Debug::LogError("ERROR - Level Order Data from Remote Config is corrupt");
    Engine::Debug::LogError(std::string("ERROR - remote config data is corrupt: ") + HouseInfoKey + ": " +
                            houses.problem);
    return false;
  }
  // Writing starts only here, after the house list has passed too, so the tunables and the houses
  // change together or not at all.
  TunableTargets targets = Targets();
  for (auto& [tunable, value] : staged) ApplyTunable(*tunable, targets, value);
  _config.levelContainer->Houses = std::move(*houses.value);
  return true;
}

void SceneLoader::ChangeScene() {
  // Raised first so that FetchComplete ignores anything that arrives while values are copied and
  // the scene loads.
  _isCompleted = true;
  Platform::CloudAnalyticsService& analytics =
      _config.cloudAnalytics ? *_config.cloudAnalytics : Platform::CloudAnalyticsService::Instance();
  if (!_config.shouldFetchRemote || !_isRemoteFetched || !_config.remoteConfig) {
    analytics.LogEvent("remote_config_activated");
  } else {
    if (CopyRemoteValues()) {
      SetDefaults();
      analytics.LogEvent("remote_config_activated");
    }
  }
  // Reached on each path: a refused copy keeps the existing settings and the game still goes on.
  Engine::Runtime::Current().Scenes().LoadSceneAsync(SceneNames::Main);
  Engine::Debug::Log("Scene Changed");
}

}  // namespace Core::Boot

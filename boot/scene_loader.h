#pragma once
// The one component of the "Loader" scene: hands the tuning defaults to the remote-config service,
// fetches, starts the SDK, waits for consent and the fetch (at most until 7 s after the
// application started), copies the fetched values into the settings assets and loads "Main".

#include <functional>
#include <memory>
#include <string>

#include "boot/remote_tunables.h"
#include "engine/routines/routine.h"
#include "framework/routines/component_singleton.h"
#include "game/data/ai_settings.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/data/reward_settings.h"
#include "platform/remote_config/remote_config_service.h"
#include "sdk/core/event.h"

namespace Platform {
class CloudAnalyticsService;
}

namespace Core::Boot {

// The SDK entry points the loader uses; the boot wires them to the real facades.
struct LoaderSdk {
  // Adds a handler to the consent-accepted event; returns the token to remove it with.
  std::function<int(std::function<void()>)> AddConsentHandler;
  std::function<void(int)> RemoveConsentHandler;
  std::function<void()> Init;
  // Adds a handler to the ads facade's ad-request event (never removed).
  std::function<void(std::function<void()>)> AddAdsRequestedHandler;
  std::function<void(std::function<void(float)>)> ShowBanner;
};

class SceneLoader : public Vennik::ComponentSingleton<SceneLoader> {
 public:
  static constexpr float ConfigReceiveTimeout = 7.0f;

  struct Config {
    bool shouldFetchRemote = true;
    std::shared_ptr<Data::GameSettings> gameSettings;
    std::shared_ptr<Data::RewardSettings> rewardSettings;
    std::shared_ptr<Data::AiSettings> aiSettings;
    std::shared_ptr<Data::LevelContainer> levelContainer;
    // Gift formation ids must name its formations (unchecked when null).
    std::shared_ptr<Data::FormationContainer> formationContainer;
    Platform::RemoteConfigService* remoteConfig = nullptr;
    Platform::CloudAnalyticsService* cloudAnalytics = nullptr;
    LoaderSdk sdk;
  };

  SceneLoader() = default;
  explicit SceneLoader(Config config) : _config(std::move(config)) {}

  // Never raised.
  Orv::Components::Event<> OnDataReceived;

  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  void SetDefaults();
  void FetchDataAsync();
  void FetchComplete(const Platform::FetchOutcome& outcome);
  void ChangeScene();
  void OnUserConsentAccepted();
  void AdsRequested();
  void InitializeRemoteConfig();

  bool isCompleted() const { return _isCompleted; }
  bool isRemoteFetched() const { return _isRemoteFetched; }
  bool canLoad() const { return _canLoad; }
  bool isFetched() const { return _isFetched; }

 private:
  static Engine::Routine RunStartup(Engine::Handle<SceneLoader> self);
  // Checks every remote tunable and the house list, then writes them all; on the first refused
  // value logs the key and its problem and writes nothing.
  bool CopyRemoteValues();
  TunableTargets Targets() const;

  Config _config;
  bool _isCompleted = false;
  bool _isRemoteFetched = false;
  bool _canLoad = false;
  bool _isFetched = false;
  int _consentToken = 0;
  bool _adsHandlerAdded = false;
};

// Invariant-culture parsing of remote texts (leading and trailing spaces allowed).
bool ParseInvariantInt(const std::string& text, int& out);
bool ParseInvariantFloat(const std::string& text, float& out);

}  // namespace Core::Boot

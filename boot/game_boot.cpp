/*
 * Assembles the game at start and hands control to its first scene. GameBoot::Start checks the
 * data assets, fills the BootState service, registers templates, scene parts and scenes, and then
 * loads the Loader scene. Scene builders receive just a scene, so BuildLoader and BuildGame fetch
 * BootState from the current runtime, and what they read must be set before their scene is built.
 * The SDK singletons reach the loader and the controller wrapped in callbacks. WhenGameStarted
 * ties a callback to a signal from the Main scene's container.
 */
#include "boot/game_boot.h"

#include "boot/catalogue_templates.h"
#include "boot/data_asset_check.h"

#include "boot/device_vibrator.h"
#include "boot/game_controller.h"
#include "boot/installers.h"
#include "boot/scene_loader.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"
#include "framework/popups/screen_templates.h"
#include "framework/routines/routine_manager.h"
#include "game/ball/ball.h"
#include "game/camera/camera_scene_parts.h"
#include "game/crowd/crowd_scene_part.h"
#include "game/cups/table_scene_part.h"
#include "game/data/scene_names.h"
#include "game/effects/effects_scene_part.h"
#include "game/players/enemy.h"
#include "game/players/sides_scene_part.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/scene/game_scene_parts.h"
#include "game/signals/signals.h"
#include "game/spawner/spawner_scene_part.h"
#include "game/themes/theme_scene_parts.h"
#include "game/themes/theme_templates.h"
#include "meta/hud/hud_scene_part.h"
#include "meta/screen_views/league_scene_part.h"
#include "meta/screens/canvas_scene_part.h"
#include "meta/screens/screen_catalogue.h"
#include "meta/store/preview_scene_part.h"
#include "meta/tutorial/tutorial_scene_part.h"
#include "meta/views/screen_pool_items.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/remote_config/remote_config_service.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/orv.h"
#include "sdk_prompts/ads/banner_background.h"
#include "sdk_prompts/ads/orv_ads.h"

namespace Core::Boot {

BootState::BootState(Engine::Runtime&) {}
// Defaulted here, where the include of the remote config service makes the type behind
// remoteConfig complete; a std::unique_ptr needs that to delete its object.
BootState::~BootState() = default;

namespace {

// Each lambda looks the singleton up when it is called, not when the struct is made, so building
// this table does not touch the SDK.
LoaderSdk MakeLoaderSdk() {
  LoaderSdk sdk;
  sdk.AddConsentHandler = [](std::function<void()> handler) {
    // The returned token identifies this handler and is what RemoveConsentHandler needs to take it
    // off again.
    return ::Orv::Core::Orv::Instance()->UserConcentAccepted.Add(std::move(handler));
  };
  sdk.RemoveConsentHandler = [](int token) {
    // Removal may come when there is no SDK instance, in which case there is nothing to detach
    // from.
    if (auto* orv = ::Orv::Core::Orv::Instance()) orv->UserConcentAccepted.Remove(token);
  };
  sdk.Init = [] { ::Orv::Core::Orv::Instance()->Init(); };
  sdk.AddAdsRequestedHandler = [](std::function<void()> handler) {
    ::Orv::Core::OrvAds::Instance().AdsRequested.Add(std::move(handler));
  };
  sdk.ShowBanner = [](std::function<void(float)> onDisplayed) {
    ::Orv::Core::OrvAds::Instance().ShowBanner(std::move(onDisplayed));
  };
  return sdk;
}

ControllerSdk MakeControllerSdk() {
  ControllerSdk sdk;
  sdk.AddAdsRequestedHandler = [](std::function<void()> handler) {
    ::Orv::Core::OrvAds::Instance().AdsRequested.Add(std::move(handler));
  };
  // Unlike the loader's version, this one takes no callback, so the controller is not told when
  // the banner is displayed.
  sdk.ShowBanner = [] { ::Orv::Core::OrvAds::Instance().ShowBanner(); };
  return sdk;
}

void BuildLoader(Engine::Scene&) {
  auto& state = Engine::Runtime::Current().Service<BootState>();
  SceneLoader::Config config;
  config.shouldFetchRemote = state.options.shouldFetchRemote;
  config.gameSettings = state.assets->Settings;
  config.rewardSettings = state.assets->Rewards;
  config.aiSettings = state.assets->Ai;
  config.levelContainer = state.assets->Levels;
  config.formationContainer = state.assets->Formations;
  // A plain pointer: BootState keeps ownership, so the service must not be replaced while the
  // loader still uses it.
  config.remoteConfig = state.remoteConfig.get();
  config.cloudAnalytics = state.cloudAnalytics;
  config.sdk = MakeLoaderSdk();
  Engine::GameObject::Create("SceneLoader")->AddComponent<SceneLoader>(std::move(config));
}

void BuildMain(Engine::Scene&) {
  auto* context = Engine::GameObject::Create("SceneContext")->AddComponent<Engine::SceneContext>();
  auto* installer = context->gameObject()->AddComponent<MainInstaller>();
  context->AddInstaller(installer);
}

void BuildGame(Engine::Scene&) {
  auto& rt = Engine::Runtime::Current();
  auto& state = rt.Service<BootState>();
  GameSceneBuild build{rt, {}};
  // The assets and default user data go into refs before BuildAll, so that every scene part can
  // already read them.
  build.refs.assets = state.assets;
  build.refs.defaultUserData = state.defaultUserData;
  // Must run before refs is moved into GameInstaller below: whatever a part stores there while
  // building then reaches the installer, and build.refs is not to be read after the move.
  rt.Service<GameSceneParts>().BuildAll(build);

  auto* contextObject = Engine::GameObject::Create("SceneContext");
  auto* context = contextObject->AddComponent<Engine::SceneContext>();
  // Makes the Main scene's context the parent of this one, by name, so Main has to be the scene
  // that carries the shared bindings.
  context->SetParentSceneName(SceneNames::Main);
  auto* installer = contextObject->AddComponent<GameInstaller>(std::move(build.refs));
  context->AddInstaller(installer);
}

}  // namespace

// Expects BootState to hold the loaded assets already. It only records templates and build
// functions; the scenes themselves are built when they are loaded.
void GameBoot::Register(Engine::Runtime& runtime) {
  auto& tags = runtime.Tags();
  for (const char* tag : {Tags::Ball, Tags::Cup, Tags::Table, Tags::Environment, Tags::LaunchPoint, Tags::DizzyEffect})
    tags.DefineTag(tag);
  tags.DefineLayer(8, Layers::Table);
  tags.DefineLayer(9, Layers::Wall);
  Ball::DefineLayer(runtime);

  auto& templates = runtime.Templates();
  Ball::RegisterTemplate(templates);
  // Without assets the catalogue templates are skipped rather than failing, so Register can run on
  // a bare runtime, but templates that depend on the data are then missing.
  if (auto& state = runtime.Service<BootState>(); state.assets) RegisterCatalogueTemplates(templates, *state.assets);
  Core::View::RegisterPooledViewTemplates(templates);
  // Opponent templates need both the assets and their EnemyVisuals, and either one may be null.
  if (auto& state = runtime.Service<BootState>(); state.assets && state.assets->EnemyVisuals)
    Players::RegisterOpponentTemplates(templates, *state.assets->EnemyVisuals);
  Core::UI::View::RegisterPooledViewTemplates(templates);
  Core::UI::Screen::AddGameScreens(runtime.Service<Vennik::PopupSystem::Scripts::ScreenTemplates>());

  // The "Game" scene, part by part, in build order: each module builds its own part.
  auto& game = runtime.Service<GameSceneParts>();
  game.Add("Table", Cups::BuildTableScenePart);
  game.Add("LevelSpawner", Controller::Game::BuildLevelSpawnerScenePart);
  game.Add("Sides", Players::BuildSidesScenePart);
  game.Add("Board", Themes::BuildBoardScenePart);
  game.Add("Camera", Controller::Game::BuildCameraScenePart);
  game.Add("Canvas", UI::Screen::BuildCanvasScenePart);
  game.Add("TutorialHand", ::Tutorial::BuildTutorialHandScenePart);
  game.Add("Previews", Controller::Game::BuildPreviewsScenePart);
  game.Add("CameraPoses", Controller::Game::BuildCameraPosesScenePart);
  game.Add("Crowd", Logic::Crowd::BuildCrowdScenePart);
  game.Add("StaticBatching", Themes::BuildStaticBatchingScenePart);
  game.Add("MatchHud", UI::View::BuildMatchHudScenePart);
  game.Add("Effects", View::BuildEffectsScenePart);
  game.Add("LeagueProgress", UI::View::BuildLeagueProgressScenePart);

  auto& scenes = runtime.Scenes();
  scenes.RegisterScene(SceneNames::Loader, BuildLoader);
  scenes.RegisterScene(SceneNames::Main, BuildMain);
  scenes.RegisterScene(SceneNames::Game, BuildGame);
}

// Call this before the Main scene loads, since a load that has already happened is not seen. Each
// later load of Main subscribes a fresh copy of the callback to that scene's signal bus, so after
// two loads it has been subscribed twice, once per load.
void GameBoot::WhenGameStarted(Engine::Runtime& runtime, std::function<void()> then) {
  // Listens for the runtime's whole life.
  runtime.Adopt(std::make_shared<Engine::Subscription>(
      runtime.Scenes().OnSceneLoaded([then = std::move(then)](Engine::Scene& scene) {
        if (scene.name() != SceneNames::Main) return;
        // A scene without a container gets no subscription, and the callback is silently left out
        // for that load.
        if (auto* main = Engine::DiContexts::Current().ContainerOf(scene))
          main->Resolve<Engine::SignalBus>().Subscribe<Signals::GameStartedSignal>(then);
      })));
}

void GameBoot::Start(Engine::Runtime& runtime, const BootOptions& options) {
  auto& state = runtime.Service<BootState>();
  // Stored first because BuildLoader later reads shouldFetchRemote from here, not from Start's
  // argument.
  state.options = options;
  // Every data asset is read now: a broken one stops the start here, by file and member.
  state.assets = std::make_shared<Data::GameAssets>(CheckDataAssets());
  // The check above has already loaded this file once but dropped the result; this load keeps it
  // for BuildGame. It takes the assets as input, so it has to follow them.
  state.defaultUserData = Data::User::LoadDefaultUserData(Data::User::DefaultUserDataPath, state.assets.get());
  Platform::RemoteConfigSettings remote{options.remoteConfigUrl, options.remoteConfigTimeout};
  remote.activatedFile = options.remoteConfigActivatedFile;
  state.remoteConfig = std::make_unique<Platform::RemoteConfigService>(remote, runtime.Dispatcher());
  // The log file is set before the Instance call below, and an empty option leaves the service's
  // own setting alone.
  if (!options.cloudAnalyticsLog.empty())
    Platform::CloudAnalyticsService::SetInstanceLogFile(options.cloudAnalyticsLog);
  state.cloudAnalytics = &Platform::CloudAnalyticsService::Instance();

  // Has to come after state.assets is set, or the catalogue and opponent templates would be
  // skipped, and before LoadScene, which looks for a scene registered here.
  Register(runtime);
  GameController::SetSdk(MakeControllerSdk());
  Vennik::Vibration::SetVibrator(std::make_shared<DeviceVibrator>());

  // The delay service must outlive "Loader", whose unload would drop every pending delay: make it
  // now and keep it across scene loads.
  Engine::DontDestroyOnLoad(Vennik::RoutineManager::Instance()->gameObject());

  ::Orv::Components::AutoInitialize::OnLoadBeforeScene();
  // The backdrop behind the banner, kept across the scenes like the SDK's other objects.
  ::Orv::UI::BannerBackground::Build();
  // Comes last: BuildLoader copies its configuration out of BootState, so the assets, remote
  // config and analytics must all be in place by now.
  runtime.Scenes().LoadScene(SceneNames::Loader);
}

}  // namespace Core::Boot

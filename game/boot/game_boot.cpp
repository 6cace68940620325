/*
 * Brings the game up and builds its three scenes. Start fills the shared BootState with options,
 * assets and services, calls Register to define tags, layers, templates and scene builders, and
 * then loads the loader scene. The builders are plain functions that run later, when their scene
 * loads, and read what they need from BootState. The "Game" scene is put together by parts that
 * run in order over one GameSceneBuild: a part leaves objects and handles there for later parts,
 * and the collected refs finally move into the scene's installer.
 */
#include "game/boot/game_boot.h"

#include "game/boot/catalogue_templates.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"
#include "engine/rendering/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "framework/notices/notice_manager.h"
#include "framework/notices/notice_settings.h"
#include "framework/popups/popup_manager.h"
#include "framework/popups/screen_templates.h"
#include "framework/routines/routine_manager.h"
#include "game/ball/ball.h"
#include "game/boot/device_vibrator.h"
#include "game/boot/game_controller.h"
#include "game/boot/game_scene_parts.h"
#include "game/boot/installers.h"
#include "game/boot/names.h"
#include "game/boot/scene_loader.h"
#include "game/camera/camera_controller.h"
#include "game/crowd/supporter.h"
#include "game/cups/rack.h"
#include "game/players/enemy.h"
#include "game/players/sides.h"
#include "game/themes/static_batching_controller.h"
#include "game/themes/theme_templates.h"
#include "game/spawner/level_spawner.h"
#include "game/presentation/pooled_views.h"
#include "meta/screens/screen_catalogue.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"
#include "game/effects/effect_views.h"
#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/hud_views.h"
#include "meta/screen_views/league_views.h"
#include "meta/user/user_data_controller.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_shower.h"
#include "meta/views/pooled_views.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/remote_config/remote_config_service.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/orv.h"
#include "sdk_prompts/ads/orv_ads.h"

namespace Core::Boot {

BootState::BootState(Engine::Runtime&) {}
// Defaulted here, where the remote config service held by the state is a complete type, as
// deleting it through a unique_ptr requires.
BootState::~BootState() = default;

namespace {

// Wraps the SDK singletons in callbacks, so the loader depends on this small struct and not on the
// SDK itself. The instances are looked up when a callback runs, not while the struct is being
// filled.
LoaderSdk MakeLoaderSdk() {
  LoaderSdk sdk;
  sdk.AddConsentHandler = [](std::function<void()> handler) {
    // The value returned is the token that RemoveConsentHandler expects back.
    return ::Orv::Core::Orv::Instance()->UserConcentAccepted.Add(std::move(handler));
  };
  sdk.RemoveConsentHandler = [](int token) {
    // Without an instance there is no handler list left to remove from, so the call does nothing.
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

// The counterpart for the game controller, backed by the same ads singleton. Its ShowBanner takes
// no callback, unlike the loader's. Start installs it before the first scene loads.
ControllerSdk MakeControllerSdk() {
  ControllerSdk sdk;
  sdk.AddAdsRequestedHandler = [](std::function<void()> handler) {
    ::Orv::Core::OrvAds::Instance().AdsRequested.Add(std::move(handler));
  };
  sdk.ShowBanner = [] { ::Orv::Core::OrvAds::Instance().ShowBanner(); };
  return sdk;
}

// Runs when the loader scene is loaded and copies its inputs out of BootState, so Start must have
// filled the state by then.
void BuildLoader(Engine::Scene&) {
  auto& state = Engine::Runtime::Current().Service<BootState>();
  SceneLoader::Config config;
  config.shouldFetchRemote = state.options.shouldFetchRemote;
  config.gameSettings = state.assets->Settings;
  config.rewardSettings = state.assets->Rewards;
  config.aiSettings = state.assets->Ai;
  config.levelContainer = state.assets->Levels;
  config.formationContainer = state.assets->Formations;
  // A borrowed pointer, like the analytics one below: BootState keeps ownership of the remote
  // config service and has to outlive the loader that uses it.
  config.remoteConfig = state.remoteConfig.get();
  config.cloudAnalytics = state.cloudAnalytics;
  config.sdk = MakeLoaderSdk();
  Engine::GameObject::Create("SceneLoader")->AddComponent<SceneLoader>(std::move(config));
}

// This scene consists of a context and its installer alone. The "Game" scene's context names it as
// its parent, so the two are tied together by the scene name.
void BuildMain(Engine::Scene&) {
  auto* context = Engine::GameObject::Create("SceneContext")->AddComponent<Engine::SceneContext>();
  auto* installer = context->gameObject()->AddComponent<MainInstaller>();
  context->AddInstaller(installer);
}

// ---- parts of the "Game" scene ----------------------------------------------------------------

void BuildTable(GameSceneBuild& build) {
  // Looking layers up by name relies on Register having defined them, as layer 8 for the table and
  // 9 for the walls.
  auto& tags = build.runtime.Tags();
  auto* table = Engine::GameObject::Create("Table");
  table->SetTag(Tags::Table);
  table->SetLayer(tags.NameToLayer(Layers::Table));
  auto* walls = Engine::GameObject::Create("Walls");
  walls->SetLayer(tags.NameToLayer(Layers::Wall));
  // Kept for the static batching part, which collects the meshes below the walls, as well as for
  // the installer.
  build.refs.wallsTransform = Engine::Handle<Engine::Transform>(walls->transform());
  auto* launcher = Engine::GameObject::Create("BallLauncher");
  launcher->SetTag(Tags::LaunchPoint);
  // The same settings value goes to Cups::BuildTable below, so the launcher object and the table
  // built around it agree on where balls start.
  launcher->transform()->SetPosition(build.state.assets->Settings->LauncherPosition);
  build.refs.ballLauncherTransform = Engine::Handle<Engine::Transform>(launcher->transform());
  // Both containers are also the sign that this part has run: the level spawner refuses to build
  // without them.
  build.playerRackContainer = Engine::GameObject::Create("PlayerRackContainer");
  build.enemyRackContainer = Engine::GameObject::Create("EnemyRackContainer");
  Cups::BuildTable(Cups::LoadTable(), build.state.assets->Settings->LauncherPosition, table, walls,
                   build.playerRackContainer->transform(), build.enemyRackContainer->transform());
}

// The level spawner builds the racks under the table part's containers.
void BuildLevelSpawner(GameSceneBuild& build) {
  // Reached if the table part was left out or ordered later. The error is logged and the scene
  // goes on without a spawner.
  if (!build.playerRackContainer || !build.enemyRackContainer) {
    Engine::Debug::LogError("Game scene: the level spawner needs the rack containers of the table part");
    return;
  }
  Engine::GameObject::Create("LevelSpawner")
      ->AddComponent<Controller::Game::LevelSpawner>()
      ->SetContainers(build.playerRackContainer->transform(), build.enemyRackContainer->transform());
}

// Both sides of the table, the player's throwing from the table part's ball launcher.
void BuildSides(GameSceneBuild& build) {
  // The two launch points come from different places: the player's is the launcher object's
  // transform, the enemy's a position in the table data.
  auto sides = Players::BuildSides(build.refs.ballLauncherTransform.Get(), Cups::LoadTable().EnemyLauncherPosition);
  // The HUD part reads both sides again to find their health and to hang the name labels on them,
  // so it has to run after this one.
  build.playerSide = sides.player;
  build.enemySide = sides.enemy;
}

// The anchors of the formation screen's preview rack and the store's item preview, clear of the table.
void BuildPreviews(GameSceneBuild& build) {
  auto* formation = Engine::GameObject::Create("FormationShower");
  // The previews stand at z = -20 and z = -25, five units apart, which keeps them away from each
  // other as well as from the table.
  formation->transform()->SetPosition({0, 0, -20});
  build.refs.formationShower = formation->AddComponent<Controller::Game::FormationShower>();
  auto* store = Engine::GameObject::Create("StoreShower");
  store->transform()->SetPosition({0, 0, -25});
  store->AddComponent<Controller::Game::StoreShower>();
}

// Creates the camera without placing it. The camera poses part fetches it from refs and hands it
// to the controller, so it must come later in the order.
void BuildCamera(GameSceneBuild& build) {
  auto* cameraObject = Engine::GameObject::Create("Main Camera");
  cameraObject->SetTag("MainCamera");
  build.refs.gameCamera = cameraObject->AddComponent<Engine::Camera>();
}

// The board on the table: its mesh filters are the parts the house's board mesh replaces.
void BuildBoard(GameSceneBuild& build) {
  auto& themes = *build.state.assets->Themes;
  // Made before the board is instantiated, so that refs holds a valid, empty list even when the
  // template yields no object and the function returns early.
  build.refs.boardMeshes = std::make_shared<Data::BoardMeshes>();
  Engine::GameObject* board = themes.GetBoardTemplate().Instantiate(nullptr);
  if (!board) return;
  for (auto* filter : board->GetComponentsInChildren<Engine::MeshFilter>(true))
    build.refs.boardMeshes->Filters.emplace_back(filter);
}

// The camera's pose markers and the controller that moves the camera between them.
void BuildCameraPoses(GameSceneBuild& build) {
  // The handle gives null when the camera part has not run; the poses and their controller are
  // then left out with an error.
  Engine::Camera* camera = build.refs.gameCamera.Get();
  if (!camera) {
    Engine::Debug::LogError("Game scene: the camera poses need the camera part");
    return;
  }
  Controller::Game::BuildCameraController(camera, Controller::Game::LoadCameraPoses());
}

void BuildCrowd(GameSceneBuild&) {
  Engine::GameObject* crowd = Engine::GameObject::Create("Crowd");
  // One supporter is built for each place in the crowd data, all under a single parent object;
  // empty data simply leaves the parent without children.
  for (const auto& place : Logic::Crowd::LoadCrowd()) Logic::Crowd::BuildSupporter(place, crowd->transform());
}

// Each new environment is combined for static batching with the fixed room's meshes.
void BuildStaticBatching(GameSceneBuild& build) {
  auto* batching = Engine::GameObject::Create("StaticBatching")->AddComponent<Controller::Game::StaticBatchingController>();
  // The list is taken once, from the walls as they are now, so the table part must have filled
  // them already. If there are no walls, an empty list is passed on.
  std::vector<Engine::Handle<Engine::MeshFilter>> fixed;
  if (Engine::Transform* walls = build.refs.wallsTransform.Get())
    for (auto* filter : walls->gameObject()->GetComponentsInChildren<Engine::MeshFilter>(true)) fixed.emplace_back(filter);
  batching->SetBatchedObjects(std::move(fixed));
}

void BuildCanvas(GameSceneBuild& build) {
  auto* canvasObject = Engine::GameObject::Create("GameCanvas");
  canvasObject->SetLayer(build.runtime.Tags().NameToLayer("UI"));
  // The tutorial hand and HUD parts test this pointer and parent their objects to it, so both
  // depend on this part having run.
  build.canvas = canvasObject;
  build.refs.gameCanvas = canvasObject->AddComponent<Engine::UI::Canvas>();
  auto* common = Engine::GameObject::Create("CommonUi", canvasObject->transform());
  build.refs.commonUiContainer = Engine::Handle<Engine::Transform>(common->transform());
  auto* popupObject = Engine::GameObject::Create("GamePopupManager", canvasObject->transform());
  auto* popups = popupObject->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
  // The manager goes into refs for the installer, and the screen templates are registered with
  // this same instance just below. Screens must therefore be in the catalogue before the scene is
  // built, which Register sees to.
  build.refs.gamePopupManager = popups;
  // Every screen the game has, from the one catalogue the screens add themselves to.
  build.runtime.Service<Vennik::PopupSystem::Scripts::ScreenTemplates>().RegisterWith(build.runtime.Templates(),
                                                                                       *popups);
  // Notices show above the screens.
  auto* noticeObject = Engine::UI::CreateUIObject("GameNoticeManager", canvasObject->transform());
  auto* noticeRect = Engine::UI::RectTransform::Of(noticeObject);
  // Anchors at opposite corners with a size delta of zero make the rect exactly as large as its
  // parent: size is the anchored span plus the delta, here the full canvas plus 0.
  noticeRect->SetAnchors({0, 0}, {1, 1});
  noticeRect->SetSizeDelta({0, 0});
  // The object is off while the manager is added and its fields are filled, and goes on again
  // afterwards, so the manager does not start work half configured. Fields added later belong
  // between the two calls.
  noticeObject->SetActive(false);
  auto* notices = noticeObject->AddComponent<Vennik::Notices::NoticeManager>();
  const auto noticeSettings = Vennik::Notices::NoticeSettings::Load();
  notices->_noticeItemTemplate = noticeSettings.ItemFactory();
  notices->_alignment = noticeSettings.Alignment;
  notices->_anchoredPosition = noticeSettings.AnchoredPosition;
  // The manager is its own container, so notices are placed within the full-canvas rect set up
  // above.
  notices->_container = noticeObject->transform();
  noticeObject->SetActive(true);
  build.refs.gameNoticeManager = notices;
  auto* last = Engine::GameObject::Create("LastInHierarchyUi", canvasObject->transform());
  build.refs.lastInHierarchyUiContainer = Engine::Handle<Engine::Transform>(last->transform());
}

// The tutorial's hand, hidden until a step shows it.
void BuildTutorialHand(GameSceneBuild& build) {
  // Without the canvas there is nothing to parent the hand to; the handle in refs stays unset and
  // the following parts still run.
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the tutorial hand needs the canvas part");
    return;
  }
  auto* hand = Engine::UI::CreateUIObject("TutorialHand", build.canvas->transform());
  build.refs.tutorialHandAnimationView = hand->AddComponent<Tutorial::TutorialHandAnimationView>();
}

// The match HUD and the shot texts on the game canvas, and the scene's effect props; the scene's
// context injects them.
void BuildHud(GameSceneBuild& build) {
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the HUD needs the canvas part");
    return;
  }
  namespace V = Core::UI::View;
  Engine::Transform* canvas = build.canvas->transform();
  // Makes a named child carrying a Text component and returns the component, ready to be assigned
  // to the view that owns it.
  auto text = [](Engine::GameObject* parent, const char* name) {
    return Engine::UI::CreateUIObject(name, parent->transform())->AddComponent<Engine::UI::Text>();
  };
  auto* balls = Engine::UI::CreateUIObject("RemainingBallAmount", canvas);
  balls->AddComponent<V::RemainingBallAmountView>()->_ballAmountText = text(balls, "Count");

  auto* force = Engine::UI::CreateUIObject("ThrowForceAmount", canvas);
  auto* slider = force->AddComponent<V::ThrowForceAmountView>();
  // The slider sits on the same object as its view, while the fill image and the percentage text
  // are children. The view finds none of them itself; its references are assigned here.
  slider->_amountSlider = force->AddComponent<Engine::UI::Slider>();
  slider->_fillImage = Engine::UI::CreateUIObject("Fill", force->transform())->AddComponent<Engine::UI::Image>();
  slider->_percentageText = text(force, "Percentage");
  // This view and the swipe visualizer are passed to the installer through refs, while the other
  // HUD views made here are not.
  build.refs.throwForceAmountView = slider;

  auto* swipe = Engine::UI::CreateUIObject("SwipeVisualizer", canvas);
  auto* trail = swipe->AddComponent<V::SwipeVisualizerView>();
  trail->_lineRenderer = swipe->AddComponent<Engine::UI::UILineRenderer>();
  // Two equal points give a line of zero length, so there is nothing to see until real points are
  // set.
  trail->_lineRenderer->SetPoints({{0, 0}, {0, 0}});
  build.refs.swipeVisualizerView = trail;

  auto* player = Engine::UI::CreateUIObject("PlayerUi", canvas);
  auto* playerLabel = player->AddComponent<V::PlayerUiView>();
  playerLabel->SetNicknameText(text(player, "Nickname"));
  auto* enemy = Engine::UI::CreateUIObject("EnemyUi", canvas);
  auto* enemyLabel = enemy->AddComponent<V::EnemyUiView>();
  enemyLabel->SetParts(text(enemy, "Nickname"),
                       Engine::UI::CreateUIObject("Flag", enemy->transform())->AddComponent<Engine::UI::Image>());
  // Each side's health drives its bar; both labels float above their figures.
  auto healthBar = [&](Engine::GameObject* side, const char* name) {
    // A side that was not built and a side without a health component end up alike: an error
    // naming the bar, no bar object, and the rest of the HUD still gets built.
    auto* health = side ? side->GetComponent<DefaultHealth>() : nullptr;
    if (!health) {
      Engine::Debug::LogError(std::string("Game scene: ") + name + " needs the sides part");
      return;
    }
    auto* barObject = Engine::UI::CreateUIObject(name, canvas);
    auto* slider = Engine::UI::CreateUIObject("Slider", barObject->transform())->AddComponent<Engine::UI::Slider>();
    // The bar is tied to this side's health component directly, so the player's and the enemy's
    // bars share one view class and differ in what they watch.
    barObject->AddComponent<V::HealthBarView>()->SetDamageable(health, slider);
  };
  healthBar(build.playerSide, "PlayerHealthBar");
  healthBar(build.enemySide, "EnemyHealthBar");
  // The offset is added above the side's own position: for a figure standing at y = 0 the label
  // aims at y = 2.5.
  constexpr Engine::Vector3 labelOffset{0, 2.5f, 0};
  // Checked again because healthBar merely logs a missing side and returns; without the test the
  // transform call would go through a null pointer.
  if (build.playerSide) playerLabel->SetTarget(build.playerSide->transform(), labelOffset);
  if (build.enemySide) enemyLabel->SetTarget(build.enemySide->transform(), labelOffset);

  auto* perfect = Engine::UI::CreateUIObject("PerfectText", canvas);
  perfect->AddComponent<V::PerfectTextView>()->SetText(text(perfect, "Text"));
  auto* bounce = Engine::UI::CreateUIObject("BounceShotText", canvas);
  auto* bounceLabel = bounce->AddComponent<V::BounceShotTextView>();
  bounceLabel->_bounceShotText = text(bounce, "Text");
  // The wording is fixed and set once here, whereas the combo count further down is created
  // without a text.
  bounceLabel->_bounceShotText->SetText("Bounce Shot!");
  auto* bounceCount = Engine::UI::CreateUIObject("BounceShotAmount", canvas);
  bounceCount->AddComponent<V::BounceShotAmountText>()->SetText(text(bounceCount, "Text"));
  auto* combo = Engine::UI::CreateUIObject("ComboText", canvas);
  auto* comboLabel = combo->AddComponent<V::ComboTextView>();
  comboLabel->_comboDescText = text(combo, "Description");
  comboLabel->_comboDescText->SetText("Combo");
  comboLabel->_comboCountText = text(combo, "Count");

  // Confetti and the match-up stage are created outside the canvas, as scene objects of their own,
  // unlike the texts around them.
  Engine::GameObject::Create("Confetti")->AddComponent<Core::View::ConfettiEffectView>();
  auto* cola = Engine::UI::CreateUIObject("ColaText", canvas);
  cola->AddComponent<Core::View::ColaTextView>();
  text(cola, "Text")->SetText("Cola");
  Engine::GameObject::Create("MatchUpStage")->AddComponent<Core::View::MatchUpActivater>();

  // The league panel waits on the canvas between the screens it visits.
  auto* league = Engine::UI::CreateUIObject("LeagueProgress", canvas);
  auto* panel = league->AddComponent<V::LeagueProgressView>();
  // Both item views are built under this child, so they move and hide together with the panel.
  auto* pips = Engine::UI::CreateUIObject("Pips", league->transform());
  panel->_winItemView = V::BuildLeagueWinItem(pips->transform());
  panel->_matchItemView = V::BuildLeagueMatchItem(pips->transform());
}

void BuildGame(Engine::Scene&) {
  auto& rt = Engine::Runtime::Current();
  auto& state = rt.Service<BootState>();
  GameSceneBuild build{rt, state, {}};
  // Assets and default user data enter refs before the parts run; the parts then add their own
  // handles to the same struct.
  build.refs.assets = state.assets;
  build.refs.defaultUserData = state.defaultUserData;
  rt.Service<GameSceneParts>().BuildAll(build);

  // The context is created after all the parts, so the objects it is to inject are already in the
  // scene.
  auto* contextObject = Engine::GameObject::Create("SceneContext");
  auto* context = contextObject->AddComponent<Engine::SceneContext>();
  context->SetParentSceneName(SceneNames::Main);
  // Moving refs empties the build's copy, so no part may use the build after this point.
  auto* installer = contextObject->AddComponent<GameInstaller>(std::move(build.refs));
  context->AddInstaller(installer);
}

}  // namespace

// Reads BootState while registering, so the assets must be loaded first; Start calls it in that
// order. The scene builders and parts are merely recorded here and run when their scene loads.
void GameBoot::Register(Engine::Runtime& runtime) {
  auto& tags = runtime.Tags();
  for (const char* tag : {Tags::Ball, Tags::Cup, Tags::Table, Tags::Environment, Tags::LaunchPoint, Tags::DizzyEffect})
    tags.DefineTag(tag);
  // Layers 8 and 9 go with the ball's own layer, 10, which Ball::DefineLayer names. A new layer
  // needs a number that none of the three uses.
  tags.DefineLayer(8, Layers::Table);
  tags.DefineLayer(9, Layers::Wall);
  Ball::DefineLayer(runtime);

  auto& templates = runtime.Templates();
  Ball::RegisterTemplate(templates);
  // With no assets loaded, the catalogue templates are skipped and the rest is still registered.
  // The opponents' templates below need the enemy visuals as well.
  if (auto& state = runtime.Service<BootState>(); state.assets) RegisterCatalogueTemplates(templates, *state.assets);
  Core::View::RegisterPooledViewTemplates(templates);
  if (auto& state = runtime.Service<BootState>(); state.assets && state.assets->EnemyVisuals)
    Players::RegisterOpponentTemplates(templates, *state.assets->EnemyVisuals);
  Core::UI::View::RegisterPooledViewTemplates(templates);
  // Fills the screen catalogue once; the canvas part later passes the catalogue's screens to the
  // popup manager it creates.
  Core::UI::Screen::AddGameScreens(runtime.Service<Vennik::PopupSystem::Scripts::ScreenTemplates>());

  // The "Game" scene, part by part, in build order.
  auto& game = runtime.Service<GameSceneParts>();
  // The order carries dependencies. The level spawner, sides and static batching use what the
  // table part leaves, the camera poses need the camera, the tutorial hand needs the canvas, and
  // the HUD needs both canvas and sides. Moving a part ahead of one it relies on costs the scene
  // that part or pieces of it.
  game.Add("Table", BuildTable);
  game.Add("LevelSpawner", BuildLevelSpawner);
  game.Add("Sides", BuildSides);
  game.Add("Board", BuildBoard);
  game.Add("Camera", BuildCamera);
  game.Add("Canvas", BuildCanvas);
  game.Add("TutorialHand", BuildTutorialHand);
  game.Add("Previews", BuildPreviews);
  game.Add("CameraPoses", BuildCameraPoses);
  game.Add("Crowd", BuildCrowd);
  game.Add("StaticBatching", BuildStaticBatching);
  game.Add("MatchHud", BuildHud);

  auto& scenes = runtime.Scenes();
  scenes.RegisterScene(SceneNames::Loader, BuildLoader);
  scenes.RegisterScene(SceneNames::Main, BuildMain);
  scenes.RegisterScene(SceneNames::Game, BuildGame);
}

void GameBoot::Start(Engine::Runtime& runtime, const BootOptions& options) {
  auto& state = runtime.Service<BootState>();
  // The state is filled before Register and the scene load, since both read from it.
  state.options = options;
  state.assets = std::make_shared<Data::GameAssets>(Data::GameAssets::Load());
  // Takes the loaded assets as an argument, so it has to follow the line above.
  state.defaultUserData = Data::User::LoadDefaultUserData(Data::User::DefaultUserDataPath, state.assets.get());
  state.remoteConfig = std::make_unique<Platform::RemoteConfigService>(
      Platform::RemoteConfigSettings{options.remoteConfigUrl, options.remoteConfigTimeout}, runtime.Dispatcher());
  // The log file is chosen before this function asks for the instance; an empty option leaves the
  // service's own setting alone.
  if (!options.cloudAnalyticsLog.empty()) Platform::CloudAnalyticsService::SetInstanceLogFile(options.cloudAnalyticsLog);
  // Points at a singleton the state does not own, in contrast to the remote config service created
  // above.
  state.cloudAnalytics = &Platform::CloudAnalyticsService::Instance();

  Register(runtime);
  GameController::SetSdk(MakeControllerSdk());
  Vennik::Vibration::SetVibrator(std::make_shared<DeviceVibrator>());

  // The delay service must outlive "Loader", whose unload would drop every pending delay: make it
  // now and keep it across scene loads.
  Engine::DontDestroyOnLoad(Vennik::RoutineManager::Instance()->gameObject());

  ::Orv::Components::AutoInitialize::OnLoadBeforeScene();
  // Comes last because BuildLoader reads the state, and the SDK hooks and vibrator should be in
  // place before any scene object exists.
  runtime.Scenes().LoadScene(SceneNames::Loader);
}

}  // namespace Core::Boot

/*
 * Tells the dependency containers of the main and game scenes what they can build or hand out. The
 * game installer works in groups: signals, pools, settings and catalogues, then the tutorial and
 * services, then the objects that already stand in the scene. The scene references are the input
 * the groups share; a reference that is absent costs the bindings that need it and, in most cases,
 * leaves an error in the log while the rest goes on. Conditions repeat from group to group because
 * a service may be bound only when what it resolves is bound too.
 */
#include "boot/installers.h"

#include "boot/cheat_codes.h"
#include "boot/game_controller.h"
#include "engine/core/log.h"
#include "engine/rendering/camera.h"
#include "engine/ui/canvas.h"
#include "framework/notices/notice_manager.h"
#include "framework/popups/popup_manager.h"
#include "framework/scenes/container_scene_manager.h"
#include "game/ball/ball.h"
#include "game/data/binding_ids.h"
#include "game/effects/bounce_mark_controller.h"
#include "game/effects/coin_effect_controller.h"
#include "game/effects/perfect_effect_controller.h"
#include "game/effects/pooled_coin_items.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "game/flow/throw_turn_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/missed_balls/combo_controller.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "game/players/line_path_visualizer.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/signals/signals.h"
#include "game/themes/theme_controller.h"
#include "game/throwing/force_calculators.h"
#include "game/throwing/swipe_input.h"
#include "meta/ads_glue/ads_controller.h"
#include "meta/analytics_glue/analytic_controller.h"
#include "meta/hud/match_hud.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/house_index.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/rank_controller.h"
#include "meta/progression/stats_controller.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/ui_controller.h"
#include "meta/sdk_glue/sdk_ads.h"
#include "meta/sdk_glue/sdk_level_analytics.h"
#include "meta/store/formation_controller.h"
#include "meta/store/reward_controller.h"
#include "meta/store/store_controller.h"
#include "meta/tutorial/tutorial_controller.h"
#include "meta/user/user_data.h"
#include "meta/user/user_data_controller.h"
#include "meta/user/user_progress_store.h"
#include "meta/views/screen_pool_items.h"

namespace Core::Boot {

using namespace Signals::Common;
using namespace Signals::Level;
using namespace Signals::Logic;
using namespace Signals::Tournament;
using Data::BindingIds;

// The game-started signal is declared on this container because GameController fires it through
// the bus it is given here. The bus comes first, as both the controller and the signal declaration
// depend on it.
void MainInstaller::InstallBindings() {
  Engine::DiContainer& c = Container();
  c.InstallSignalBus();
  c.BindInterfacesAndSelfTo<GameController>().AsSingle().NonLazy();
  c.Bind<Vennik::SceneManager::ContainerSceneManager>().AsSingle().NonLazy();
  c.DeclareSignal<Signals::GameStartedSignal>();
}

namespace {
// The screens' view of the ads glue.
class ScreenAds : public UI::Screen::IScreenAds {
 public:
  // Keeps a plain reference, so the AdsController must outlive the adapter; the container holds
  // both as singles.
  explicit ScreenAds(Controller::Game::AdsController& ads) : _ads(ads) {}
  void ShowRewardedAd(const std::string& placement, std::function<void(bool)> callback) override {
    _ads.ShowRewardedAd(placement, std::move(callback));
  }
  bool ShouldShowInterstitialAd() override { return _ads.ShouldShowInterstitialAd(); }
  void ShowInterstitialAd() override { _ads.ShowInterstitialAd(); }

 private:
  Controller::Game::AdsController& _ads;
};

// Logs and returns without throwing, so the caller decides what to skip. One absent reference can
// be reported several times: null assets give four messages, for the pools group,
// TutorialController, UserDataController and NicknameJsonFile.
void Missing(const char* reference, const std::string& binding) {
  Engine::Debug::LogError(std::string("GameInstaller: the scene reference \"") + reference + "\" is missing; " +
                          binding + " not bound");
}
}  // namespace

// InstallPools, InstallSettings and InstallContainers dereference the assets without testing them,
// so they may run only inside this check. The later groups make their own checks and are called in
// either case.
void GameInstaller::InstallBindings() {
  InstallSignals();
  // Without the assets nothing below them can be bound: say so once per binding group.
  if (_refs.assets) {
    InstallPools();
    InstallSettings();
    InstallContainers();
  } else {
    Missing("assets", "the pools, settings and catalogues");
  }
  InstallTutorial();
  InstallServices();
  InstallSceneInstances();
}

// A signal type used on the game scene's bus has its declaration here. Add the line for a new
// signal together with its first use, since this group runs whatever references are missing.
void GameInstaller::InstallSignals() {
  Engine::DiContainer& c = Container();
  c.DeclareSignal<EnvironmentCreatedSignal>();
  c.DeclareSignal<CoinAmountChangedSignal>();
  c.DeclareSignal<FormationViewedSignal>();
  c.DeclareSignal<FormationSelectedSignal>();
  c.DeclareSignal<CupViewedSignal>();
  c.DeclareSignal<CupSelectedSignal>();
  c.DeclareSignal<SkinViewedSignal>();
  c.DeclareSignal<SkinSelectedSignal>();
  c.DeclareSignal<BonusLevelStartedSignal>();
  c.DeclareSignal<BonusLevelEndedSignal>();
  c.DeclareSignal<BonusLevelPassedSignal>();
  c.DeclareSignal<HouseLoadedSignal>();
  c.DeclareSignal<HouseEndedSignal>();
  c.DeclareSignal<HouseRestartedSignal>();
  c.DeclareSignal<LevelLoadedSignal>();
  c.DeclareSignal<LevelStartedSignal>();
  c.DeclareSignal<LevelQuitSignal>();
  c.DeclareSignal<LevelEndedSignal>();
  c.DeclareSignal<LevelSpawnedSignal>();
  c.DeclareSignal<TournamentLoadedSignal>();
  c.DeclareSignal<TournamentStartedSignal>();
  c.DeclareSignal<TournamentEndedSignal>();
  c.DeclareSignal<TournamentMatchLoadedSignal>();
  c.DeclareSignal<TournamentMatchStartedSignal>();
  c.DeclareSignal<TournamentMatchEndedSignal>();
  c.DeclareSignal<MatchUpSearchStartedSignal>();
  c.DeclareSignal<MatchUpFoundSignal>();
  c.DeclareSignal<MatchUpSearchEndedSignal>();
  c.DeclareSignal<BallCollidedWithGroundSignal>();
  c.DeclareSignal<BallEnteredToCupSignal>();
  c.DeclareSignal<BallMissedSignal>();
  c.DeclareSignal<BallThrewSignal>();
  c.DeclareSignal<BallDestroyedSignal>();
  c.DeclareSignal<BallsFinishedSignal>();
  c.DeclareSignal<BallPerfectCollectSignal>();
  c.DeclareSignal<BounceShotOccuredSignal>();
  c.DeclareSignal<ComboOccuredSignal>();
  c.DeclareSignal<ComboEndedSignal>();
  c.DeclareSignal<EnemyDefeatedSignal>();
  c.DeclareSignal<PlayerDefeatedSignal>();
  c.DeclareSignal<PlayerRevivedSignal>();
  c.DeclareSignal<PlayerGaveUpSignal>();
  c.DeclareSignal<UserRankIncreaseSignal>();
  c.DeclareSignal<NicknameChangedSignal>();
  c.DeclareSignal<StatsChangedSignal>();
  c.DeclareSignal<ThrowTurnChangedSignal>();
  c.DeclareSignal<ThrowTurnUsedSignal>();
}

namespace {
// Takes the initial size and the group name from the value type's nested Pool, so a new pooled
// type has to define Pool::Size and Pool::GroupName. The template path is an argument of its own
// because the caller may alter it.
template <class TValue>
void BindPool(Engine::DiContainer& c, const std::string& templatePath) {
  using Pool = typename TValue::Pool;
  c.BindMemoryPool<TValue, Pool>().WithInitialSize(Pool::Size).FromTemplate(templatePath).UnderGroup(Pool::GroupName);
}
}  // namespace

void GameInstaller::InstallPools() {
  Engine::DiContainer& c = Container();
  using namespace Core::View;
  using namespace Core::UI::View;
  // The cola choice reads the settings as remote configuration left them.
  bool cola = _refs.assets->Settings->IsColaThemeEnabled;
  BindPool<Ball>(c, Ball::TemplatePath);
  BindPool<LineView>(c, LineView::TemplatePath);
  BindPool<MeshPathPointView>(c, MeshPathPointView::TemplatePath);
  // With the cola theme on, the suffix is added to the type's own path, so a path P becomes P_Cola
  // and a template must be registered under that name. The ring wave below follows the same flag,
  // which keeps both effects in one theme. The flag is read once, at installation; a later change
  // does not swap the pools.
  BindPool<SplashParticleView>(c, std::string(SplashParticleView::TemplatePath) + (cola ? "_Cola" : ""));
  BindPool<RingWaveParticleView>(c, std::string(RingWaveParticleView::TemplatePath) + (cola ? "_Cola" : ""));
  BindPool<BounceMarkParticleView>(c, BounceMarkParticleView::TemplatePath);
  BindPool<FireParticleView>(c, FireParticleView::TemplatePath);
  BindPool<CirclePointView>(c, CirclePointView::TemplatePath);
  BindPool<FormationButtonView>(c, FormationButtonView::TemplatePath);
  BindPool<LeaderboardItemView>(c, LeaderboardItemView::TemplatePath);
  BindPool<CoinItemView>(c, CoinItemView::TemplatePath);
  BindPool<StoreButtonView>(c, StoreButtonView::TemplatePath);
  BindPool<FlagButtonItemView>(c, FlagButtonItemView::TemplatePath);
}

// Resolved by type, without an id, so there can be one object of each kind. The user data factory
// in InstallServices takes GameSettings from here.
void GameInstaller::InstallSettings() {
  Engine::DiContainer& c = Container();
  auto& a = *_refs.assets;
  c.Bind<Data::GameSettings>().FromInstance(a.Settings).AsSingle().NonLazy();
  c.Bind<Data::ForceCalculationSettings>().FromInstance(a.Force).AsSingle().NonLazy();
  c.Bind<Data::RewardSettings>().FromInstance(a.Rewards).AsSingle().NonLazy();
  c.Bind<Data::AiSettings>().FromInstance(a.Ai).AsSingle().NonLazy();
}

// The user data factory resolves the flag, store, formation and level catalogues by these types.
// Removing one of those four bindings breaks the player record, not just the screens that show the
// catalogue.
void GameInstaller::InstallContainers() {
  Engine::DiContainer& c = Container();
  auto& a = *_refs.assets;
  c.Bind<Data::LevelContainer>().FromInstance(a.Levels).AsSingle().NonLazy();
  c.Bind<Data::RankContainer>().FromInstance(a.Ranks).AsSingle().NonLazy();
  c.Bind<Data::MaterialContainer>().FromInstance(a.Materials).AsSingle().NonLazy();
  c.Bind<Data::FlagContainer>().FromInstance(a.Flags).AsSingle().NonLazy();
  c.Bind<Data::ThemeContainer>().FromInstance(a.Themes).AsSingle().NonLazy();
  c.Bind<Data::FormationContainer>().FromInstance(a.Formations).AsSingle().NonLazy();
  c.Bind<Data::StoreContainer>().FromInstance(a.Store).AsSingle().NonLazy();
  c.Bind<Data::EnemyVisualContainer>().FromInstance(a.EnemyVisuals).AsSingle().NonLazy();
}

void GameInstaller::InstallTutorial() {
  Engine::DiContainer& c = Container();
  // Both objects are required. When both are null the message names only the assets, since they
  // are tested first; the user data shows up in the log once the assets are there.
  if (!_refs.assets || !_refs.defaultUserData) {
    Missing(_refs.assets ? "defaultUserData" : "assets", "TutorialController");
    return;
  }
  c.Bind<Tutorial::TutorialController>().AsSingle().NonLazy();
  // The hand is checked apart from the controller: without it the error is logged and
  // TutorialController stays bound.
  if (auto* hand = _refs.tutorialHandAnimationView.Get())
    c.Bind<Tutorial::TutorialHandAnimationView>().FromInstance(*hand).AsSingle().NonLazy();
  else
    Missing("tutorialHandAnimationView", "TutorialHandAnimationView");
}

// Binds the game's services in a fixed order and leaves out those whose scene references are
// absent. Keep the order when adding one; the popup-dependent services are tested in several
// places, not gathered in one block, for that reason.
void GameInstaller::InstallServices() {
  Engine::DiContainer& c = Container();
  // Returning here leaves every service of this method unbound. It also lets the code further down
  // use the assets without another test, as the InputType choice does. The message names
  // UserDataController, whose factory needs both objects.
  if (!_refs.assets || !_refs.defaultUserData) {
    Missing(_refs.assets ? "defaultUserData" : "assets", "UserDataController");
    return;
  }
  using namespace Controller::Game;
  // Services in their fixed order; those not written yet take their places when they are.
  c.BindInterfacesAndSelfTo<CheatCodes>().AsSingle().NonLazy();
  c.Bind<LevelController>().AsSingle().NonLazy();
  c.Bind<BonusLevelController>().AsSingle().NonLazy();
  c.Bind<StatsController>().AsSingle().NonLazy();
  c.Bind<TournamentController>().AsSingle().NonLazy();
  // AdsController is also what ScreenAds resolves at the end of this method, so the condition
  // there has to match this one.
  if (_refs.gamePopupManager) {
    c.Bind<AnalyticController>().AsSingle().NonLazy();
    c.Bind<AdsController>().AsSingle().NonLazy();
  } else {
    Missing("gamePopupManager", "AnalyticController and AdsController");
  }
  c.Bind<ComboController>().AsSingle().NonLazy();
  c.Bind<CurrencyController>().AsSingle().NonLazy();
  // The formation, router, gift and store services work on the game's popup manager.
  bool popups = static_cast<bool>(_refs.gamePopupManager);
  // The one message covers all four services that the flag controls. UiController,
  // RewardController and StoreController are skipped further down without a word, so a further
  // popup service should be added to this text.
  if (popups)
    c.BindInterfacesAndSelfTo<FormationController>().AsSingle().NonLazy();
  else
    Missing("gamePopupManager", "FormationController, UiController, RewardController and StoreController");
  c.BindInterfacesAndSelfTo<MatchUpController>().AsSingle().NonLazy();
  // The factory resolves the default user data by id, and InstallSceneInstances binds that later
  // than this line. It therefore must not run until InstallBindings has finished.
  c.Bind<Data::User::UserDataController>()
      .FromMethod<Data::User::UserDataController>([](Engine::DiContainer& container) {
        auto user = std::make_shared<Data::User::UserDataController>(
            container.ResolveId<Data::User::UserData>(BindingIds::DefaultUserData),
            container.Resolve<Data::FlagContainer>());
        // Checks the record against the store and formation catalogues before it is handed out.
        user->ReportUnknownReferences(container.Resolve<Data::StoreContainer>(),
                                      container.Resolve<Data::FormationContainer>());
        // The stored level index is brought in line with the level catalogue and the league
        // setting before the record is returned, so whoever resolves the controller gets it after
        // this step.
        Controller::Game::NormalizeStoredLevelIndex(*user, container.Resolve<Data::LevelContainer>(),
                                                    container.Resolve<Data::GameSettings>().LeagueModeEnabled);
        return user;
      })
      .AsSingle()
      .NonLazy();
  // The game's view of the player record.
  c.Bind<Services::IUserProgressStore>()
      .FromMethod<Services::IUserProgressStore>([](Engine::DiContainer& container) {
        // Resolves the single UserDataController, so asking for the store also brings the user
        // data factory into play. The store has no data source of its own in this binding.
        return std::make_shared<Data::User::UserProgressStore>(container.Resolve<Data::User::UserDataController>());
      })
      .AsSingle()
      .NonLazy();
  if (popups) c.Bind<Controller::UI::UiController>().AsSingle().NonLazy();
  c.Bind<RankController>().AsSingle().NonLazy();
  c.Bind<ThrowTurnController>().AsSingle().NonLazy();
  // Both references are needed, and the message names the first one missing, with the walls tested
  // first. With walls present and no meshes it says boardMeshes; with neither it says
  // wallsTransform.
  if (_refs.wallsTransform && _refs.boardMeshes)
    c.BindInterfacesAndSelfTo<ThemeController>().AsSingle().NonLazy();
  else
    Missing(_refs.wallsTransform ? "boardMeshes" : "wallsTransform", "ThemeController");
  c.Bind<NicknameGenerator>().AsSingle().NonLazy();
  // Nothing is logged here, as the message at FormationController already names these two.
  if (popups) {
    c.Bind<RewardController>().AsSingle().NonLazy();
    c.Bind<StoreController>().AsSingle().NonLazy();
  }
  c.Bind<LeaderboardController>().AsSingle().NonLazy();
  // The coin burst flies the screens' coin icons.
  c.Bind<Services::ICoinItemPool>().To<PooledCoinItems<UI::View::CoinItemView>>().AsSingle().NonLazy();
  // Of the two coin bindings only the effect depends on the container in the hierarchy; the coin
  // pool above is bound regardless.
  if (_refs.lastInHierarchyUiContainer)
    c.Bind<CoinEffectController>().AsSingle().NonLazy();
  else
    Missing("lastInHierarchyUiContainer", "CoinEffectController");
  // The camera is tested here for the effect and again in InstallSceneInstances for its own
  // binding, so a missing camera gives two messages.
  if (_refs.gameCamera)
    c.Bind<PerfectEffectController>().AsSingle().NonLazy();
  else
    Missing("gameCamera", "PerfectEffectController");
  c.Bind<BounceMarkController>().AsSingle().NonLazy();
  c.BindInterfacesAndSelfTo<Presentation::LinePathVisualizer>().AsSingle().NonLazy();

  // Behind interfaces.
  c.Bind<IDragInput, Engine::ITickable>().To<Throwing::SwipeInput>().AsSingle().NonLazy();
  c.Bind<IEnemyAiStrategy>().To<Ai::DefaultEnemyAiStrategy>().AsSingle().NonLazy();
  // Input types 1 and 2 share the snap calculator; any other value, 0 or 3 for instance, gets the
  // reverse one. The choice is made while installing, so changing InputType afterwards does not
  // replace the calculator.
  if (_refs.assets->Settings->InputType == 1 || _refs.assets->Settings->InputType == 2)
    c.Bind<IForceCalculatorStrategy>().To<Throwing::SnapForceCalculator>().AsSingle().NonLazy();
  else
    c.Bind<IForceCalculatorStrategy>().To<Throwing::ReverseSnapForceCalculator>().AsSingle().NonLazy();
  // The SDK's ads and analytics as the glue sees them.
  c.Bind<Services::IAdsSdk>().To<Services::SdkAds>().AsSingle();
  c.Bind<Services::ILevelAnalytics>().To<Services::SdkLevelAnalytics>().AsSingle();
  // The factory resolves AdsController, which is bound only when the popup manager exists. Without
  // the same test here the binding would be there but could not be fulfilled.
  if (_refs.gamePopupManager)
    c.Bind<UI::Screen::IScreenAds>()
        .FromMethod<UI::Screen::IScreenAds>([](Engine::DiContainer& container) {
          // A new adapter around the container's single AdsController, so the screens and the
          // services share the same ads state.
          return std::make_shared<ScreenAds>(container.Resolve<Controller::Game::AdsController>());
        })
        .AsSingle();
}

// Hands out objects that the scene already holds. Each reference is tested by itself, so one gap
// costs one binding, and this group runs even when the assets or the default user data are null.
void GameInstaller::InstallSceneInstances() {
  Engine::DiContainer& c = Container();
  using Vennik::PopupSystem::Scripts::PopupManager;
  if (auto* shower = _refs.formationShower.Get())
    c.Bind<Controller::Game::FormationShower>().FromInstance(*shower).AsSingle().NonLazy();
  else
    Missing("formationShower", "FormationShower");
  // The HUD's slider and trail, for the tutorial and whoever else needs them.
  if (auto* slider = _refs.throwForceAmountView.Get())
    c.Bind<UI::View::ThrowForceAmountView>().FromInstance(*slider).AsSingle().NonLazy();
  if (auto* trail = _refs.swipeVisualizerView.Get())
    c.Bind<UI::View::SwipeVisualizerView>().FromInstance(*trail).AsSingle().NonLazy();
  if (_refs.boardMeshes)
    c.Bind<Data::BoardMeshes>().FromInstance(_refs.boardMeshes).AsSingle().NonLazy();
  else
    Missing("boardMeshes", "BoardMeshes");
  // Bound under an id, so whoever needs the camera has to ask for it with ResolveId and the same
  // id. The canvas and the two managers below follow the same rule.
  if (auto* camera = _refs.gameCamera.Get())
    c.Bind<Engine::Camera>().FromInstance(*camera).WithId(BindingIds::GameCamera).AsSingle().NonLazy();
  else
    Missing("gameCamera", "GameCamera");
  if (auto* canvas = _refs.gameCanvas.Get())
    c.Bind<Engine::UI::Canvas>().FromInstance(*canvas).WithId(BindingIds::GameCanvas).AsSingle().NonLazy();
  else
    Missing("gameCanvas", "GameCanvas");
  if (auto* popups = _refs.gamePopupManager.Get())
    c.Bind<PopupManager>().FromInstance(*popups).WithId(BindingIds::GamePopupManager).AsSingle().NonLazy();
  else
    Missing("gamePopupManager", "GamePopupManager");
  if (auto* notices = _refs.gameNoticeManager.Get())
    c.Bind<Vennik::Notices::NoticeManager>()
        .FromInstance(*notices)
        .WithId(BindingIds::GameNoticeManager)
        .AsSingle()
        .NonLazy();
  else
    Missing("gameNoticeManager", "GameNoticeManager");
  // The text is copied into a string of its own. A bare std::string says nothing about its
  // content, so the id is what tells this binding from another string.
  if (_refs.assets)
    c.Bind<std::string>()
        .FromInstance(std::make_shared<std::string>(_refs.assets->NicknameJson))
        .WithId(BindingIds::NicknameJsonFile)
        .AsSingle()
        .NonLazy();
  else
    Missing("assets", "NicknameJsonFile");
  // The user data factory in InstallServices asks for exactly this id. Both places test the same
  // reference, so the factory is not bound without its source.
  if (_refs.defaultUserData)
    c.Bind<Data::User::UserData>()
        .FromInstance(_refs.defaultUserData)
        .WithId(BindingIds::DefaultUserData)
        .AsSingle()
        .NonLazy();
  else
    Missing("defaultUserData", "DefaultUserData");
  // Bound with ids but without the single scope.
  struct TransformReference {
    const char* name;
    // Refers to a member of _refs without copying it. The rows live for the loop only, so do not
    // keep them beyond it.
    const Engine::Handle<Engine::Transform>& handle;
    BindingIds id;
    const char* idName;
  };
  // The four share the type Transform, so the id alone tells them apart; each row needs a
  // different one. The launcher's id, for example, is how the path visualizers find the point a
  // throw starts from.
  for (const TransformReference& r :
       {TransformReference{"ballLauncherTransform", _refs.ballLauncherTransform, BindingIds::BallLauncherTransform,
                           "BallLauncherTransform"},
        TransformReference{"commonUiContainer", _refs.commonUiContainer, BindingIds::CommonUi, "CommonUi"},
        TransformReference{"wallsTransform", _refs.wallsTransform, BindingIds::WallsTransform, "WallsTransform"},
        TransformReference{"lastInHierarchyUiContainer", _refs.lastInHierarchyUiContainer,
                           BindingIds::LastInHierarchyUi, "LastInHierarchyUi"}}) {
    // A missing wallsTransform is reported here and once more by InstallServices for
    // ThemeController.
    if (auto* t = r.handle.Get())
      c.Bind<Engine::Transform>().FromInstance(*t).WithId(r.id);
    else
      Missing(r.name, r.idName);
  }
}

}  // namespace Core::Boot

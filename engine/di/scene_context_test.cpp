/*
 * Checks scene containers from load to shutdown, mostly through a journal of what the installers,
 * services and components do, in order. The fixture registers a Main scene, which has the signal
 * bus and a ticking service, and a Game scene that names Main as its parent and listens to signals
 * of both. Tests load them on a fake clock, drive frames by hand and compare the journal, clearing
 * it first when only the next steps matter. Main has to be loaded before Game, or Game has no
 * signal bus to use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"

using namespace Engine;

namespace {

// Points at the running fixture's journal; a global because services and components have no access
// to the fixture. Null outside a test, when Note does nothing.
std::vector<std::string>* g_journal = nullptr;
void Note(const std::string& line) {
  if (g_journal) g_journal->push_back(line);
}

struct GameStartedSignal {};
struct LevelEndedSignal {
  bool won;
};

// "Main": the bus, one signal and a service.
class MainService : public ITickable {
 public:
  void Tick() override { Note("MainService.Tick"); }
};

class MainInstaller : public MonoInstaller {
 public:
  void InstallBindings() override {
    Note("MainInstaller");
    // DeclareSignal needs a bus in this container or a parent; Game installs none and relies on
    // this one.
    Container().InstallSignalBus();
    Container().BindInterfacesAndSelfTo<MainService>().AsSingle().NonLazy();
    Container().DeclareSignal<GameStartedSignal>();
  }
};

// "Game": a service that listens to a signal of "Main" and one of its own.
class GameService : public IInitializable, public ITickable, public IDisposable {
 public:
  using Inject = Deps<SignalBus>;
  explicit GameService(SignalBus& bus) : _bus(bus) {
    Note("GameService()");
    // Both signals have to be declared by now. They are: Main's container is built already, and
    // Game's installer has run before the build creates this service.
    bus.Subscribe<GameStartedSignal>([] { Note("GameService heard GameStarted"); });
    bus.Subscribe<LevelEndedSignal>([](const LevelEndedSignal& s) { Note(s.won ? "won" : "lost"); });
  }
  ~GameService() override { Note("~GameService"); }
  void Initialize() override { Note("GameService.Initialize"); }
  void Tick() override { Note("GameService.Tick"); }
  void Dispose() override { Note("GameService.Dispose"); }

 private:
  SignalBus& _bus;
};

// Bound only as IDisposable and resolved by no test, so its Dispose line shows that the container
// creates and disposes it by itself.
class Scorer : public IDisposable {
 public:
  void Dispose() override { Note("Scorer.Dispose"); }
};

// A scene component of "Game" that gets its dependencies through Construct.
class Hud : public Component, public Injectable<Hud> {
 public:
  // Runs after Awake and before Start, and also for an inactive object. The count lets a test
  // prove that it ran once.
  void Construct(SignalBus& bus, GameService& service) {
    Note("Hud.Construct " + name());
    _bus = &bus;
    this->service = &service;
    ++constructs;
  }
  void Awake() override { Note("Hud.Awake " + name()); }
  // Subscribes here and not in Awake, where _bus is still null. An inactive Hud gets no Start and
  // so hears nothing.
  void Start() override {
    Note("Hud.Start " + name());
    _bus->Subscribe<LevelEndedSignal>(this, &Hud::OnLevelEnded);
  }
  // _bus is null when injection never happened, as when Game is loaded without Main and there is
  // no bus.
  void OnDestroy() override {
    // The bus is still there while the scene's objects go.
    if (_bus) _bus->UnsubscribeAll(this);
    Note("Hud.OnDestroy " + name());
  }
  void OnLevelEnded() { Note("Hud heard LevelEnded"); }
  GameService* service = nullptr;
  int constructs = 0;

 private:
  SignalBus* _bus = nullptr;
};

class SceneContextTest : public ::testing::Test {
 protected:
  std::vector<std::string> journal;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>(RuntimeOptions{clock});
  Subscription sceneLoaded;
  std::string gameParent = "Main";

  void SetUp() override {
    g_journal = &journal;
    rt->Scenes().RegisterScene("Main", [](Scene&) {
      GameObject* go = GameObject::Create("SceneContext");
      auto* context = go->AddComponent<SceneContext>();
      context->AddInstaller(go->AddComponent<MainInstaller>());
    });
    rt->Scenes().RegisterScene("Game", [this](Scene&) {
      GameObject* go = GameObject::Create("SceneContext");
      auto* context = go->AddComponent<SceneContext>();
      context->SetParentSceneName(gameParent);
      context->AddInstaller([](DiContainer& c) {
        Note("GameInstaller");
        c.DeclareSignal<LevelEndedSignal>();
        c.BindInterfacesAndSelfTo<GameService>().AsSingle().NonLazy();
        c.Bind<IDisposable>().To<Scorer>().AsSingle();
      });
      GameObject::Create("Hud")->AddComponent<Hud>();
      // Stays inactive: it gets Construct but neither Awake, Start nor OnDestroy, so the journals
      // show what the container does on its own.
      GameObject* hidden = GameObject::Create("HiddenHud");
      hidden->SetActive(false);
      hidden->AddComponent<Hud>();
    });
    sceneLoaded = rt->Scenes().OnSceneLoaded([](Scene& s) { Note("sceneLoaded " + s.name()); });
  }
  void TearDown() override {
    // The runtime goes first, as its shutdown still writes dispose lines to the journal.
    rt.reset();
    g_journal = nullptr;
  }
  void Frame(double dt = 0.001) {
    clock->Advance(dt);
    rt->Frame();
  }
  // Main loads at once, so its container is there when Game's setup looks for its parent. Game is
  // only requested and finishes in the completions step of the frame.
  void LoadMainThenGame() {
    rt->Scenes().LoadScene("Main");
    rt->Scenes().LoadSceneAsync("Game");
    Frame();
  }
  DiContainer* ContainerOf(const std::string& scene) { return DiContexts::Of(*rt).ContainerOf(scene); }
};

TEST_F(SceneContextTest, GameContainerHasMainsAsParentAndHearsItsSignals) {
  LoadMainThenGame();
  DiContainer* main = ContainerOf("Main");
  DiContainer* game = ContainerOf("Game");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->parent(), main);
  EXPECT_EQ(main->parent(), &DiContexts::Of(*rt).ProjectContainer());
  EXPECT_EQ(&game->Resolve<MainService>(), &main->Resolve<MainService>());

  journal.clear();
  main->Resolve<SignalBus>().TryFire<GameStartedSignal>();
  game->Resolve<SignalBus>().TryFire(LevelEndedSignal{true});
  EXPECT_FALSE(main->Resolve<SignalBus>().TryFire(LevelEndedSignal{false})) << "Game's signals are not Main's";
  EXPECT_EQ(journal, (std::vector<std::string>{"GameService heard GameStarted", "won"}));
}

TEST_F(SceneContextTest, OrderWhenASceneLoads) {
  rt->Scenes().LoadScene("Main");
  Frame();
  journal.clear();
  // Only requested here; the load runs in the next Frame, after the update, so GameService has no
  // Tick in this journal.
  rt->Scenes().LoadSceneAsync("Game");
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "MainService.Tick",         // the frame's update comes before completions
                         "Hud.Awake Hud",            // objects created
                         "GameInstaller",            // installers
                         "GameService()",            // non-lazy bindings
                         "Hud.Construct Hud",        // scene components, in scene order,
                         "Hud.Construct HiddenHud",  // inactive ones too
                         "sceneLoaded Game",         // the loaded notification
                         "GameService.Initialize",   // initialisables
                     }));
  journal.clear();
  Frame();
  // GameService now ticks, after Main's. HiddenHud has no line, as it is inactive.
  EXPECT_EQ(journal, (std::vector<std::string>{"Hud.Start Hud", "MainService.Tick", "GameService.Tick"}));
  journal.clear();
  ContainerOf("Game")->Resolve<SignalBus>().Fire(LevelEndedSignal{false});
  EXPECT_EQ(journal, (std::vector<std::string>{"lost", "Hud heard LevelEnded"}))
      << "services subscribed at build, components at Start";
}

TEST_F(SceneContextTest, SceneComponentsAreInjectedOnceEvenWhenAlsoBound) {
  rt->Scenes().RegisterScene("Bound", [](Scene&) {
    GameObject* go = GameObject::Create("SceneContext");
    auto* context = go->AddComponent<SceneContext>();
    context->SetParentSceneName("Main");
    Hud* hud = GameObject::Create("BoundHud")->AddComponent<Hud>();
    Hud* asComponent = GameObject::Create("ComponentHud")->AddComponent<Hud>();
    context->AddInstaller([hud, asComponent](DiContainer& c) {
      c.DeclareSignal<LevelEndedSignal>();
      c.BindInterfacesAndSelfTo<GameService>().AsSingle();
      // Both Huds are found twice, by the walk over the scene's components and through a binding,
      // so each could be injected a second time.
      c.Bind<Hud>().FromInstance(hud);
      c.Bind<Component>().WithId("hud").FromInstance(static_cast<Component*>(asComponent));
    });
  });
  rt->Scenes().LoadScene("Main");
  rt->Scenes().LoadScene("Bound");
  DiContainer* bound = ContainerOf("Bound");
  ASSERT_NE(bound, nullptr);
  Hud& hud = bound->Resolve<Hud>();
  EXPECT_EQ(hud.constructs, 1);
  EXPECT_EQ(hud.service, &bound->Resolve<GameService>());
  auto* asComponent = dynamic_cast<Hud*>(&bound->ResolveId<Component>("hud"));
  ASSERT_NE(asComponent, nullptr);
  EXPECT_EQ(asComponent->constructs, 1) << "bound under a base type, injected as itself, once";
}

TEST_F(SceneContextTest, UnloadingDisposesInReverseOrderThenReleasesTheContainerAfterTheObjects) {
  LoadMainThenGame();
  Frame();
  // Weak, so that the test does not keep the container alive itself; expiry after the frame proves
  // that the last owner let go.
  std::weak_ptr<DiContainer> game = ContainerOf("Game")->shared_from_this();
  journal.clear();
  rt->Scenes().UnloadSceneAsync("Game");
  Frame();
  // Both services still tick, since the unload completes after the update. Scorer, bound after
  // GameService, is disposed before it, and ~GameService comes last because the container outlives
  // the Hud.
  EXPECT_EQ(journal, (std::vector<std::string>{"MainService.Tick", "GameService.Tick", "Scorer.Dispose",
                                               "GameService.Dispose", "Hud.OnDestroy Hud", "~GameService"}));
  EXPECT_TRUE(game.expired());
  EXPECT_EQ(ContainerOf("Game"), nullptr);
  journal.clear();
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"MainService.Tick"})) << "Game's services no longer tick";
}

TEST_F(SceneContextTest, ShutdownDisposesTheScenesServices) {
  LoadMainThenGame();
  journal.clear();
  rt.reset();
  std::vector<std::string> expected{"Scorer.Dispose", "GameService.Dispose", "~GameService"};
  std::vector<std::string> seen;
  for (auto& line : journal)
    if (line.find("Hud") == std::string::npos) seen.push_back(line);
  EXPECT_EQ(seen, expected);
}

TEST_F(SceneContextTest, AParentSceneThatIsNotLoadedFallsBackToTheProjectContainer) {
  LogCapture log;
  rt->Scenes().LoadScene("Game");
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "The scene context of 'Game' names the parent scene 'Main', which is not loaded"));
  // The failed DeclareSignal ends the installer with a DiError, but setup goes on and the
  // container is still registered.
  DiContainer* game = ContainerOf("Game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->parent(), &DiContexts::Of(*rt).ProjectContainer());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot declare signal 'LevelEndedSignal' in container 'Game'"));
}

TEST_F(SceneContextTest, ProjectInstallersServeEveryScene) {
  auto settings = std::make_shared<int>(60);
  DiContexts::Of(*rt).AddProjectInstaller([settings](DiContainer& c) { c.Bind<int>().FromInstance(settings); });
  LoadMainThenGame();
  EXPECT_EQ(ContainerOf("Game")->Resolve<int>(), 60);
  LogCapture log;
  // Loading Main built the project container as its parent, so this installer comes too late and
  // is refused.
  DiContexts::Of(*rt).AddProjectInstaller([](DiContainer&) {});
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "after the project container was built"));
}

TEST_F(SceneContextTest, InstallersRunInOrderAndAFailingOneIsLogged) {
  rt->Scenes().RegisterScene("Faulty", [](Scene&) {
    GameObject* go = GameObject::Create("SceneContext");
    auto* context = go->AddComponent<SceneContext>();
    auto* mono = go->AddComponent<MainInstaller>();
    // Still null: the container is made in setup, after this function has created the objects.
    EXPECT_EQ(mono->BoundContainer(), nullptr);
    context->AddInstaller([](DiContainer&) {
      Note("first");
      // Not a DiError, so it passes the inner catch in OnSetup and is logged by the guard; the two
      // later installers still run.
      throw std::runtime_error("broken installer");
    });
    context->AddInstaller(mono);
    context->AddInstaller([](DiContainer&) { Note("last"); });
  });
  LogCapture log;
  rt->Scenes().LoadScene("Faulty");
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "MainInstaller", "last", "sceneLoaded Faulty"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in an installer of scene 'Faulty': broken installer"));
  auto* mono = FindFirstObjectOfType<MainInstaller>();
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->BoundContainer(), ContainerOf("Faulty"));
}

TEST_F(SceneContextTest, TheContainersSceneLoaderGivesExtraBindingsAndAParent) {
  rt->Scenes().RegisterScene("Popup", [](Scene&) { GameObject::Create("SceneContext")->AddComponent<SceneContext>(); });
  rt->Scenes().LoadScene("Main");
  DiContainer* main = ContainerOf("Main");
  auto extra = std::make_shared<int>(5);
  auto op = main->Resolve<DiSceneLoader>().LoadSceneAsync(
      "Popup", LoadSceneMode::Additive, [extra](DiContainer& c) { c.Bind<int>().FromInstance(extra); },
      LoadSceneRelationship::Child);
  ASSERT_NE(op, nullptr);
  Frame();
  ASSERT_TRUE(op->isDone());
  DiContainer* popup = ContainerOf("Popup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->parent(), main);
  EXPECT_EQ(popup->Resolve<int>(), 5);

  // Without a relationship the scene's own settings hold (no parent named: the project).
  main->Resolve<DiSceneLoader>().LoadSceneAsync("Popup");
  Frame();
  auto loaded = rt->Scenes().LoadedScenes();
  // The loaded scenes are Main, Popup and Popup, so index 2 is the second one. Asking by name
  // would give the first Popup's container.
  DiContainer* second = DiContexts::Of(*rt).ContainerOf(*loaded[2]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->parent(), &DiContexts::Of(*rt).ProjectContainer());
  // The binding of 5 belonged to the first load's request, which its setup used up.
  EXPECT_EQ(second->TryResolve<int>(), nullptr);

  LogCapture log;
  EXPECT_EQ(main->Resolve<DiSceneLoader>().LoadSceneAsync("Nowhere"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
}

TEST_F(SceneContextTest, SingleModeUnloadsTheOtherScenes) {
  LoadMainThenGame();
  // Asks both Main and Game to unload, then loads a new Main, all within one frame; the one scene
  // left is that new Main.
  auto op = LoadSceneWithMode("Main", LoadSceneMode::Single);
  Frame();
  ASSERT_TRUE(op->isDone());
  auto loaded = rt->Scenes().LoadedScenes();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->name(), "Main");
  EXPECT_EQ(rt->Scenes().GetActiveScene(), loaded[0]);
}

}  // namespace

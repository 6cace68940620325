/*
 * Drives both scene managers and the container lookup against an engine runtime whose clock is
 * moved by hand. ScenesTest registers small scenes, and the fixtures derived from it load the
 * starting scenes and prepare the manager under test. A test requests loads or unloads, runs
 * frames to let them complete, then compares the journal of callbacks, the engine's loaded scenes
 * and the manager's own list. The static manager's list and events outlive a test, so its fixture
 * clears them before and after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"
#include "framework/scenes/container_helper.h"
#include "framework/scenes/container_scene_manager.h"
#include "framework/scenes/scene_manager.h"

using namespace Engine;
using Vennik::SceneManager::ContainerSceneManager;
using StaticSceneManager = Vennik::SceneManager::SceneManager;
using Vennik::Utilities::ContainerHelper;

namespace {

struct GameStartedSignal {};

// Stands in the parent scene: it supplies the signal bus, the signal and the manager that the Game
// scene's container reaches through its parent.
class MainInstaller : public MonoInstaller {
 public:
  void InstallBindings() override {
    Container().InstallSignalBus();
    Container().Bind<ContainerSceneManager>().AsSingle().NonLazy();
    Container().DeclareSignal<GameStartedSignal>();
  }
};

// Counts the signals it hears. It takes its bus by injection, and as GameInstaller binds none, the
// bus has to come from the parent container.
class LevelService {
 public:
  using Inject = Deps<SignalBus>;
  explicit LevelService(SignalBus& bus) {
    bus.Subscribe<GameStartedSignal>([this] { ++started; });
  }
  int started = 0;
};

class GameInstaller : public MonoInstaller {
 public:
  // NonLazy creates the service while the scene loads, so it is already subscribed when a test
  // fires the signal, before anything resolves it.
  void InstallBindings() override { Container().Bind<LevelService>().AsSingle().NonLazy(); }
};

// Sits next to GameInstaller in the Game scene as the counterexample for ContainerHelper: it can
// be found as a component but has no container.
class NotAnInstaller : public Component {};

// Puts the context on the installer's own game object and gives it the parent scene's name, by
// which Game's container is linked to Main's.
void MakeContext(const std::string& parent, MonoInstaller* installer) {
  auto* context = installer->gameObject()->AddComponent<SceneContext>();
  context->SetParentSceneName(parent);
  context->AddInstaller(installer);
}

class ScenesTest : public ::testing::Test {
 protected:
  // Declared before rt because members are initialised in declaration order and the runtime's
  // options take this clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::vector<std::string> journal;

  // Registers builders only; no scene is loaded here. Main must be loaded before Game, whose
  // context names it as parent.
  void SetUp() override {
    auto& scenes = rt.Scenes();
    scenes.RegisterScene("Loader", [](Scene&) { GameObject::Create("SceneLoader"); });
    scenes.RegisterScene(
        "Main", [](Scene&) { MakeContext("", GameObject::Create("MainContext")->AddComponent<MainInstaller>()); });
    scenes.RegisterScene("Game", [](Scene&) {
      GameObject* go = GameObject::Create("GameContext");
      MakeContext("Main", go->AddComponent<GameInstaller>());
      go->AddComponent<NotAnInstaller>();
    });
    scenes.RegisterScene("Other", [](Scene&) { GameObject::Create("Thing"); });
    scenes.RegisterScene("X", [](Scene&) { GameObject::Create("XThing"); });
    scenes.RegisterScene("Y", [](Scene&) { GameObject::Create("YThing"); });
  }
  // Moves the clock first, so the frame sees the new time. Asynchronous loads and unloads complete
  // in a frame, so a test calls this once for each step it waits for.
  void Frame(double dt = 0.01) {
    clock->Advance(dt);
    rt.Frame();
  }
  // Returns a callback that writes its label to the journal, so both the order and the number of
  // calls can be checked.
  std::function<void()> Record(const std::string& what) {
    return [this, what] { journal.push_back(what); };
  }
  // The engine's own view, in its order, to set against what a manager claims is loaded.
  std::vector<std::string> Loaded() {
    std::vector<std::string> out;
    for (Scene* s : rt.Scenes().LoadedScenes()) out.push_back(s->name());
    return out;
  }
};

// ---- ContainerSceneManager -------------------------------------------------------------------------

class ContainerSceneManagerTest : public ScenesTest {
 protected:
  ContainerSceneManager* manager = nullptr;
  // Both scenes load synchronously and before the manager's first request, so neither is recorded.
  // The manager can be resolved only after Main has loaded, since it lives in that scene's
  // container.
  void SetUp() override {
    ScenesTest::SetUp();
    rt.Scenes().LoadScene("Loader");
    rt.Scenes().LoadScene("Main");
    manager = &DiContexts::Of(rt).ContainerOf("Main")->Resolve<ContainerSceneManager>();
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> out;
    for (auto& s : manager->LoadedScenes()) out.push_back(s.name);
    return out;
  }
};

TEST_F(ContainerSceneManagerTest, LoadsThroughTheContainerSoGameGetsMainsContainerAsParent) {
  EXPECT_TRUE(Recorded().empty()) << "scenes loaded before the first request are not recorded";
  manager->LoadSceneAsync("Game", Record("loaded"));
  // The load is only requested so far; it completes in the next frame.
  EXPECT_TRUE(journal.empty());
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"loaded"}));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Game"}));
  DiContainer* game = DiContexts::Of(rt).ContainerOf("Game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->parent(), DiContexts::Of(rt).ContainerOf("Main"));
  // The Game service hears the signal declared in Main.
  DiContexts::Of(rt).ContainerOf("Main")->Resolve<SignalBus>().TryFire<GameStartedSignal>();
  // The service exists once in Game's container and subscribed when the scene loaded, so a single
  // fire in Main counts exactly one.
  EXPECT_EQ(game->Resolve<LevelService>().started, 1);
  Frame();
  EXPECT_EQ(journal.size(), 1u) << "the callback runs once";
}

// The manager has a single callback slot that isn't tied to a name. Other loads synchronously
// while Game is still pending and uses the callback up, so Game's own completion is recorded but
// adds nothing to the journal.
TEST_F(ContainerSceneManagerTest, TheCallbackRunsAtTheFirstLoadThatCompletesWhicheverSceneItIs) {
  manager->LoadSceneAsync("Game", Record("game callback"));
  rt.Scenes().LoadScene("Other");  // finishes first
  EXPECT_EQ(journal, (std::vector<std::string>{"game callback"}));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Other"}));
  Frame();
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Other", "Game"}));
}

// Both loads finish in the same frame and both scenes are recorded, but the slot holds just the
// second callback by then.
TEST_F(ContainerSceneManagerTest, ASecondRequestBeforeTheFirstCompletesReplacesItsCallback) {
  manager->LoadSceneAsync("Game", Record("first"));
  manager->LoadSceneAsync("Other", Record("second"));
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"second"})) << "the first callback never runs";
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Game", "Other"}));
}

// The repeated request is dropped whole: Game appears once in the engine's list, and the new
// callback isn't kept for a later load either.
TEST_F(ContainerSceneManagerTest, ARecordedSceneIsNotLoadedAgain) {
  manager->LoadSceneAsync("Game", nullptr);
  Frame();
  manager->LoadSceneAsync("Game", Record("again"));
  Frame();
  Frame();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "Main", "Game"}));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Game"}));
}

TEST_F(ContainerSceneManagerTest, SetActiveSceneOnlyForRecordedScenes) {
  // Kept as a pointer so the two ignored calls below can be shown to leave the active scene
  // untouched.
  Scene* before = rt.Scenes().GetActiveScene();
  manager->LoadSceneAsync("Game", nullptr);
  manager->SetActiveScene("Game");  // not loaded yet
  EXPECT_EQ(rt.Scenes().GetActiveScene(), before);
  Frame();
  manager->SetActiveScene("Main");  // loaded, but before the first request
  EXPECT_EQ(rt.Scenes().GetActiveScene(), before);
  manager->SetActiveScene("Game");
  EXPECT_EQ(rt.Scenes().GetActiveScene()->name(), "Game");
  // New objects are created in the active scene, so this shows the switch reached the engine.
  EXPECT_EQ(GameObject::Create("New")->scene()->name(), "Game");
}

TEST_F(ContainerSceneManagerTest, UnloadingOnlyRecordedScenes) {
  manager->UnloadSceneAsync("Loader", Record("loader gone"));
  Frame();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "Main"})) << "the loader scene was never recorded";

  manager->LoadSceneAsync("Game", nullptr);
  Frame();
  // The record and the callback both wait for the unload to complete, which takes a frame.
  manager->UnloadSceneAsync("Game", Record("game gone"));
  EXPECT_TRUE(journal.empty());
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"game gone"}));
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "Main"}));
  // Completing the unload removed the record, so this second request is ignored and its callback
  // is never stored.
  manager->UnloadSceneAsync("Game", Record("twice"));
  Frame();
  EXPECT_EQ(journal.size(), 1u);
}

// The unload callback isn't tied to a name either. Two scenes unload in this frame, one of them
// not recorded by the manager, yet the callback runs once.
TEST_F(ContainerSceneManagerTest, APendingUnloadCallbackRunsAtTheNextUnloadOfAnyScene) {
  manager->LoadSceneAsync("Game", nullptr);
  Frame();
  manager->UnloadSceneAsync("Game", Record("unload callback"));
  rt.Scenes().UnloadSceneAsync("Loader");  // requested through the engine, completes first
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"unload callback"}));
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Main"}));
}

// The inner request sets a new pending callback while the old one is still running. It would be
// lost if the slot were cleared after the call instead of before it. The first frame completes
// Game, the second Other.
TEST_F(ContainerSceneManagerTest, ACallbackMayStartTheNextRequest) {
  manager->LoadSceneAsync("Game", [this] {
    journal.push_back("game");
    manager->LoadSceneAsync("Other", Record("other"));
  });
  Frame();
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"game", "other"}));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Game", "Other"}));
}

// ---- ContainerHelper -----------------------------------------------------------------------------

TEST_F(ScenesTest, ContainerHelperFindsTheInstallersContainer) {
  // With no scene loaded both lookups give null rather than throwing.
  EXPECT_EQ(ContainerHelper::GetInstaller<GameInstaller>(), nullptr);
  EXPECT_EQ(ContainerHelper::GetContainerFrom<GameInstaller>(), nullptr);
  rt.Scenes().LoadScene("Main");
  rt.Scenes().LoadScene("Game");
  GameInstaller* installer = ContainerHelper::GetInstaller<GameInstaller>();
  ASSERT_NE(installer, nullptr);
  DiContainer* game = ContainerHelper::GetContainerFrom<GameInstaller>();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game, DiContexts::Of(rt).ContainerOf("Game"));
  // AsSingle means that resolving twice yields the same object, so the addresses match.
  EXPECT_EQ(&game->Resolve<LevelService>(), &game->Resolve<LevelService>());
  EXPECT_EQ(ContainerHelper::GetContainerFrom<MainInstaller>(), DiContexts::Of(rt).ContainerOf("Main"));

  // A component that is no installer has no container to give.
  EXPECT_NE(ContainerHelper::GetInstaller<NotAnInstaller>(), nullptr);
  EXPECT_EQ(ContainerHelper::GetContainerFrom<NotAnInstaller>(), nullptr);

  // Inactive installers are not found.
  installer->gameObject()->SetActive(false);
  EXPECT_EQ(ContainerHelper::GetInstaller<GameInstaller>(), nullptr);
  EXPECT_EQ(ContainerHelper::GetContainerFrom<GameInstaller>(), nullptr);
}

// ---- the static SceneManager ---------------------------------------------------------------------

class StaticSceneManagerTest : public ScenesTest {
 protected:
  // The list and both events are static, so leftovers from another test would make requests look
  // like duplicates or add journal lines. The two listeners record the events next to the
  // callbacks, which makes their relative order visible. Loader is loaded through the engine and
  // so is never in the static list.
  void SetUp() override {
    ScenesTest::SetUp();
    StaticSceneManager::LoadedScenes.clear();
    StaticSceneManager::OnSceneLoad.Clear();
    StaticSceneManager::OnSceneUnload.Clear();
    StaticSceneManager::OnSceneLoad.Add([this](const std::string& n) { journal.push_back("OnSceneLoad " + n); });
    StaticSceneManager::OnSceneUnload.Add([this](const std::string& n) { journal.push_back("OnSceneUnload " + n); });
    rt.Scenes().LoadScene("Loader");
  }
  // The listeners capture this fixture, so they must be gone before it is destroyed.
  void TearDown() override {
    StaticSceneManager::LoadedScenes.clear();
    StaticSceneManager::OnSceneLoad.Clear();
    StaticSceneManager::OnSceneUnload.Clear();
  }
};

TEST_F(StaticSceneManagerTest, LoadThenUnloadWithCallbacksBeforeTheEvents) {
  StaticSceneManager::LoadSceneAsync("X", LoadSceneMode::Additive, Record("loaded"));
  EXPECT_EQ(StaticSceneManager::LoadedScenes, (std::vector<std::string>{"X"})) << "listed from the request on";
  // The name is listed since the first request, although the scene hasn't loaded yet, so this one
  // is dropped together with its callback.
  StaticSceneManager::LoadSceneAsync("X", LoadSceneMode::Additive, Record("ignored"));
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"loaded", "OnSceneLoad X"}));
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "X"}));

  journal.clear();
  // Y was never requested, so this must leave no trace in the journal after the frame below.
  StaticSceneManager::UnloadSceneAsync("Y", Record("not listed"));
  StaticSceneManager::UnloadSceneAsync("X", Record("unloaded"));
  EXPECT_TRUE(StaticSceneManager::LoadedScenes.empty());
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"unloaded", "OnSceneUnload X"}));
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader"}));

  // Loading it again is a new request with its own single notification.
  journal.clear();
  // If the first load's listener were still subscribed, OnSceneLoad X would appear twice here.
  StaticSceneManager::LoadSceneAsync("X", LoadSceneMode::Additive, nullptr);
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"OnSceneLoad X"}));
}

// The engine refuses a name that isn't registered. The name must leave the list again, or later
// requests for it would be ignored as duplicates.
TEST_F(StaticSceneManagerTest, AnUnknownSceneIsNotLeftListed) {
  LogCapture log;
  StaticSceneManager::LoadSceneAsync("Nowhere", LoadSceneMode::Additive, Record("never"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Scene 'Nowhere' couldn't be loaded"));
  EXPECT_TRUE(StaticSceneManager::LoadedScenes.empty());
  Frame();
  EXPECT_TRUE(journal.empty());
}

// Single mode drops Loader, which the additive loads in the other tests keep.
TEST_F(StaticSceneManagerTest, SingleModeReplacesTheLoadedScenes) {
  StaticSceneManager::LoadSceneAsync("X", LoadSceneMode::Single, Record("loaded"));
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"loaded", "OnSceneLoad X"}));
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"X"}));
}

// The load completes in the first frame and starts the wait. Seven more frames of 0.25 give 1.75 s
// and the eighth gives 2 s. A quarter is exact in binary, so the sum reaches 2 without rounding.
// The unload then needs one further frame, and cb runs before OnSceneUnload.
TEST_F(StaticSceneManagerTest, LoadAndCloseSceneUnloadsAfterTheCloseTime) {
  StaticSceneManager::LoadAndCloseScene("X", 2.0f, Record("cb"));
  Frame(0.25);
  EXPECT_EQ(journal, (std::vector<std::string>{"OnSceneLoad X"}));
  for (int i = 0; i < 7; ++i) Frame(0.25);  // 1.75 s after the load completed
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "X"}));
  Frame(0.25);  // 2 s: the unload is requested
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader", "X"}));
  EXPECT_EQ(journal.size(), 1u);
  Frame(0.25);  // and completes in the next frame
  EXPECT_EQ(journal, (std::vector<std::string>{"OnSceneLoad X", "cb", "OnSceneUnload X"}));
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"Loader"}));
  EXPECT_TRUE(StaticSceneManager::LoadedScenes.empty());
}

// One predicate with the state expected afterwards: listedAfter is checked right after the call,
// loadedAfter once a frame has completed the unloads.
struct UnloadAllCase {
  const char* name;
  std::function<bool(const std::string&)> predicate;
  std::vector<std::string> listedAfter;
  std::vector<std::string> loadedAfter;
};
// GoogleTest finds this overload by argument type and prints the case name instead of the object's
// raw bytes.
void PrintTo(const UnloadAllCase& c, std::ostream* os) { *os << c.name; }

class UnloadAllTest : public StaticSceneManagerTest, public ::testing::WithParamInterface<UnloadAllCase> {};

// Three scenes are loaded, then unloaded by predicate. X and Y are neighbours in the list, so
// erasing while walking the list itself would skip Y after removing X; the test would then find Y
// still listed.
TEST_P(UnloadAllTest, UnloadsEveryAcceptedNameAndSkipsNone) {
  const UnloadAllCase& c = GetParam();
  for (const char* name : {"X", "Y", "Other"})
    StaticSceneManager::LoadSceneAsync(name, LoadSceneMode::Additive, nullptr);
  Frame();
  ASSERT_EQ(Loaded(), (std::vector<std::string>{"Loader", "X", "Y", "Other"}));
  // Drops the three OnSceneLoad lines, so the count at the end covers unloads alone.
  journal.clear();
  StaticSceneManager::UnloadAllAsync(c.predicate);
  EXPECT_EQ(StaticSceneManager::LoadedScenes, c.listedAfter);
  Frame();
  EXPECT_EQ(Loaded(), c.loadedAfter);
  // For SingleLetters one name stays listed, so 3 - 1 = 2 unload events are expected, for X and Y.
  EXPECT_EQ(journal.size(), 3u - c.listedAfter.size()) << "one OnSceneUnload per unloaded scene";
}

// The last function turns the case name into the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadAllTest,
    ::testing::Values(
        UnloadAllCase{"Everything", [](const std::string&) { return true; }, {}, {"Loader"}},
        UnloadAllCase{
            "Nothing", [](const std::string&) { return false; }, {"X", "Y", "Other"}, {"Loader", "X", "Y", "Other"}},
        UnloadAllCase{
            "SingleLetters", [](const std::string& n) { return n.size() == 1; }, {"Other"}, {"Loader", "Other"}},
        UnloadAllCase{"NoPredicate", nullptr, {"X", "Y", "Other"}, {"Loader", "X", "Y", "Other"}}),
    [](const ::testing::TestParamInfo<UnloadAllCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The first listener removes the third and adds a fourth while the event is running, and the
// second one throws. A removal takes effect at once, an added listener has to wait for a later
// Invoke, and the exception is logged instead of reaching the caller, so calls holds one entry.
TEST(SceneEventTest, ListenerRemovedDuringTheEventIsNotCalledAndThrowsAreLogged) {
  Vennik::SceneManager::SceneEvent event;
  std::vector<std::string> calls;
  // Captured by reference because the id is known only after the later Add; it is filled in before
  // Invoke runs the first listener.
  int second = 0;
  event.Add([&](const std::string& n) {
    calls.push_back("first " + n);
    event.Remove(second);
    event.Add([&](const std::string& m) { calls.push_back("added " + m); });
  });
  event.Add([](const std::string&) { throw std::runtime_error("bad listener"); });
  second = event.Add([&](const std::string& n) { calls.push_back("second " + n); });
  Engine::LogCapture log;
  event.Invoke("X");
  EXPECT_EQ(calls, (std::vector<std::string>{"first X"}));
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Exception in a scene event listener: bad listener"));
}

}  // namespace

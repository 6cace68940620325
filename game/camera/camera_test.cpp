/*
 * Tests the camera controller with a real runtime, signal bus and popup manager, on a fake clock
 * that the tests advance by hand. The fixture registers popups without animation, places one
 * marker per pose and puts the camera on a home pose that no marker shares, so that both a move
 * and its absence show. The tests then fire signals, invoke popup events or open popups, step some
 * frames and compare the camera with the expected pose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>

#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/rendering/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/popup_manager.h"
#include "game/camera/camera_controller.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Controller::Game::CameraController;
using Core::Data::BindingIds;
using Vennik::PopupSystem::Scripts::InstantPopupAnimation;
using Vennik::PopupSystem::Scripts::Popup;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace Screens {
// With the instant strategy a popup opens or closes within a few frames, so the tests can step a
// small fixed count instead of the length of an animation.
template <class Self>
struct InstantScreen : Popup<Self> {
  void Awake() override { this->SetAnimationStrategy(std::make_shared<InstantPopupAnimation>()); }
};
// The class names are part of the test, since the controller recognises popups by them.
// SettingsScreen is the one it does not know.
struct StartScreen : InstantScreen<StartScreen> {};
struct MatchUpScreen : InstantScreen<MatchUpScreen> {};
struct FormationScreen : InstantScreen<FormationScreen> {};
struct StoreScreen : InstantScreen<StoreScreen> {};
struct SettingsScreen : InstantScreen<SettingsScreen> {};
}  // namespace Screens

namespace {

using Screen = CameraController::Screen;

struct Pose {
  Vector3 position;
  Vector3 euler;
};

// The members are public because the test tables use pointers such as &CameraTest::store and
// lambdas taking a CameraTest&; the test classes derive from the fixture and could not name
// protected members that way.
class CameraTest : public ::testing::Test {
 public:
  // Declared before the runtime, which takes it in its options: members are initialised in the
  // order of declaration.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<Core::Data::GameSettings> settings = std::make_shared<Core::Data::GameSettings>();
  PopupManager* popups = nullptr;
  Camera* camera = nullptr;
  CameraController* controller = nullptr;
  SignalBus* bus = nullptr;

  const Pose home{{0, 2, -8}, {10, 0, 0}};
  const Pose start{{0, 4, -7}, {20, 0, 0}};
  const Pose matchUp{{5, 3, 0}, {0, 90, 0}};
  const Pose playerTurn{{0, 3, -5}, {25, 0, 0}};
  const Pose enemyTurn{{0, 3, 5}, {25, 180, 0}};
  const Pose formation{{-2, 1.5f, -4}, {40, 30, 0}};
  const Pose store{{2, 1.5f, -4}, {40, -30, 0}};

  Transform* Marker(const std::string& name, const Pose& pose) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pose.position);
    go->transform()->SetEulerAngles(pose.euler);
    return go->transform();
  }

  void SetUp() override {
    settings->CameraAnimationEnabled = true;
    GameObject* canvas = UI::CreateUIObject("Canvas");
    canvas->AddComponent<UI::Canvas>();
    popups = UI::CreateUIObject("GamePopupManager", canvas->transform())->AddComponent<PopupManager>();
    RegisterScreen<Screens::StartScreen>("StartScreen");
    RegisterScreen<Screens::MatchUpScreen>("MatchUpScreen");
    RegisterScreen<Screens::FormationScreen>("FormationScreen");
    RegisterScreen<Screens::StoreScreen>("StoreScreen");
    RegisterScreen<Screens::SettingsScreen>("SettingsScreen");

    c->InstallSignalBus();
    // These are the three signals the controller subscribes to in Start.
    c->DeclareSignal<LevelLoadedSignal>();
    c->DeclareSignal<LevelStartedSignal>();
    c->DeclareSignal<ThrowTurnChangedSignal>();
    c->Bind<Core::Data::GameSettings>().FromInstance(settings).AsSingle().NonLazy();
    // The id has to be the one named in the controller's ConstructDeps, which asks for the popup
    // manager under it.
    c->Bind<PopupManager>().FromInstance(*popups).WithId(BindingIds::GamePopupManager).AsSingle().NonLazy();
    c->Build();
    bus = c->signalBus();

    camera = GameObject::Create("Main Camera")->AddComponent<Camera>();
    GameObject* go = GameObject::Create("CameraController");
    controller = go->AddComponent<CameraController>();
    controller->SetGameCamera(camera);
    controller->SetPoses({Marker("Start", start), Marker("MatchUp", matchUp), Marker("PlayerTurn", playerTurn),
                          Marker("EnemyTurn", enemyTurn), Marker("Formation", formation), Marker("Store", store)});
    // Injection comes before the first frame, because Start subscribes only to the bus and popup
    // manager that Construct has already set.
    c->InjectGameObject(go);
    Put(home);
    Frames(1);
  }

  template <class T>
  void RegisterScreen(const std::string& name) {
    std::string path = "Popups/" + name;
    // The name is captured by value, since the factory runs when a popup is opened, long after
    // this call has returned.
    rt.Templates().Register(path, [name](Transform* parent) {
      GameObject* go = UI::CreateUIObject(name, parent);
      go->AddComponent<UI::CanvasGroup>();
      go->AddComponent<T>();
      return go;
    });
    popups->RegisterTemplate<T>(path);
  }

  void Frames(int n, double dt = 0.01) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so that the frame already sees the new time.
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // Adding 0.5 rounds to the nearest frame. A quotient that comes out just under a whole number
  // would otherwise lose one to the cast; 0.27 s gives 27.5, cut to 27 frames.
  void Run(double seconds) { Frames(static_cast<int>(seconds / 0.01 + 0.5)); }

  void Put(const Pose& pose) {
    // A tween left over from an earlier case would otherwise pull the camera off this pose in the
    // next frame.
    Tweens::Kill(camera->transform());
    camera->transform()->SetPosition(pose.position);
    camera->transform()->SetEulerAngles(pose.euler);
  }
  ::testing::AssertionResult At(const Pose& pose) const {
    Vector3 p = camera->transform()->position();
    // Measures the angle between the two orientations instead of comparing Euler angles, because
    // different triples can describe the same rotation. Up to 0.05 degrees and 0.001 units pass as
    // equal.
    float angle = Quaternion::Angle(camera->transform()->rotation(), Quaternion::Euler(pose.euler));
    if ((p - pose.position).magnitude() < 1e-3f && angle < 0.05f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "camera at " << p << " (" << angle << " degrees off), expected "
                                         << pose.position;
  }
};

TEST_F(CameraTest, ScreensAreKnownByTheirClassNames) {
  struct Case {
    std::type_index type;
    Screen screen;
  };
  const Case cases[] = {
      {typeid(Screens::StartScreen), Screen::Start},         {typeid(Screens::MatchUpScreen), Screen::MatchUp},
      {typeid(Screens::FormationScreen), Screen::Formation}, {typeid(Screens::StoreScreen), Screen::Store},
      {typeid(Screens::SettingsScreen), Screen::None},       {typeid(int), Screen::None}};
  for (const Case& tc : cases) EXPECT_EQ(CameraController::ScreenOf(tc.type), tc.screen) << tc.type.name();
  EXPECT_EQ(CameraController::ScreenNamed("StartScreenX"), Screen::None) << "the whole name must match";
}

TEST_F(CameraTest, TriggersMoveTheCameraToTheirPoseAtOnceOrOverTheirDuration) {
  struct Case {
    const char* name;
    bool animationEnabled;
    std::function<void(CameraTest&)> trigger;
    const Pose CameraTest::*target;  // null: the camera stays at home
    float duration;                  // 0: at once
  };
  auto turn = [](bool player) {
    return [player](CameraTest& t) { t.bus->Fire(ThrowTurnChangedSignal(player, nullptr)); };
  };
  // Invokes the event directly, without opening a popup, so the camera's answer is tested apart
  // from the popup manager's own timing.
  auto opening = [](std::type_index type) { return [type](CameraTest& t) { t.popups->OnOpening.Invoke(type); }; };
  auto closed = [](std::type_index type) { return [type](CameraTest& t) { t.popups->OnClosed.Invoke(type); }; };
  const Case cases[] = {
      {"player's turn", true, turn(true), &CameraTest::playerTurn, 0.5f},
      {"opponent's turn", true, turn(false), &CameraTest::enemyTurn, 0.5f},
      {"opponent's turn, camera animation off", false, turn(false), &CameraTest::playerTurn, 0.5f},
      {"player's turn, camera animation off", false, turn(true), &CameraTest::playerTurn, 0.5f},
      {"search opens", true, opening(typeid(Screens::MatchUpScreen)), &CameraTest::matchUp, 0.0f},
      {"start screen opens", true, opening(typeid(Screens::StartScreen)), &CameraTest::start, 0.75f},
      {"search closed", true, closed(typeid(Screens::MatchUpScreen)), &CameraTest::start, 0.0f},
      {"start screen closed", true, closed(typeid(Screens::StartScreen)), nullptr, 0.0f},
      {"other screen opens", true, opening(typeid(Screens::SettingsScreen)), nullptr, 0.0f},
      {"other screen closed", true, closed(typeid(Screens::SettingsScreen)), nullptr, 0.0f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    settings->CameraAnimationEnabled = tc.animationEnabled;
    Put(home);
    tc.trigger(*this);
    // A null target becomes home, so the cases where nothing should move go through the same
    // checks as the jumps.
    const Pose& target = tc.target ? this->*tc.target : home;
    // For a 0.5 s turn this runs 25 frames to the middle and 27 more, 0.52 s in all. The extra
    // 0.02 s lets the tween finish even if it begins a frame late.
    if (tc.duration > 0.0f) {
      EXPECT_FALSE(At(target)) << "not there at once";
      Run(tc.duration * 0.5);
      EXPECT_FALSE(At(target)) << "still on the way half-way";
      EXPECT_FALSE(At(home));
      Run(tc.duration * 0.5 + 0.02);
    }
    EXPECT_TRUE(At(target));
    Run(1.0);
    EXPECT_TRUE(At(target)) << "and it stays";
  }
}

TEST_F(CameraTest, ClosingTheStoreOrFormationScreenReturnsToThePoseItWasOpenedFrom) {
  struct Case {
    const char* name;
    std::type_index type;
    const Pose CameraTest::*closeUp;
  };
  const Case cases[] = {{"store", typeid(Screens::StoreScreen), &CameraTest::store},
                        {"formation", typeid(Screens::FormationScreen), &CameraTest::formation}};
  // Differs from home and from the markers, so a return to any of those would fail the last check.
  const Pose somewhere{{1.5f, 2.5f, -6.5f}, {12, 8, 0}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Put(somewhere);
    popups->OpenType(tc.type);
    Frames(2);
    // Stops the test here, since the checks below mean nothing if no popup opened.
    ASSERT_NE(popups->CurrentPopup(), nullptr);
    EXPECT_TRUE(At(this->*tc.closeUp)) << "the close-up pose at once";
    // The camera moves while the screen is open; closing goes back to the noted pose, not to a marker.
    camera->transform()->SetPosition({9, 9, 9});
    popups->CloseType(tc.type);
    Frames(3);
    EXPECT_EQ(popups->CurrentPopup(), nullptr);
    EXPECT_TRUE(At(somewhere));
  }
}

TEST_F(CameraTest, ClosingTheSearchJumpsToTheStartPoseAndTheFirstTurnMovesOnInHalfASecond) {
  popups->OpenType(typeid(Screens::MatchUpScreen));
  Frames(2);
  EXPECT_TRUE(At(matchUp));
  popups->CloseType(typeid(Screens::MatchUpScreen));
  Frames(2);
  EXPECT_TRUE(At(start));
  bus->Fire(ThrowTurnChangedSignal(true, nullptr));
  // Half of the 0.5 s turn, where the camera must have left one pose without reaching the other;
  // the later 0.27 s takes it just past the end.
  Run(0.25);
  EXPECT_FALSE(At(start));
  EXPECT_FALSE(At(playerTurn));
  Run(0.27);
  EXPECT_TRUE(At(playerTurn));
}

// The first tween runs from 0 to 0.75 s, the second from 0.1 to 0.6 s. At 0.65 s only the first
// can still be running. At 0.85 s it is over as well, and having written the camera last, it
// decides where the camera ends up.
TEST_F(CameraTest, ATurnTweenDoesNotStopATweenAlreadyRunning) {
  popups->OnOpening.Invoke(typeid(Screens::StartScreen));  // 0.75 s to the start pose
  Run(0.1);
  bus->Fire(ThrowTurnChangedSignal(true, nullptr));  // 0.5 s, done before the first
  Run(0.55);
  EXPECT_TRUE(Tweens::IsTweening(camera->transform())) << "the earlier tween still runs";
  Run(0.2);
  EXPECT_TRUE(At(start)) << "the earlier tween ran to its end";
}

TEST_F(CameraTest, TheControllerStopsListeningWhenDestroyed) {
  Destroy(controller->gameObject());
  // Gives the runtime a frame to carry out the destruction, and with it OnDestroy, before anything
  // is fired.
  Frames(1);
  Put(home);
  bus->Fire(ThrowTurnChangedSignal(true, nullptr));
  popups->OnOpening.Invoke(typeid(Screens::MatchUpScreen));
  // Longer than the 0.5 s turn tween, so a handler still attached would have moved the camera
  // visibly by now.
  Run(0.6);
  EXPECT_TRUE(At(home));
  // Also proves that the handlers were removed, and not merely that they did nothing.
  EXPECT_EQ(popups->OnOpening.Count(), 0);
  EXPECT_EQ(popups->OnClosed.Count(), 0);
}

}  // namespace

#pragma once
// Moves the game camera between its poses: behind the player for the menus, the opponent search,
// one pose per side for the turns, and close-ups for the formation and store screens. Poses are
// marker objects; the camera copies a marker's world position and orientation at once or with a
// tween.

#include <optional>
#include <string>
#include <typeindex>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/rendering/camera.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"

namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}
namespace Signals::Logic {
struct ThrowTurnChangedSignal;
}

namespace Core::Controller::Game {

class CameraController : public Engine::Component, public Engine::Injectable<CameraController> {
 public:
  static constexpr float TurnDuration = 0.5f;
  static constexpr float StartDuration = 0.75f;

  // The screens the camera reacts to, by their class names.
  enum class Screen { None, Start, MatchUp, Formation, Store };
  static Screen ScreenOf(std::type_index popupType);
  static Screen ScreenNamed(const std::string& unqualifiedClassName);

  struct Poses {
    Engine::Handle<Engine::Transform> start;
    Engine::Handle<Engine::Transform> matchUp;
    Engine::Handle<Engine::Transform> playerTurn;
    Engine::Handle<Engine::Transform> enemyTurn;
    Engine::Handle<Engine::Transform> formationScreen;
    Engine::Handle<Engine::Transform> storeScreen;
  };

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Data::GameSettings,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>>;
  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                 Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager);
  // Scene data: the camera and its pose markers.
  void SetGameCamera(Engine::Camera* camera) { _gameCamera = Engine::Handle<Engine::Camera>(camera); }
  void SetPoses(Poses poses) { _poses = std::move(poses); }
  const Poses& GetPoses() const { return _poses; }

  // Tweens the camera to the marker's world pose (the rotation the shortest way); tweens already
  // running are left alone.
  void Animate(Engine::Transform* toTransform, float duration);
  // Puts the camera on the marker's world pose at once.
  void JumpTo(Engine::Transform* toTransform);

  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnPopupOpening(std::type_index popupType);
  void OnPopupClosed(std::type_index popupType);

  void Start() override;
  void OnDestroy() override;

 private:
  void NotePose();
  Engine::Transform* CameraTransform() const;

  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _gamePopupManager;
  Engine::Handle<Engine::Camera> _gameCamera;
  Poses _poses;
  // The pose the camera had when a formation or store close-up began.
  Engine::Vector3 _previousPosition;
  Engine::Vector3 _previousRotation;
  std::vector<Engine::SignalSubscription> _subscriptions;
  int _openingToken = 0;
  int _closedToken = 0;
  bool _subscribed = false;
};

}  // namespace Core::Controller::Game

namespace Core::Controller::Game {

// The authored pose markers (data/Environment/CameraPoses.json): world position and Euler angles.
struct CameraPoseData {
  Engine::Vector3 Position;
  Engine::Vector3 Rotation;
};
struct CameraPosesData {
  CameraPoseData Start, MatchUp, PlayerTurn, EnemyTurn, FormationScreen, StoreScreen;
};
// Throws Engine::DataError naming the file and the member.
CameraPosesData LoadCameraPoses(const std::string& path = "Environment/CameraPoses");
// The controller and its markers as the scene holds them; the camera starts on the start pose.
CameraController* BuildCameraController(Engine::Camera* camera, const CameraPosesData& poses);

}  // namespace Core::Controller::Game

#pragma once
// The "Game" scene as a list of parts. Each module contributes the objects it needs through one
// registered part; the scene builder runs the parts in the order they were added and then makes
// the scene context whose installer binds what the parts referenced.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace Engine {
class Camera;
class GameObject;
class Runtime;
class Transform;
namespace UI {
class Canvas;
}  // namespace UI
}  // namespace Engine
namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}
namespace Vennik::Notices {
class NoticeManager;
}
namespace Tutorial {
class TutorialHandAnimationView;
}
namespace Core::UI::View {
class ThrowForceAmountView;
class SwipeVisualizerView;
}  // namespace Core::UI::View
namespace Core::Controller::Game {
class FormationShower;
}
namespace Core::Data {
struct GameAssets;
struct BoardMeshes;
namespace User {
struct UserData;
}
}  // namespace Core::Data

namespace Core {

// What the game scene's installer binds: the shared assets and the scene objects the parts made.
// Each is required: a missing one is an error line naming it and the binding left out.
struct GameSceneRefs {
  std::shared_ptr<Data::GameAssets> assets;
  std::shared_ptr<Data::User::UserData> defaultUserData;
  Engine::Handle<Engine::Camera> gameCamera;
  Engine::Handle<Engine::UI::Canvas> gameCanvas;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> gamePopupManager;
  Engine::Handle<Vennik::Notices::NoticeManager> gameNoticeManager;
  Engine::Handle<Engine::Transform> commonUiContainer;
  Engine::Handle<Engine::Transform> lastInHierarchyUiContainer;
  Engine::Handle<Engine::Transform> ballLauncherTransform;
  Engine::Handle<Engine::Transform> wallsTransform;
  Engine::Handle<Tutorial::TutorialHandAnimationView> tutorialHandAnimationView;
  Engine::Handle<Core::UI::View::ThrowForceAmountView> throwForceAmountView;
  Engine::Handle<Core::UI::View::SwipeVisualizerView> swipeVisualizerView;
  Engine::Handle<Controller::Game::FormationShower> formationShower;
  // The table parts whose mesh the house's board replaces.
  std::shared_ptr<Data::BoardMeshes> boardMeshes;
};

// What a part builds into: the installer's references and the objects later parts hang their
// own under (null until the part that makes them has run).
struct GameSceneBuild {
  Engine::Runtime& runtime;
  GameSceneRefs refs;
  Engine::GameObject* playerRackContainer = nullptr;  // the rack the player throws at goes under it
  Engine::GameObject* enemyRackContainer = nullptr;   // the player's own formation goes under it
  Engine::GameObject* canvas = nullptr;
  Engine::GameObject* playerSide = nullptr;  // each side's object carries its health and figure
  Engine::GameObject* enemySide = nullptr;
  Engine::GameObject* levelSpawner = nullptr;  // the object of the racks' spawner
};

using GameScenePart = std::function<void(GameSceneBuild&)>;

// The runtime's parts of the "Game" scene: runtime.Service<GameSceneParts>().
class GameSceneParts {
 public:
  GameSceneParts() = default;
  explicit GameSceneParts(Engine::Runtime&) {}

  // A name added twice, or an empty part, is refused with an error line.
  bool Add(const std::string& name, GameScenePart part);
  std::vector<std::string> Names() const;
  void BuildAll(GameSceneBuild& build) const;

 private:
  struct Entry {
    std::string name;
    GameScenePart part;
  };
  std::vector<Entry> _parts;
};

}  // namespace Core

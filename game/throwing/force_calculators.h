#pragma once
// The force strategies: a swipe becomes a launch velocity, and near misses are pulled onto cups.

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/data/force_calculation_settings.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"

namespace Engine {
class Camera;
namespace UI {
class Canvas;
}
}  // namespace Engine

namespace Core::Throwing {

// Heading of a swipe: 0 straight up the screen, positive to the right.
float GetAngleByY(Engine::Vector2 d);
// Heading of a world direction: 0 along +z, positive toward +x.
float GetAngleByY(Engine::Vector3 w);
// Headings beyond this (a sideways swipe) are held here, so the tangent stays finite.
inline constexpr float MaxSwipeHeading = 75.0f;

// The active cups of a rack, in child order: objects with a cup component (a type named "...Cup")
// or the Cup tag.
struct RackCup {
  Engine::Handle<Engine::GameObject> object;
  const void* identity = nullptr;  // the Cup component, to match cups named by signals
};
std::vector<RackCup> ActiveRackCups(Engine::GameObject* rack);
const void* CupIdentity(const Engine::Handle<::Cup>& cup);

// Works in the world: finds where the swipe would land, snaps that onto the nearest cup when close
// enough and lobs the ball there.
class ReverseSnapForceCalculator : public IForceCalculatorStrategy {
 public:
  static constexpr int ProbePointCount = 15;
  static constexpr float ProbeStep = 0.25f;

  // Without an opponent strategy the snap radii are those against a 0 % opponent.
  using Inject = Engine::Deps<Engine::SignalBus, Data::ForceCalculationSettings, Engine::Optional<IEnemyAiStrategy>,
                              Engine::WithId<Engine::Transform, Data::BindingIds::BallLauncherTransform>>;
  ReverseSnapForceCalculator(Engine::SignalBus& signalBus, Data::ForceCalculationSettings& settings,
                             IEnemyAiStrategy* enemyAiStrategy, Engine::Transform& ballLauncherTransform);
  ~ReverseSnapForceCalculator() override;

  Engine::Vector3 GetForce(Engine::Vector3 startPoint, Engine::Vector2 dragScreenVector) override;
  float GetNormalizedForceAmount(Engine::Vector2) override { return 0; }

  float GetForceAmount(Engine::Vector2 d) const;
  float GetNormalizedSnapValueByX();
  float GetNormalizedSnapValueByZ();
  // Where the probe velocity first meets the table or a wall; the origin when it meets nothing.
  Engine::Vector3 GetContactPoint(Engine::Vector3 velocity, Engine::Vector3 launchPoint) const;

 private:
  void OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal);
  void OnBallEnteredToCup() {}

  Engine::SignalBus& _signalBus;
  Data::ForceCalculationSettings& _settings;
  IEnemyAiStrategy* _enemyAiStrategy;
  float AiPointPercentage();
  Engine::Handle<Engine::Transform> _ballLauncherTransform;
  Engine::Handle<Engine::GameObject> _spawnedPlayerLevel;
  // The rack's active cups, walked again only once the rack's tree changed (a cup made,
  // destroyed, hidden), not on every force an aim search asks for.
  const std::vector<RackCup>& RackCups();
  std::vector<RackCup> _rackCups;
  const Engine::GameObject* _rackCupsOf = nullptr;
  uint64_t _rackCupsStamp = 0;
};

// Works on the screen: turns the swipe toward the cup whose on-screen heading is closest.
class SnapForceCalculator : public IForceCalculatorStrategy {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Engine::WithId<Engine::Camera, Data::BindingIds::GameCamera>,
                              Engine::WithId<Engine::UI::Canvas, Data::BindingIds::GameCanvas>,
                              Engine::WithId<Engine::Transform, Data::BindingIds::BallLauncherTransform>,
                              Data::ForceCalculationSettings>;
  SnapForceCalculator(Engine::SignalBus& signalBus, Engine::Camera& gameCamera, Engine::UI::Canvas& gameCanvas,
                      Engine::Transform& ballLauncherTransform, Data::ForceCalculationSettings& settings);
  ~SnapForceCalculator() override;

  Engine::Vector3 GetForce(Engine::Vector3 startPoint, Engine::Vector2 dragScreenVector) override;
  float GetNormalizedForceAmount(Engine::Vector2 dragScreenVector) override;

  float GetForceAmount(Engine::Vector2 d) const;
  // The world heading of the cup whose screen heading is closest; 0 with no cup left.
  float GetClosestCupAngle(float swipeAngle) const;
  Engine::Vector2 GetScreenPoint(Engine::Vector3 world) const;

 private:
  void OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal);
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);

  struct CupAngles {
    const void* cup;
    float screenAngle;
    float worldAngle;
    bool onScreenTable;  // dropped from the screen table once a ball entered the cup
  };

  Engine::SignalBus& _signalBus;
  Engine::Handle<Engine::Camera> _gameCamera;
  Engine::Handle<Engine::UI::Canvas> _gameCanvas;
  Engine::Handle<Engine::Transform> _ballLauncherTransform;
  Data::ForceCalculationSettings& _settings;
  Engine::Vector2 _ballLauncherScreenPoint;
  std::vector<CupAngles> _cups;
};

}  // namespace Core::Throwing

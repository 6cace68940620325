#pragma once
// Builds the two racks of a level on the table and raises the one being thrown at with each
// turn. The player level is the rack the player throws at; the enemy level is the player's own
// formation, thrown at by the opponent.

#include <functional>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "game/data/level_container.h"
#include "game/data/store_container.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class LevelSpawner : public Engine::Component, public Engine::Injectable<LevelSpawner> {
 public:
  static constexpr float LoweredHeight = -10.0f;
  static constexpr float MoveDuration = 0.5f;

  // Dresses the cups of a fresh rack (the cup designs); `ownRack` is the player's formation.
  using CupDresser = std::function<void(Engine::GameObject* rack, bool ownRack)>;

  void Construct(Engine::SignalBus& signalBus, Data::StoreContainer& storeContainer);
  // Scene data: the parents of the two racks, at their raised positions.
  void SetContainers(Engine::Transform* playerLevelContainer, Engine::Transform* enemyLevelContainer);
  void SetCupDresser(CupDresser dresser) { _cupDresser = std::move(dresser); }

  void Start() override;
  void OnDestroy() override;

  void Spawn(const Data::LevelData& playerLevelData, const Data::LevelData& enemyLevelData);
  void SpawnPlayerLevel(const Data::ObjectTemplate& levelTemplate);
  void SpawnEnemyLevel(const Data::ObjectTemplate& levelTemplate);
  void AnimatePlayerLevel();
  void AnimateEnemyLevel();
  void Recycle();

  Engine::GameObject* CurrentPlayerLevel() const { return _currentPlayerLevel.Get(); }
  Engine::GameObject* CurrentEnemyLevel() const { return _currentEnemyLevel.Get(); }

 private:
  void OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal);
  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnPlayerRevived();
  Engine::GameObject* Instantiate(const Data::ObjectTemplate& levelTemplate, Engine::Transform* parent);
  Engine::Vector3 Lowered(Engine::Vector3 raised) const { return {raised.x, LoweredHeight, raised.z}; }

  Engine::SignalBus* _signalBus = nullptr;
  Data::StoreContainer* _storeContainer = nullptr;
  Engine::Handle<Engine::Transform> _playerLevelContainer;
  Engine::Handle<Engine::Transform> _enemyLevelContainer;
  Engine::Handle<Engine::GameObject> _currentPlayerLevel;
  Engine::Handle<Engine::GameObject> _currentEnemyLevel;
  Engine::Vector3 _initialPositionOfPlayerLevelContainer;
  Engine::Vector3 _initialPositionOfEnemyLevelContainer;
  std::shared_ptr<const Data::LevelData> _lastPlayerLevelData;
  CupDresser _cupDresser;
  bool _subscribed = false;
};

}  // namespace Core::Controller::Game

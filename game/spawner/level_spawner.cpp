/*
 * Puts the two racks of a loaded level into the scene, raising the one being thrown at and
 * lowering the other. A load replaces both racks and announces them, a turn change only moves
 * their containers, and a revival rebuilds the player's own rack. The names cross over: player
 * level data describes the player's own rack, while the player container and _currentPlayerLevel
 * hold the rack the player throws at. The containers must be set before Start, which records the
 * home positions that later moves use.
 */
#include "game/spawner/level_spawner.h"

#include "engine/core/log.h"
#include "engine/di/scene_context.h"
#include "engine/tween/tween.h"

namespace Core::Controller::Game {

using namespace Signals::Level;
using namespace Signals::Logic;

void LevelSpawner::Construct(Engine::SignalBus& signalBus, Data::StoreContainer& storeContainer) {
  _signalBus = &signalBus;
  _storeContainer = &storeContainer;
}

void LevelSpawner::SetContainers(Engine::Transform* playerLevelContainer, Engine::Transform* enemyLevelContainer) {
  _playerLevelContainer = playerLevelContainer;
  _enemyLevelContainer = enemyLevelContainer;
}

void LevelSpawner::Start() {
  // Returning early leaves _subscribed false, so OnDestroy has nothing to undo.
  if (!_signalBus) {
    Engine::Debug::LogError("LevelSpawner: started without its signal bus");
    return;
  }
  _signalBus->Subscribe<LevelLoadedSignal>(this, &LevelSpawner::OnLevelLoaded);
  _signalBus->Subscribe<ThrowTurnChangedSignal>(this, &LevelSpawner::OnThrowTurnChanged);
  _signalBus->Subscribe<PlayerRevivedSignal>(this, &LevelSpawner::OnPlayerRevived);
  _subscribed = true;
  // Later moves are worked out from these saved positions and not from the current ones, so
  // repeated lowering does not add up to a drift.
  if (auto* t = _playerLevelContainer.Get()) _initialPositionOfPlayerLevelContainer = t->position();
  if (auto* t = _enemyLevelContainer.Get()) _initialPositionOfEnemyLevelContainer = t->position();
}

void LevelSpawner::OnDestroy() {
  if (_signalBus && _subscribed) _signalBus->UnsubscribeAll(this);
  _subscribed = false;
}

void LevelSpawner::OnLevelLoaded(const LevelLoadedSignal& signal) {
  // Rejected before Recycle, so a load without data leaves the standing racks and
  // _lastPlayerLevelData as they were.
  if (!signal.PlayerLevelData || !signal.EnemyLevelData) {
    Engine::Debug::LogError("LevelSpawner: a level was loaded without its racks");
    return;
  }
  _lastPlayerLevelData = signal.PlayerLevelData;
  // The old racks go whether or not they are showing: two racks on one side would both take balls.
  if (_currentPlayerLevel || _currentEnemyLevel) Recycle();
  Spawn(*signal.PlayerLevelData, *signal.EnemyLevelData);
  if (auto* rack = _currentPlayerLevel.Get()) rack->SetActive(true);
  if (auto* rack = _currentEnemyLevel.Get()) rack->SetActive(true);
  // Fired after activation and before the movement starts, so handlers are given racks that are
  // already active. A template that gave no object arrives as an empty handle.
  _signalBus->Fire(LevelSpawnedSignal(signal.LevelId, _currentPlayerLevel, _currentEnemyLevel));
  AnimatePlayerLevel();
}

void LevelSpawner::Spawn(const Data::LevelData& playerLevelData, const Data::LevelData& enemyLevelData) {
  if (auto* t = _playerLevelContainer.Get()) t->SetPosition(Lowered(_initialPositionOfPlayerLevelContainer));
  if (auto* t = _enemyLevelContainer.Get()) t->SetPosition(Lowered(_initialPositionOfEnemyLevelContainer));
  SpawnPlayerLevel(playerLevelData.GetTemplate());
  SpawnEnemyLevel(enemyLevelData.GetTemplate());
}

// Prefers the container of this object's scene and falls back to plain instantiation when there is
// no scene or no container. The rack comes back inactive, so the caller has to show it; null means
// the template gave nothing.
Engine::GameObject* LevelSpawner::Instantiate(const Data::ObjectTemplate& levelTemplate, Engine::Transform* parent) {
  Engine::GameObject* rack = nullptr;
  // Through the scene's container, so the rack's components are injected.
  Engine::DiContainer* container = nullptr;
  if (gameObject() && gameObject()->scene())
    container = Engine::DiContexts::Current().ContainerOf(*gameObject()->scene());
  if (container)
    rack = container->InstantiateTemplate(Engine::TemplateSource(levelTemplate.Path()), parent);
  else
    rack = levelTemplate.Instantiate(parent);
  if (!rack) {
    Engine::Debug::LogError("LevelSpawner: the rack template \"" + levelTemplate.Path() + "\" gives no object");
    return nullptr;
  }
  // Resetting the local pose makes the rack sit exactly on its container, whatever offset the
  // template's root had.
  rack->transform()->SetParent(parent, false);
  rack->transform()->SetLocalPosition(Engine::Vector3::zero());
  rack->transform()->SetLocalRotation(Engine::Quaternion::identity());
  rack->transform()->SetLocalScale(Engine::Vector3::one());
  rack->SetActive(false);
  return rack;
}

// The opponent throws at the player's own rack, so it goes into the enemy container and
// _currentEnemyLevel. The dresser gets true for this rack and false for the other.
void LevelSpawner::SpawnPlayerLevel(const Data::ObjectTemplate& levelTemplate) {
  _currentEnemyLevel = Instantiate(levelTemplate, _enemyLevelContainer.Get());
  if (_cupDresser && _currentEnemyLevel) _cupDresser(_currentEnemyLevel.Get(), true);
}

void LevelSpawner::SpawnEnemyLevel(const Data::ObjectTemplate& levelTemplate) {
  _currentPlayerLevel = Instantiate(levelTemplate, _playerLevelContainer.Get());
  if (_cupDresser && _currentPlayerLevel) _cupDresser(_currentPlayerLevel.Get(), false);
}

// Raises the player's target to its home position and lowers the player's own rack;
// AnimateEnemyLevel does the reverse.
void LevelSpawner::AnimatePlayerLevel() {
  if (auto* t = _playerLevelContainer.Get())
    Engine::Tweens::Move(t, _initialPositionOfPlayerLevelContainer, MoveDuration);
  if (auto* t = _enemyLevelContainer.Get())
    Engine::Tweens::Move(t, Lowered(_initialPositionOfEnemyLevelContainer), MoveDuration);
}

void LevelSpawner::AnimateEnemyLevel() {
  if (auto* t = _playerLevelContainer.Get())
    Engine::Tweens::Move(t, Lowered(_initialPositionOfPlayerLevelContainer), MoveDuration);
  if (auto* t = _enemyLevelContainer.Get())
    Engine::Tweens::Move(t, _initialPositionOfEnemyLevelContainer, MoveDuration);
}

void LevelSpawner::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  // With either rack missing, a turn change moves nothing.
  if (!_currentPlayerLevel || !_currentEnemyLevel) return;
  if (signal.IsPlayerTurn)
    AnimatePlayerLevel();
  else
    AnimateEnemyLevel();
}

void LevelSpawner::OnPlayerRevived() {
  if (!_lastPlayerLevelData) return;
  // Only the player's own rack is replaced. The old one must go first, since SpawnPlayerLevel
  // overwrites the handle that reaches it.
  if (auto* own = _currentEnemyLevel.Get()) Engine::Destroy(own);
  SpawnPlayerLevel(_lastPlayerLevelData->GetTemplate());
  if (auto* t = _enemyLevelContainer.Get()) t->SetPosition(Lowered(_initialPositionOfEnemyLevelContainer));
  if (auto* rack = _currentEnemyLevel.Get()) rack->SetActive(true);
  _signalBus->Fire(LevelSpawnedSignal(_lastPlayerLevelData->Id, _currentPlayerLevel, _currentEnemyLevel));
}

void LevelSpawner::Recycle() {
  if (auto* rack = _currentPlayerLevel.Get()) Engine::Destroy(rack);
  if (auto* rack = _currentEnemyLevel.Get()) Engine::Destroy(rack);
  // Emptied by hand, so the handles do not depend on when the destruction takes effect.
  _currentPlayerLevel.Reset();
  _currentEnemyLevel.Reset();
}

}  // namespace Core::Controller::Game

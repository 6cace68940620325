#pragma once
// Game start, house and level signals.

#include "game/signals/signal_types.h"

namespace Signals {

struct GameStartedSignal {};

}  // namespace Signals

namespace Signals::Level {

struct HouseLoadedSignal {
  int Id;
  int Index;  // stored house index
  HouseLoadedSignal(int id, int index);
};

struct HouseEndedSignal {
  int Id;
  int Index;  // the house just finished
  bool IsSuccessful;
  HouseEndedSignal(int id, int index, bool isSuccessful);
};

struct HouseRestartedSignal {};

struct LevelLoadedSignal {
  int LevelId;  // the requested id
  Core::Data::GameMode GameMode;
  std::shared_ptr<const Core::Data::LevelData> PlayerLevelData;  // the player's own rack (formation)
  std::shared_ptr<const Core::Data::LevelData> EnemyLevelData;   // the level's rack, thrown at by the player
  LevelLoadedSignal(int levelId, Core::Data::GameMode gameMode,
                    std::shared_ptr<const Core::Data::LevelData> playerLevelData,
                    std::shared_ptr<const Core::Data::LevelData> enemyLevelData);
};

struct LevelSpawnedSignal {
  int LevelIndex;                                         // the level id
  Engine::Handle<Engine::GameObject> SpawnedPlayerLevel;  // the rack the player throws at
  Engine::Handle<Engine::GameObject> SpawnedEnemyLevel;   // the rack the opponent throws at
  LevelSpawnedSignal(int levelIndex, Engine::Handle<Engine::GameObject> spawnedPlayerLevel,
                     Engine::Handle<Engine::GameObject> spawnedEnemyLevel);
};

struct LevelStartedSignal {
  int LevelId;
  explicit LevelStartedSignal(int levelId);
};

struct LevelQuitSignal {
  int LevelId;
  explicit LevelQuitSignal(int levelId);
};

struct LevelEndedSignal {
  bool IsSuccessful;  // the player won
  int LevelId;
  Core::Data::GameMode GameMode;
  LevelEndedSignal(bool isSuccessful, int levelId, Core::Data::GameMode gameMode);
};

struct BonusLevelStartedSignal {};
struct BonusLevelEndedSignal {};
struct BonusLevelPassedSignal {};

}  // namespace Signals::Level

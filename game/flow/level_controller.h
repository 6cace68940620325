#pragma once
// Moves the player through the game: houses of levels in quick matches, single levels in the
// tournament. Loads, starts, quits and ends levels and advances the stored house and level
// indices after a quick-match level, only once LevelEndedSignal has been handled.

#include <memory>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/game_mode.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/flow/game_modes.h"
#include "game/services/user_progress_store.h"

namespace Core::Controller::Game {

class BonusLevelController;

class LevelController {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, Services::IUserProgressStore, Data::LevelContainer,
                              BonusLevelController>;
  LevelController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                  Services::IUserProgressStore& userData, Data::LevelContainer& levelContainer,
                  BonusLevelController& bonusLevelController);
  ~LevelController();
  LevelController(const LevelController&) = delete;
  LevelController& operator=(const LevelController&) = delete;

  // Stored progress; each setter saves the whole record.
  int CurrentHouseIndex() const;
  void SetCurrentHouseIndex(int value);
  int CurrentHouseLevelIndex() const;
  void SetCurrentHouseLevelIndex(int value);
  int TotalWinCountInCurrentHouse() const;
  void SetTotalWinCountInCurrentHouse(int value);
  int TotalMatchCountInCurrentHouse() const;
  void SetTotalMatchCountInCurrentHouse(int value);

  int NormalizedHouseIndex() const;
  int NormalizedHouseLevelIndex() const;

  void Initialize();
  void LoadHouse(int houseId);
  void LoadQuickMatchLevel();
  void LoadLevel(int levelId, Data::GameMode gameMode);
  void StartLevel();
  void QuitLevel();
  void EndLevel(bool isSuccessful);
  void EndHouse(bool isSuccessful);
  void RestartHouse();
  void IncrementTotalMatchCount();
  void SetGameMode(std::unique_ptr<IGameMode> gameMode);
  // A new default or league mode, as the settings choose.
  std::unique_ptr<IGameMode> MakeHouseGameMode();
  std::unique_ptr<IGameMode> MakeBonusGameMode();

  bool IsInTrainingLevel() const;
  // A quick match while a bonus level is pending; a tournament level never is one.
  bool IsInBonusLevel() const;
  bool IsInLastLevelOfHouse() const;
  int GetRequiredWinCountInCurrentHouse() const;
  int GetTotalLevelCountInCurrentHouse() const;
  int GetTotalLevelCountInHouse(int houseIndex) const;
  int GetPlayedMatchCountInCurrentHouse() const { return _playedLevelCountInCurrentHouse; }

  Data::GameMode CurrentGameModeType = Data::GameMode::QuickMatch;
  int CurrentHouseId = 0;
  int FinishedHouseIndex = 0;
  int CurrentLevelId = 0;
  int FinishedHouseLevelIndex = 0;
  std::shared_ptr<Data::HouseData> CurrentHouse;
  std::shared_ptr<Data::HouseData> FinishedHouse;
  std::shared_ptr<Data::LevelData> CurrentLevel;
  bool IsDuringLevel = false;
  float CompletionDuration = 0;

  IGameMode* GetGameMode() const { return _gameMode.get(); }
  const Data::GameSettings& Settings() const { return _gameSettings; }
  // Expires when the controller goes: work scheduled past a mode's life checks it.
  std::weak_ptr<void> Lifetime() const { return _lifetime; }

 private:
  void OnGameStarted();
  // The house at the normalised index; null (logged) when the catalogue has no house.
  std::shared_ptr<Data::HouseData> HouseAtNormalizedIndex() const;

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Services::IUserProgressStore& _userData;
  Data::LevelContainer& _levelContainer;
  BonusLevelController& _bonusLevelController;
  std::unique_ptr<IGameMode> _gameMode;
  bool _isBonusModeActive = false;
  float _startTime = 0;
  bool _isNewHouseOpened = false;
  int _playedLevelCountInCurrentHouse = 0;
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace Core::Controller::Game

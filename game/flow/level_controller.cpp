/*
 * Keeps the player's place in the houses and takes a level from loading to its result. House and
 * level indices are stored raw and are wrapped into the catalogue's range when a house or level is
 * looked up. Loading picks the matching game mode and fires LevelLoadedSignal, StartLevel opens
 * the period in which a result is accepted, and EndLevel fires LevelEndedSignal, then asks the
 * mode how the indices move. A won house is only flagged at that point; the next ordinary quick
 * match loads its successor.
 */
#include "game/flow/level_controller.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/data/value_bounds.h"
#include "game/flow/bonus_level_controller.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Services::ProgressField;
using namespace Signals::Level;

LevelController::LevelController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                 Services::IUserProgressStore& userData, Data::LevelContainer& levelContainer,
                                 BonusLevelController& bonusLevelController)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _userData(userData),
      _levelContainer(levelContainer),
      _bonusLevelController(bonusLevelController) {
  // The bonus controller keeps a pointer back to this object until the destructor resets it to
  // null, so it has to be alive at both moments.
  _bonusLevelController.AttachLevelController(this);
  _signalBus.Subscribe<Signals::GameStartedSignal>(this, &LevelController::OnGameStarted);
  CurrentGameModeType = Data::GameMode::QuickMatch;
  // The mode receives *this while this constructor is still running; its own constructor just
  // stores the reference and subscribes.
  SetGameMode(MakeHouseGameMode());
}

LevelController::~LevelController() {
  _signalBus.UnsubscribeAll(this);
  _bonusLevelController.AttachLevelController(nullptr);
  if (_gameMode) _gameMode->Clear();
}

int LevelController::CurrentHouseIndex() const { return _userData.GetProgress(ProgressField::LastPlayedHouseIndex); }
void LevelController::SetCurrentHouseIndex(int value) {
  _userData.SetProgress(ProgressField::LastPlayedHouseIndex, value);
  _userData.Save();
}
int LevelController::CurrentHouseLevelIndex() const {
  return _userData.GetProgress(ProgressField::LastPlayedHouseLevelIndex);
}
void LevelController::SetCurrentHouseLevelIndex(int value) {
  _userData.SetProgress(ProgressField::LastPlayedHouseLevelIndex, value);
  _userData.Save();
}
int LevelController::TotalWinCountInCurrentHouse() const {
  return _userData.GetProgress(ProgressField::TotalWinCountInCurrentHouse);
}
void LevelController::SetTotalWinCountInCurrentHouse(int value) {
  _userData.SetProgress(ProgressField::TotalWinCountInCurrentHouse, value);
  _userData.Save();
}
int LevelController::TotalMatchCountInCurrentHouse() const {
  return _userData.GetProgress(ProgressField::TotalMatchCountInCurrentHouse);
}
void LevelController::SetTotalMatchCountInCurrentHouse(int value) {
  _userData.SetProgress(ProgressField::TotalMatchCountInCurrentHouse, value);
  _userData.Save();
}

namespace {
// The % operator keeps the sign of the dividend, so -1 % 5 is -1 and becomes 4 here. The count
// must be above zero; callers rule out empty lists first.
int PositiveModulo(int value, int count) {
  int m = value % count;
  return m < 0 ? m + count : m;
}
}  // namespace

// House 0 is left behind once played, and later indices cycle through the rest. With 4 houses,
// index 3 gives 1 + 2 % 3 = 3 and index 4 gives 1 + 3 % 3 = 1.
int LevelController::NormalizedHouseIndex() const {
  int index = CurrentHouseIndex();
  int count = static_cast<int>(_levelContainer.Houses.size());
  // With the training house alone there is nothing to cycle through: it is played again.
  if (index <= 0 || count <= 1) return 0;
  return 1 + PositiveModulo(index - 1, count - 1);
}

// Returns 0 for an empty house too, so callers check Levels before they index with the result.
int LevelController::NormalizedHouseLevelIndex() const {
  auto house = HouseAtNormalizedIndex();
  if (!house || house->Levels.empty()) return 0;
  return PositiveModulo(CurrentHouseLevelIndex(), static_cast<int>(house->Levels.size()));
}

std::shared_ptr<Data::HouseData> LevelController::HouseAtNormalizedIndex() const {
  if (_levelContainer.Houses.empty()) {
    Engine::Debug::LogError("LevelController: the level catalogue has no house");
    return nullptr;
  }
  return _levelContainer.Houses[static_cast<size_t>(NormalizedHouseIndex())];
}

void LevelController::OnGameStarted() { Initialize(); }

void LevelController::Initialize() {
  CurrentGameModeType = Data::GameMode::QuickMatch;
  auto house = HouseAtNormalizedIndex();
  if (!house) return;
  CurrentHouseId = house->Id;
  if (!house->Levels.empty()) CurrentLevelId = house->Levels[static_cast<size_t>(NormalizedHouseLevelIndex())];
  // The finished indices start out equal to the stored position; EndLevel later sets them to the
  // position of the level just played. The played count is not in the progress store, so it is
  // rebuilt from the level index.
  FinishedHouseIndex = CurrentHouseIndex();
  _playedLevelCountInCurrentHouse = CurrentHouseLevelIndex();
  FinishedHouseLevelIndex = CurrentHouseLevelIndex();
  LoadHouse(CurrentHouseId);
}

void LevelController::LoadHouse(int houseId) {
  CurrentHouseId = houseId;
  CurrentHouse = _levelContainer.FindHouse(houseId);
  if (!CurrentHouse) {
    if (_levelContainer.Houses.empty()) {
      Engine::Debug::LogError("LevelController: the level catalogue has no house");
      return;
    }
    Engine::Debug::LogError("LevelController: no house with id " + std::to_string(houseId) + "; the first one is used");
    CurrentHouse = _levelContainer.Houses.front();
    // The id must follow the fallback house, since HouseLoadedSignal below reports it.
    CurrentHouseId = CurrentHouse->Id;
  }
  // Each load sets the stored match count back to the house's own value, dropping what
  // IncrementTotalMatchCount had added.
  SetTotalMatchCountInCurrentHouse(CurrentHouse->TotalMatchCount);
  _signalBus.Fire(HouseLoadedSignal(CurrentHouseId, CurrentHouseIndex()));
}

void LevelController::LoadQuickMatchLevel() {
  int levelId = 0;
  // A due bonus level goes first and leaves _isNewHouseOpened untouched, so a house opened just
  // before it is loaded by the next ordinary quick match.
  if (_bonusLevelController.ShouldPlayBonusLevel() && !_levelContainer.BonusLevels.empty()) {
    levelId = _levelContainer.BonusLevels[static_cast<size_t>(_bonusLevelController.GetNormalizedBonusLevelIndex())];
    SetGameMode(MakeBonusGameMode());
  } else {
    if (_bonusLevelController.ShouldPlayBonusLevel())
      Engine::Debug::LogError("LevelController: a bonus level is due but the catalogue has none");
    // A bonus mode left over (a bonus level loaded, then a tournament) gives way to a house mode.
    if (_isBonusModeActive) SetGameMode(MakeHouseGameMode());
    // LoadHouse is skipped while the same house goes on, so HouseLoadedSignal is not repeated for
    // every level. A null CurrentHouse means that no earlier load succeeded.
    if (_isNewHouseOpened || !CurrentHouse) {
      _isNewHouseOpened = false;
      if (auto house = HouseAtNormalizedIndex()) LoadHouse(house->Id);
    }
    if (!CurrentHouse || CurrentHouse->Levels.empty()) {
      Engine::Debug::LogError("LevelController: the current house has no level");
      if (_levelContainer.Levels.empty()) return;
      levelId = _levelContainer.Levels.front()->Id;
    } else {
      levelId = CurrentHouse->Levels[static_cast<size_t>(NormalizedHouseLevelIndex())];
    }
  }
  LoadLevel(levelId, Data::GameMode::QuickMatch);
}

void LevelController::LoadLevel(int levelId, Data::GameMode gameMode) {
  if (_levelContainer.Levels.empty()) {
    Engine::Debug::LogError("LevelController: the level catalogue has no level");
    return;
  }
  CurrentLevel = _levelContainer.FindLevel(levelId);
  if (!CurrentLevel) {
    Engine::Debug::LogError("LevelController: no level with id " + std::to_string(levelId) +
                            "; the first one is loaded");
    CurrentLevel = _levelContainer.Levels.front();
  }
  // Only quick matches play the bonus mode: a tournament started while a bonus level is pending
  // is an ordinary match.
  if (gameMode != Data::GameMode::QuickMatch && _isBonusModeActive) SetGameMode(MakeHouseGameMode());
  CurrentGameModeType = gameMode;
  CurrentLevelId = CurrentLevel->Id;
  // The player's rack defaults to the level's own and is swapped for the chosen formation when
  // formations are enabled. CurrentLevel stays as it is and travels beside it in the signal.
  std::shared_ptr<Data::LevelData> playerRack = CurrentLevel;
  if (_gameSettings.FormationEnabled) {
    int formationId = _userData.CurrentFormationLevelId();
    playerRack = _levelContainer.FindLevel(formationId);
    if (!playerRack) {
      Engine::Debug::LogError("LevelController: no formation level with id " + std::to_string(formationId) +
                              "; the level's own rack is used");
      playerRack = CurrentLevel;
    }
  }
  _signalBus.Fire(LevelLoadedSignal(levelId, gameMode, playerRack, CurrentLevel));
}

void LevelController::StartLevel() {
  // A repeated call must not reset _startTime, from which EndLevel works out the duration.
  if (IsDuringLevel) return;
  IsDuringLevel = true;
  _startTime = Engine::Time::unscaledTime();
  _signalBus.Fire(LevelStartedSignal(CurrentLevelId));
  if (IsInBonusLevel()) _signalBus.Fire<BonusLevelStartedSignal>();
}

// Leaves the level without a result: indices, wins and played count stay unchanged, and a later
// EndLevel is ignored because IsDuringLevel is false.
void LevelController::QuitLevel() {
  IsDuringLevel = false;
  _signalBus.Fire(LevelQuitSignal(CurrentLevelId));
}

void LevelController::EndLevel(bool isSuccessful) {
  // The first result wins. If the player gives up just after the enemy was defeated, the second
  // call stops here and cannot move the indices again.
  if (!IsDuringLevel) return;
  IsDuringLevel = false;
  CompletionDuration = Engine::Time::unscaledTime() - _startTime;
  // Taken before the stored indices advance, so these fields still name the level just played.
  FinishedHouseIndex = CurrentHouseIndex();
  FinishedHouseLevelIndex = CurrentHouseLevelIndex();
  _playedLevelCountInCurrentHouse += 1;
  bool quickMatch = CurrentGameModeType == Data::GameMode::QuickMatch;
  // Must come before IsHouseCompleted, because the league mode compares the stored wins including
  // this one. Tournament wins do not count towards a house.
  if (isSuccessful && quickMatch) SetTotalWinCountInCurrentHouse(Data::SaturatingAdd(TotalWinCountInCurrentHouse(), 1));
  _signalBus.Fire(LevelEndedSignal(isSuccessful, CurrentLevelId, CurrentGameModeType));
  // A tournament result ends here and leaves the house and level indices alone.
  if (!quickMatch || !_gameMode) return;
  if (isSuccessful && !_gameMode->IsHouseCompleted()) {
    SetCurrentHouseLevelIndex(Data::SaturatingAdd(CurrentHouseLevelIndex(), 1));
  } else if (isSuccessful) {
    // Runs before the index moves because HouseEndedSignal carries CurrentHouseIndex(): completing
    // house 2 reports 2, then stores house 3, level 0 and no wins.
    EndHouse(true);
    SetCurrentHouseIndex(Data::SaturatingAdd(CurrentHouseIndex(), 1));
    SetCurrentHouseLevelIndex(0);
    SetTotalWinCountInCurrentHouse(0);
    _playedLevelCountInCurrentHouse = 0;
  } else {
    // The mode decides what a loss costs: from index 2 the default mode stores 2 again, the league
    // mode 3.
    SetCurrentHouseLevelIndex(_gameMode->GetNextHouseLevelIndexAtFail());
  }
}

void LevelController::EndHouse(bool isSuccessful) {
  _signalBus.Fire(
      HouseEndedSignal(CurrentHouse ? CurrentHouse->Id : CurrentHouseId, CurrentHouseIndex(), isSuccessful));
  // Only a flag is set here. CurrentHouse keeps pointing at the finished house until
  // LoadQuickMatchLevel loads the new one.
  if (isSuccessful) _isNewHouseOpened = true;
}

// Goes back to the first level of the same house. The house is not reloaded, so HouseLoadedSignal
// does not fire.
void LevelController::RestartHouse() {
  SetCurrentHouseLevelIndex(0);
  FinishedHouseLevelIndex = 0;
  SetTotalWinCountInCurrentHouse(0);
  _playedLevelCountInCurrentHouse = 0;
  _signalBus.Fire<HouseRestartedSignal>();
}

void LevelController::IncrementTotalMatchCount() {
  SetTotalMatchCountInCurrentHouse(Data::SaturatingAdd(TotalMatchCountInCurrentHouse(), 1));
}

void LevelController::SetGameMode(std::unique_ptr<IGameMode> gameMode) {
  // The new mode subscribed itself when it was built, so the old one has to stop listening now, or
  // both would answer the next signal.
  if (_gameMode) _gameMode->Clear();
  _isBonusModeActive = dynamic_cast<BonusLevelGameMode*>(gameMode.get()) != nullptr;
  _gameMode = std::move(gameMode);
}

std::unique_ptr<IGameMode> LevelController::MakeHouseGameMode() {
  if (_gameSettings.LeagueModeEnabled) return std::make_unique<LeagueGameMode>(_signalBus, *this);
  return std::make_unique<DefaultGameMode>(_signalBus, *this);
}

std::unique_ptr<IGameMode> LevelController::MakeBonusGameMode() {
  return std::make_unique<BonusLevelGameMode>(_signalBus, *this);
}

// Tests the raw index, not the normalised one: with a single house, index 1 plays house 0 again
// but no longer counts as training.
bool LevelController::IsInTrainingLevel() const {
  return CurrentGameModeType == Data::GameMode::QuickMatch && CurrentHouseIndex() == 0;
}

bool LevelController::IsInBonusLevel() const {
  return CurrentGameModeType == Data::GameMode::QuickMatch && _bonusLevelController.IsInBonusLevel();
}

bool LevelController::IsInLastLevelOfHouse() const {
  int count = CurrentHouse ? static_cast<int>(CurrentHouse->Levels.size()) : 0;
  // An index beyond the end also counts as the last level. Without a house the count is 0, so
  // index 0 qualifies.
  return CurrentHouseLevelIndex() >= count - 1;
}

int LevelController::GetRequiredWinCountInCurrentHouse() const {
  return CurrentHouse ? CurrentHouse->TotalWinCount : 0;
}

// Reads the house at the stored index, not CurrentHouse. Between winning a house and the next
// load, this is already the new house.
int LevelController::GetTotalLevelCountInCurrentHouse() const {
  auto house = HouseAtNormalizedIndex();
  return house ? static_cast<int>(house->Levels.size()) : 0;
}

// Wraps over the whole list: with 4 houses, index 5 reads house 1 and index -1 reads house 3.
int LevelController::GetTotalLevelCountInHouse(int houseIndex) const {
  int count = static_cast<int>(_levelContainer.Houses.size());
  if (count == 0) return 0;
  return static_cast<int>(
      _levelContainer.Houses[static_cast<size_t>(PositiveModulo(houseIndex, count))]->Levels.size());
}

}  // namespace Core::Controller::Game

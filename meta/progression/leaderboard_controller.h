#pragma once
// Trophies (kept in the player record) and the house leaderboard of the player and nineteen
// generated opponents between the current house's trophy bounds.
//
// Default mode: trophies follow the player's position in the houses. League mode: a running count,
// raised by each win and lowered by each loss.

#include <memory>
#include <vector>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/competitor_data.h"
#include "game/data/flag_container.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/data/rank_container.h"
#include "game/signals/signals.h"
#include "meta/user/user_data_controller.h"

namespace Core::Controller::Game {

class LevelController;
class NicknameGenerator;

class LeaderboardController {
 public:
  static constexpr int CompetitorCountInLeaderboard = 20;

  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, Data::FlagContainer, Data::LevelContainer,
                              Data::RankContainer, Data::User::UserDataController, LevelController, NicknameGenerator>;
  LeaderboardController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                        Data::FlagContainer& flagContainer, Data::LevelContainer& levelContainer,
                        Data::RankContainer& rankContainer, Data::User::UserDataController& userData,
                        LevelController& levelController, NicknameGenerator& nicknameGenerator);
  ~LeaderboardController();
  LeaderboardController(const LeaderboardController&) = delete;
  LeaderboardController& operator=(const LeaderboardController&) = delete;

  int GetHouseTrophyIncreaseAmount(int houseIndex) const;
  int GetHouseTrophyDecreaseAmount(int houseIndex) const;
  int GetLowestTrophyCountInHouse(int houseIndex) const;
  int GetHighestTrophyCountInHouse(int houseIndex) const;
  int GetTotalTrophyCountInHouse(int houseIndex) const;

  // The cached list, built for houseIndex when needed; always from the current house's bounds.
  std::vector<std::shared_ptr<Data::CompetitorData>>& GetHouseLeaderboard(int houseIndex);
  void ReorderCurrentLeaderboard();
  int IndexOfPlayer() const;

  int TrophyCountAfterMatch() const;
  void SetTrophyCountAfterMatch(int value);

  int TrophyCountBeforeMatch = 0;
  std::shared_ptr<Data::CompetitorData> Player;
  std::vector<std::shared_ptr<Data::CompetitorData>> CurrentLeaderboard;

  int StoredLowestTrophyCount() const { return _lowestTrophyCount; }
  int StoredHighestTrophyCount() const { return _highestTrophyCount; }

 private:
  enum class Mode { Default, League, Other };
  Mode CurrentMode() const;
  void StoreBounds();
  // Falls back to the lower end when the range is empty or inverted.
  static int RandomInRange(int minInclusive, int maxExclusive);
  void OnLevelStarted();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnHouseLoaded();
  void OnHouseRestarted();

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Data::FlagContainer& _flagContainer;
  Data::LevelContainer& _levelContainer;
  Data::User::UserDataController& _userData;
  LevelController& _levelController;
  NicknameGenerator& _nicknameGenerator;
  int _cachedHouseIndex = 0;
  int _lowestTrophyCount = 0;
  int _highestTrophyCount = 0;
};

}  // namespace Core::Controller::Game

#pragma once
// The eight-entrant knockout of three rounds. The player's pairing is always the first of its
// round; the other pairings are decided by coin flips when the next round is built.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/competitor_data.h"
#include "game/data/level_container.h"
#include "game/data/rank_container.h"
#include "game/services/user_progress_store.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class LevelController;
class NicknameGenerator;

class TournamentController {
 public:
  static constexpr int RoundCount = 3;

  using Inject = Engine::Deps<Engine::SignalBus, Data::RankContainer, Services::IUserProgressStore, LevelController,
                              Data::LevelContainer, NicknameGenerator>;
  TournamentController(Engine::SignalBus& signalBus, Data::RankContainer& rankContainer,
                       Services::IUserProgressStore& userData, LevelController& levelController,
                       Data::LevelContainer& levelContainer, NicknameGenerator& nicknameGenerator);
  ~TournamentController();
  TournamentController(const TournamentController&) = delete;
  TournamentController& operator=(const TournamentController&) = delete;

  void Setup();
  void MoveToNextRound();
  void EndRound(bool isSuccessful);
  void Clear();
  void LoadRound();
  void StartRound();
  // Empty for a round not built.
  const std::vector<Data::MatchUpData>& GetRoundMatchUps(int round) const;
  // The player's opponent in CurrentRound; null (logged) when no round runs.
  std::shared_ptr<Data::CompetitorData> CurrentOpponent() const;
  // The rank at the stored index; a stored index past the ladder wraps onto it (logged).
  std::shared_ptr<Data::RankData> CurrentRank() const;
  int TotalRankCount() const { return static_cast<int>(_rankContainer.TournamentRanks.size()); }
  std::shared_ptr<Data::CompetitorData> GetMatchUpWinner(Data::MatchUpData& matchUpData);

  int CurrentRound = 0;
  std::shared_ptr<Data::RankData> FinishedRank;

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void CreateRoundMatchUps(int round);
  std::shared_ptr<Data::CompetitorData> NewPlayerEntry() const;
  std::shared_ptr<Data::CompetitorData> NewOpponent() const;
  int RankIndex() const;

  Engine::SignalBus& _signalBus;
  Data::RankContainer& _rankContainer;
  Services::IUserProgressStore& _userData;
  LevelController& _levelController;
  Data::LevelContainer& _levelContainer;
  NicknameGenerator& _nicknameGenerator;
  std::map<int, std::vector<Data::MatchUpData>> _roundMatchUps;
  // The stored rank last reported as outside the ladder: it is read every frame of a match.
  mutable std::optional<int> _reportedStoredRank;
};

}  // namespace Core::Controller::Game

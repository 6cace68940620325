/*
 * Builds a knockout bracket one round at a time and ties it to level loading and the saved rank.
 * Setup makes round 1, and a successful EndRound builds the next round, drawing the winners of the
 * earlier round's other pairings as it does so; a failed one clears the bracket. Loading and
 * starting a level are passed on to the level controller. A level-ended signal moves the stored
 * rank on when the final was won. That check reads CurrentRound, so the signal has to arrive
 * before EndRound raises the number.
 */
#include "game/flow/tournament_controller.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"

namespace Core::Controller::Game {

using Data::CompetitorData;
using Data::MatchUpData;
using Services::ProgressField;

TournamentController::TournamentController(Engine::SignalBus& signalBus, Data::RankContainer& rankContainer,
                                           Services::IUserProgressStore& userData, LevelController& levelController,
                                           Data::LevelContainer& levelContainer, NicknameGenerator& nicknameGenerator)
    : _signalBus(signalBus),
      _rankContainer(rankContainer),
      _userData(userData),
      _levelController(levelController),
      _levelContainer(levelContainer),
      _nicknameGenerator(nicknameGenerator) {
  // The bus is given this object's address, so the destructor has to take the subscription back.
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &TournamentController::OnLevelEnded);
}

TournamentController::~TournamentController() { _signalBus.UnsubscribeAll(this); }

void TournamentController::Setup() {
  CurrentRound = 1;
  CreateRoundMatchUps(CurrentRound);
}

void TournamentController::MoveToNextRound() {
  CurrentRound += 1;
  CreateRoundMatchUps(CurrentRound);
}

void TournamentController::EndRound(bool isSuccessful) {
  if (!isSuccessful) {
    Clear();
    return;
  }
  MoveToNextRound();
}

// Round 0 has no pairings, so CurrentOpponent logs and returns null until the next Setup.
// FinishedRank keeps its value.
void TournamentController::Clear() {
  _roundMatchUps.clear();
  CurrentRound = 0;
}

void TournamentController::LoadRound() {
  const auto& levels = _levelContainer.TournamentLevels;
  if (levels.empty()) {
    Engine::Debug::LogError("TournamentController: the catalogue has no tournament level");
    return;
  }
  // The index stays in range because Range leaves out its upper bound: five levels give 0 to 4.
  int id = levels[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(levels.size())))];
  _levelController.LoadLevel(id, Data::GameMode::Tournament);
}

void TournamentController::StartRound() { _levelController.StartLevel(); }

const std::vector<MatchUpData>& TournamentController::GetRoundMatchUps(int round) const {
  // A shared empty list lets the method return a reference for an unbuilt round without adding an
  // entry to the map.
  static const std::vector<MatchUpData> none;
  auto it = _roundMatchUps.find(round);
  return it == _roundMatchUps.end() ? none : it->second;
}

std::shared_ptr<CompetitorData> TournamentController::CurrentOpponent() const {
  const auto& round = GetRoundMatchUps(CurrentRound);
  if (round.empty()) {
    Engine::Debug::LogError("TournamentController: no bracket for round " + std::to_string(CurrentRound));
    return nullptr;
  }
  return round.front().SecondCompetitor;
}

// Gives -1 for an empty ladder, otherwise an index that is valid in TournamentRanks.
int TournamentController::RankIndex() const {
  int count = TotalRankCount();
  int stored = _userData.GetProgress(ProgressField::TournamentRankIndex);
  if (count == 0) return -1;
  if (stored >= 0 && stored < count) return stored;
  if (_reportedStoredRank != stored)
    Engine::Debug::LogError("TournamentController: stored rank index " + std::to_string(stored) +
                            " lies outside the ladder of " + std::to_string(count));
  _reportedStoredRank = stored;
  // In C++ the remainder takes the sign of the stored value, hence the correction: with five
  // ranks, 7 gives 2, while -1 gives -1 and then 4.
  int m = stored % count;
  return m < 0 ? m + count : m;
}

std::shared_ptr<Data::RankData> TournamentController::CurrentRank() const {
  int index = RankIndex();
  if (index < 0) {
    Engine::Debug::LogError("TournamentController: the rank catalogue has no tournament rank");
    return nullptr;
  }
  return _rankContainer.TournamentRanks[static_cast<size_t>(index)];
}

// Each call draws anew and overwrites IsFirstWon, so it should run once per pairing.
std::shared_ptr<CompetitorData> TournamentController::GetMatchUpWinner(MatchUpData& matchUpData) {
  int draw = Engine::Random::Range(0, 2);
  matchUpData.IsFirstWon = draw == 0;
  return draw == 0 ? matchUpData.FirstCompetitor : matchUpData.SecondCompetitor;
}

std::shared_ptr<CompetitorData> TournamentController::NewPlayerEntry() const {
  return std::make_shared<CompetitorData>(_userData.Nickname());
}

std::shared_ptr<CompetitorData> TournamentController::NewOpponent() const {
  return std::make_shared<CompetitorData>(_nicknameGenerator.GetRandomNickname());
}

// Round 1 has four pairings, round 2 two and round 3 one; another number builds nothing. Rounds 2
// and 3 also write the results into the round before.
void TournamentController::CreateRoundMatchUps(int round) {
  if (round == 1) {
    auto& list = _roundMatchUps[1];
    list.clear();
    list.emplace_back(NewPlayerEntry(), NewOpponent());
    for (int i = 0; i < 3; ++i) list.emplace_back(NewOpponent(), NewOpponent());
  } else if (round == 2) {
    // Indexing creates an empty list when round 1 is absent, which the size check then turns away.
    auto& previous = _roundMatchUps[1];
    if (previous.size() < 4) {
      Engine::Debug::LogError("TournamentController: round 2 needs a full first round");
      return;
    }
    // Adding this entry leaves the reference to round 1 valid, since std::map does not move its
    // elements.
    auto& list = _roundMatchUps[2];
    list.clear();
    previous[0].IsFirstWon = true;
    // Separate statements fix the order of the draws; as arguments of one call they could run in
    // either order.
    auto w1 = GetMatchUpWinner(previous[1]);
    auto w2 = GetMatchUpWinner(previous[2]);
    auto w3 = GetMatchUpWinner(previous[3]);
    list.emplace_back(NewPlayerEntry(), w1);
    list.emplace_back(w2, w3);
  } else if (round == 3) {
    auto& previous = _roundMatchUps[2];
    if (previous.size() < 2) {
      Engine::Debug::LogError("TournamentController: round 3 needs a full second round");
      return;
    }
    previous[0].IsFirstWon = true;
    auto& list = _roundMatchUps[3];
    list.clear();
    list.emplace_back(NewPlayerEntry(), GetMatchUpWinner(previous[1]));
  }
}

void TournamentController::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  if (!signal.IsSuccessful || signal.GameMode != Data::GameMode::Tournament || CurrentRound != RoundCount) return;
  // Taken before the index moves, so it is the rank just played for and not the next one.
  FinishedRank = CurrentRank();
  int count = TotalRankCount();
  if (count == 0) return;
  // After the last rank the ladder starts over: with five ranks, index 4 goes to 0.
  _userData.SetProgress(ProgressField::TournamentRankIndex, (RankIndex() + 1) % count);
  _userData.Save();
}

}  // namespace Core::Controller::Game

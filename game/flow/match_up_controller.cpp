/*
 * Plays out a timed opponent search and calls back whoever waits for its end. StartMatchUp picks
 * the competitor and a random search time at once; two chained timers then fire MatchUpFoundSignal
 * and call EndMatchUp, while Tick reports progress. Quick matches that need no search run the
 * waiting callbacks immediately, so listeners must be registered before StartMatchUp.
 */
#include "game/flow/match_up_controller.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "framework/extensions/generic_extension_methods.h"
#include "framework/json/json_helper.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Data::GameMode;
using namespace Signals::Logic;
using Vennik::RoutineManager;

NicknameGenerator::NicknameGenerator(std::string& nicknameJson) {
  // A parse error is logged and leaves the list empty, so construction still succeeds and
  // GetRandomNickname falls back to its fixed name.
  try {
    _nicknames = Vennik::Utilities::JsonHelper::GetJsonArray<std::string>(nicknameJson);
  } catch (const std::exception& ex) {
    Engine::Debug::LogError(std::string("NicknameGenerator: the nickname list cannot be read: ") + ex.what());
  }
  if (_nicknames.empty()) Engine::Debug::LogError("NicknameGenerator: the nickname list is empty");
}

std::string NicknameGenerator::GetRandomNickname() const {
  if (_nicknames.empty()) return FallbackNickname;
  return Vennik::Extensions::GenericExtensionMethods::GetRandom(_nicknames);
}

MatchUpController::MatchUpController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                     LevelController& levelController, BonusLevelController& bonusLevelController,
                                     TournamentController& tournamentController, NicknameGenerator& nicknameGenerator)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _levelController(levelController),
      _bonusLevelController(bonusLevelController),
      _tournamentController(tournamentController),
      _nicknameGenerator(nicknameGenerator) {}

MatchUpController::~MatchUpController() = default;

void MatchUpController::MatchUpSearchEndListener(std::function<void()> callback) {
  // Calling an empty std::function throws, so empty ones are not stored.
  if (callback) _onMatchUpSearchEnd.push_back(std::move(callback));
}

void MatchUpController::RunEndCallbacks() {
  // The list is moved out first, so a callback may register a new listener without disturbing this
  // loop; the newcomer waits for the next search end.
  auto callbacks = std::move(_onMatchUpSearchEnd);
  _onMatchUpSearchEnd.clear();
  for (auto& callback : callbacks) callback();
}

float MatchUpController::GetMatchUpFoundDuration() const {
  float d = _gameSettings.MatchUpFoundDuration;
  // A setting of 1 gives 0.75 to 1.25 seconds; 0.1 gives 0 to 0.35, as the lower bound is cut off
  // at zero.
  return Engine::Random::Range(std::max(d - FoundDurationSpread, 0.0f), std::max(d + FoundDurationSpread, 0.0f));
}

void MatchUpController::StartMatchUp(GameMode gameMode) {
  if (gameMode == GameMode::QuickMatch &&
      (_levelController.IsInTrainingLevel() || _bonusLevelController.IsInBonusLevel() ||
       !_gameSettings.MatchUpScreenEnabled)) {
    // No signal fires and IsDuringSearch is not set on this path. Tournament matches do not take
    // it, even with the match-up screen disabled.
    RunEndCallbacks();
    return;
  }
  IsDuringSearch = true;
  _signalBus.Fire<MatchUpSearchStartedSignal>();
  _searchStartTime = Engine::Time::unscaledTime();
  _matchUpFoundTime = GetMatchUpFoundDuration();
  if (gameMode == GameMode::QuickMatch) {
    CurrentCompetitor = std::make_shared<Data::CompetitorData>(_nicknameGenerator.GetRandomNickname());
  } else if (gameMode == GameMode::Tournament) {
    CurrentCompetitor = _tournamentController.CurrentOpponent();
  }
  // The timers can outlast the controller, so each checks this token before it touches a member
  // through this.
  std::weak_ptr<int> alive = _alive;
  float endDuration = _gameSettings.MatchUpEndDuration;
  RoutineManager::DoAfterGivenTime(_matchUpFoundTime, [this, alive, endDuration] {
    if (alive.expired()) return;
    _signalBus.Fire(MatchUpFoundSignal(CurrentCompetitor));
    RoutineManager::DoAfterGivenTime(endDuration, [this, alive] {
      if (alive.expired()) return;
      EndMatchUp();
    });
  });
}

void MatchUpController::EndMatchUp() {
  // Cleared before the signal and the callbacks, so a callback that starts another search does not
  // have its flag wiped afterwards.
  IsDuringSearch = false;
  _signalBus.Fire<MatchUpSearchEndedSignal>();
  RunEndCallbacks();
}

void MatchUpController::Tick() {
  if (!IsDuringSearch || !OnDuringSearch) return;
  // Progress is not capped: with a found time of 2 seconds, 3 seconds elapsed give 1.5.
  float elapsed = Engine::Time::unscaledTime() - _searchStartTime;
  // A zero search time is found at once.
  float progress = _matchUpFoundTime > 0 ? elapsed / _matchUpFoundTime : 1.0f;
  OnDuringSearch.Invoke(progress);
}

}  // namespace Core::Controller::Game

/*
 * Decides which thrower in the scene may throw. LevelStartedSignal gathers the throwers and picks
 * the first one; after that the current thrower's own callbacks drive the turns. A throw fires
 * ThrowTurnUsedSignal, and running out of balls schedules ChangeTurn, except in training and bonus
 * levels. SetTurn moves the callbacks to the next thrower and announces it after a further delay.
 * Level end, quit and destruction go through Clear, which stops the timers and outdates a start
 * announcement still waiting.
 */
#include "game/flow/throw_turn_controller.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using namespace Signals::Level;
using namespace Signals::Logic;
using Vennik::RoutineManager;

ThrowTurnController::ThrowTurnController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                         LevelController& levelController)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _levelController(levelController),
      _levelToken(std::make_shared<int>(0)) {
  _signalBus.Subscribe<LevelStartedSignal>(this, &ThrowTurnController::OnLevelStarted);
  _signalBus.Subscribe<LevelEndedSignal>(this, &ThrowTurnController::OnLevelEnded);
  _signalBus.Subscribe<LevelQuitSignal>(this, &ThrowTurnController::OnLevelQuit);
  _signalBus.Subscribe<PlayerDefeatedSignal>(this, &ThrowTurnController::OnPlayerDefeated);
  _signalBus.Subscribe<PlayerRevivedSignal>(this, &ThrowTurnController::OnPlayerRevived);
}

ThrowTurnController::~ThrowTurnController() {
  _signalBus.UnsubscribeAll(this);
  Clear();
}

namespace {
// Every active component implementing IThrower in the loaded scenes, in enumeration order.
std::vector<IThrower*> SceneThrowers() {
  std::vector<IThrower*> out;
  for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes()) {
    for (auto& root : scene->roots()) {
      for (IThrower* t : root->GetComponentsInChildren<IThrower>(false)) {
        auto* component = dynamic_cast<Engine::Component*>(t);
        // A thrower that is not an engine component has no enabled flag to check and is kept.
        if (component && !component->enabled()) continue;
        out.push_back(t);
      }
    }
  }
  return out;
}

IThrower* ScenePlayerThrower() {
  for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes()) {
    for (auto& root : scene->roots()) {
      if (auto* side = root->GetComponentInChildren<IPlayerSide>(false)) {
        // The search stops at the first player side that is a component, even if no IThrower sits
        // beside it; the result is then null.
        if (auto* component = dynamic_cast<Engine::Component*>(side)) return component->GetComponent<IThrower>();
      }
    }
  }
  return nullptr;
}
}  // namespace

void ThrowTurnController::OnLevelStarted() {
  // Entries are appended, so the list must have been emptied by Clear when the previous level
  // ended or was quit.
  for (IThrower* t : SceneThrowers()) _throwers.emplace_back(t);
  Initialize();
  std::weak_ptr<int> token = _levelToken;
  // The number is copied because Clear raises it: if 3 was captured and the level is quit, the
  // token holds 4 and the announcement is dropped. An expired token means the controller itself is
  // gone.
  int level = *_levelToken;
  RoutineManager::DoAfterFixedStep([this, token, level] {
    auto alive = token.lock();
    if (!alive || *alive != level) return;  // the level ended or was quit meanwhile
    FireTurnChanged();
  });
}

void ThrowTurnController::Initialize() {
  // Every thrower is switched off first, so that just the chosen one can throw afterwards.
  for (auto& t : _throwers)
    if (t) t->EnableThrow(false);
  _playerThrower = ScenePlayerThrower();
  if (!_playerThrower) Engine::Debug::LogError("ThrowTurnController: the scene has no player thrower");
  // The bonus level has no opponent figure to wait for: the player starts there.
  if (_levelController.IsInTrainingLevel() || _levelController.IsInBonusLevel()) {
    _currentThrower = _playerThrower;
  } else {
    _currentThrower = GetInitialThrower();
  }
  // IndexOf gives -1 for a null or unlisted thrower. Raising it to 0 keeps the index usable, and
  // ChangeTurn then goes on to entry 1 if there is one.
  _currentThrowerIndex = std::max(0, IndexOf(_currentThrower.Get()));
  if (IThrower* current = _currentThrower.Get()) {
    current->EnableThrow(true);
    Attach(current);
  }
}

IThrower* ThrowTurnController::GetInitialThrower() {
  float draw = Engine::Random::value();
  // The setting is compared directly with the draw: at 0.7, a draw of 0.4 starts with the player
  // and 0.9 with the first other thrower. Without another thrower the result is null and nobody is
  // enabled.
  if (draw <= _gameSettings.PlayerTurnStartPercentage) return _playerThrower.Get();
  for (auto& t : _throwers)
    if (t && t.Get() != _playerThrower.Get()) return t.Get();
  return nullptr;
}

IThrower* ThrowTurnController::GetNextThrower() {
  if (_throwers.empty()) return nullptr;
  if (IThrower* current = _currentThrower.Get()) {
    if (_threwToken) current->OnThrew.Remove(_threwToken);
    _threwToken = 0;
    current->EnableThrow(false);
  }
  return _throwers[static_cast<size_t>((_currentThrowerIndex + 1) % static_cast<int>(_throwers.size()))].Get();
}

// There is one pair of tokens, for the current thrower. Attaching another without Detach would
// lose them and leave the old callbacks connected.
void ThrowTurnController::Attach(IThrower* thrower) {
  _threwToken = thrower->OnThrew.Add([this](int remaining) { OnCurrentThrew(remaining); });
  _finishedToken = thrower->OnBallsFinished.Add([this] { OnBallsFinished(); });
}

void ThrowTurnController::Detach(IThrower* thrower) {
  if (!thrower) return;
  thrower->OnThrew.Remove(_threwToken);
  thrower->OnBallsFinished.Remove(_finishedToken);
  _threwToken = 0;
  _finishedToken = 0;
}

void ThrowTurnController::OnCurrentThrew(int) {
  _signalBus.Fire(ThrowTurnUsedSignal(_currentThrowerIndex, _currentThrower));
}

void ThrowTurnController::OnBallsFinished() {
  if (_levelController.IsInTrainingLevel()) return;
  if (_levelController.IsInBonusLevel()) return;
  // Drops handles of routines that have finished, so the list does not grow with every emptied
  // rack.
  std::erase_if(_pendingTurnChanges, [](const Engine::RoutineHandle& h) { return !h.IsRunning(); });
  // The callback uses a bare this, so its handle is kept: the destructor stops it through Clear.
  _pendingTurnChanges.push_back(RoutineManager::DoAfterGivenTime(TurnChangeDelay, [this] {
    IThrower* current = _currentThrower.Get();
    // Checked again after the delay, because a ball granted meanwhile leaves the amount above zero
    // and the thrower keeps the turn.
    if (current && current->RemainingBallAmount() <= 0 && !_isPlayerDefeated) ChangeTurn();
  }));
}

void ThrowTurnController::StopPendingTurnChanges() {
  for (const auto& h : _pendingTurnChanges) RoutineManager::StopChildRoutine(h);
  _pendingTurnChanges.clear();
}

void ThrowTurnController::ChangeTurn() {
  if (!_levelController.IsDuringLevel) return;
  if (_throwers.empty()) return;
  Engine::Debug::Log("Change Turn");
  // Wraps around at the end: with 2 throwers, index 1 is followed by 0.
  _currentThrowerIndex = (_currentThrowerIndex + 1) % static_cast<int>(_throwers.size());
  SetTurn(_throwers[static_cast<size_t>(_currentThrowerIndex)].Get());
}

// The outgoing thrower is disabled at once, the incoming one is enabled only after
// TurnAnnounceDelay, so neither can throw in between.
void ThrowTurnController::SetTurn(IThrower* thrower) {
  if (IThrower* current = _currentThrower.Get()) {
    Detach(current);
    current->EnableThrow(false);
  }
  _currentThrower = thrower;
  if (thrower) Attach(thrower);
  // A turn set again within the delay replaces the waiting announcement, so the earlier one does
  // not fire as well.
  RoutineManager::StopChildRoutine(_changeTurnRoutine);
  _changeTurnRoutine = RoutineManager::DoAfterGivenTime(TurnAnnounceDelay, [this] {
    IThrower* current = _currentThrower.Get();
    if (!current) return;
    current->EnableThrow(true);
    // OnPlayerRevived calls SetTurn without touching the index, so it is brought back in line with
    // the thrower here.
    _currentThrowerIndex = std::max(0, IndexOf(current));
    FireTurnChanged();
  });
}

void ThrowTurnController::FireTurnChanged() {
  // The null check keeps a missing thrower from passing as the player when both are null.
  bool isPlayer = _currentThrower.Get() != nullptr && _currentThrower.Get() == _playerThrower.Get();
  _signalBus.Fire(ThrowTurnChangedSignal(isPlayer, _currentThrower));
}

// A defeat or a revive cancels a turn change still pending from the last ball: the revived player
// keeps the turn.
void ThrowTurnController::OnPlayerDefeated() {
  // Stopping the timers is not enough: balls that finish after the defeat schedule a new change,
  // which this flag then blocks.
  _isPlayerDefeated = true;
  StopPendingTurnChanges();
}

void ThrowTurnController::OnPlayerRevived() {
  _isPlayerDefeated = false;
  // Must happen now that the flag is down, or an old change could find the player without balls
  // and pass the turn on.
  StopPendingTurnChanges();
  SetTurn(_playerThrower.Get());
}

void ThrowTurnController::OnLevelEnded() {
  _isPlayerDefeated = false;
  Clear();
  RoutineManager::StopChildRoutine(_changeTurnRoutine);
}

void ThrowTurnController::OnLevelQuit() {
  Clear();
  RoutineManager::StopChildRoutine(_changeTurnRoutine);
}

void ThrowTurnController::Clear() {
  RoutineManager::StopChildRoutine(_changeTurnRoutine);
  StopPendingTurnChanges();
  *_levelToken += 1;
  // Removes the callbacks but leaves _currentThrower set. A repeated Clear, as when the destructor
  // follows a level end, finds both tokens at zero.
  Detach(_currentThrower.Get());
  _throwers.clear();
}

int ThrowTurnController::IndexOf(IThrower* thrower) const {
  for (size_t i = 0; i < _throwers.size(); ++i)
    if (_throwers[i].Get() == thrower) return static_cast<int>(i);
  return -1;
}

}  // namespace Core::Controller::Game

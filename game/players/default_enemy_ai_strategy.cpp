/*
 * Computes the opponent's throws and adjusts its strength between levels. Stored points, as a
 * share of MaxPoint, set the aim error when a level loads. A spawned level supplies the cups,
 * GetThrowForce picks one at random and spreads the target by that error, and a cup entry takes
 * the cup off the list. The level's end changes the points, which affect the aim from the next
 * load on.
 */
#include "game/players/default_enemy_ai_strategy.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/prefs/preferences_store.h"
#include "framework/math/physics_helper.h"
#include "game/cups/cup.h"
#include "game/data/value_bounds.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"

namespace Core::Ai {

using namespace Signals::Level;
using namespace Signals::Logic;
using Engine::Vector3;

DefaultEnemyAiStrategy::DefaultEnemyAiStrategy(Engine::SignalBus& signalBus, Data::AiSettings& aiSettings,
                                               Controller::Game::TournamentController& tournamentController,
                                               Controller::Game::LevelController& levelController)
    : _signalBus(signalBus),
      _aiSettings(aiSettings),
      _tournamentController(tournamentController),
      _levelController(levelController) {
  _signalBus.Subscribe<LevelLoadedSignal>(this, &DefaultEnemyAiStrategy::OnLevelLoaded);
  _signalBus.Subscribe<LevelEndedSignal>(this, &DefaultEnemyAiStrategy::OnLevelEnded);
  _signalBus.Subscribe<LevelSpawnedSignal>(this, &DefaultEnemyAiStrategy::OnLevelSpawned);
  _signalBus.Subscribe<BallEnteredToCupSignal>(this, &DefaultEnemyAiStrategy::OnBallEnteredToCup);
}

DefaultEnemyAiStrategy::~DefaultEnemyAiStrategy() { _signalBus.UnsubscribeAll(this); }

// The aim reads the points many times a throw: they are kept in memory and read again only once
// anything was written to the stored preferences since (by this strategy or anyone else).
int DefaultEnemyAiStrategy::GetTotalAiPoint() {
  // The stamp is taken before the value is read, so a write in between shows up as a mismatch.
  // Creating the missing key is itself a write, hence the second look at the stamp.
  uint64_t stamp = Engine::PlayerPrefs::ChangeStamp();
  if (_aiPointKnown && stamp == _aiPointStamp) return _aiPoint;
  if (!Engine::PlayerPrefs::HasKey(TotalAiPointKey)) {
    Engine::PlayerPrefs::SetInt(TotalAiPointKey, 0);
    stamp = Engine::PlayerPrefs::ChangeStamp();
  }
  int points = Engine::PlayerPrefs::GetInt(TotalAiPointKey);
  // A write that came in meanwhile may not be in what was read: keep nothing then.
  _aiPointKnown = Engine::PlayerPrefs::ChangeStamp() == stamp;
  _aiPoint = points;
  _aiPointStamp = stamp;
  return points;
}

void DefaultEnemyAiStrategy::SetTotalAiPoint(int points) {
  // The write itself is expected to move the stamp by exactly one: 7 then 8 keeps the value, while
  // 7 then 9 sends the next read to the store.
  uint64_t before = Engine::PlayerPrefs::ChangeStamp();
  bool stored = Engine::PlayerPrefs::SetInt(TotalAiPointKey, points);
  uint64_t after = Engine::PlayerPrefs::ChangeStamp();
  // Kept only when the write reached the store and no other write came in between.
  _aiPointKnown = stored && after == before + 1;
  _aiPoint = points;
  _aiPointStamp = after;
}

float DefaultEnemyAiStrategy::GetAiPointPercentage() {
  // With no maximum set every opponent is a beginner.
  if (_aiSettings.MaxPoint <= 0) return 0.0f;
  return static_cast<float>(GetTotalAiPoint()) / static_cast<float>(_aiSettings.MaxPoint);
}

float DefaultEnemyAiStrategy::GetHouseAimMarginOfError() {
  // The share is not limited where it is computed, so it is clamped here. With a maximum error of
  // 0.4, a minimum of 0.1 and half the points, the result is 0.4 - 0.3 * 0.5 = 0.25.
  float p = std::clamp(GetAiPointPercentage(), 0.0f, 1.0f);
  return _aiSettings.MaxAimMarginOfError + (_aiSettings.MinAimMarginOfError - _aiSettings.MaxAimMarginOfError) * p;
}

float DefaultEnemyAiStrategy::GetThrowTime() {
  // A MaxThrowTime below MinThrowTime narrows the range to MinThrowTime instead of reversing it.
  return Engine::Random::Range(MinThrowTime, std::max(MinThrowTime, _aiSettings.MaxThrowTime));
}

void DefaultEnemyAiStrategy::IncreaseAiPoint() {
  // With MaxPoint 100, 95 + 10 stores 100; at the other end, DecreaseAiPoint turns 3 - 10 into 0.
  SetTotalAiPoint(std::min(Core::Data::SaturatingAdd(GetTotalAiPoint(), _aiSettings.PointIncreaseAmountAtWin),
                           _aiSettings.MaxPoint));
}

void DefaultEnemyAiStrategy::DecreaseAiPoint() {
  SetTotalAiPoint(std::max(Core::Data::SaturatingAdd(GetTotalAiPoint(), -_aiSettings.PointDecreaseAmountAtLose), 0));
}

std::vector<Cup*> DefaultEnemyAiStrategy::Cups() const {
  std::vector<Cup*> out;
  // Handles are resolved at each call, since a cup may have been destroyed or deactivated after
  // the rack was spawned.
  for (const auto& c : _cups)
    if (Cup* cup = c.Get(); cup && !cup->IsDestroyPending() && cup->gameObject()->activeInHierarchy())
      out.push_back(cup);
  return out;
}

Vector3 DefaultEnemyAiStrategy::GetThrowForce(Vector3 startPoint) {
  std::vector<Cup*> cups = Cups();
  if (cups.empty()) return Vector3::zero();
  Cup* cup = cups[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(cups.size())))];
  Vector3 c = cup->transform()->position();
  Vector3 toCup = c - startPoint;
  float length = toCup.magnitude();
  // A start point on the cup gives no direction; zero then leaves the aim unshifted and avoids
  // dividing by almost nothing.
  Vector3 d = length > 1e-5f ? toCup / length : Vector3::zero();
  Vector3 a = c + d * AimBeyondCup;
  float m = _aimMarginOfError;
  Vector3 target;
  // Each axis is drawn on its own, so targets fill a cube: a.x of 1 with a margin of 0.2 gives 0.8
  // to 1.2.
  target.x = Engine::Random::Range(a.x - m, a.x + m);
  target.y = Engine::Random::Range(a.y - m, a.y + m);
  target.z = Engine::Random::Range(a.z - m, a.z + m);
  Vector3 v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(startPoint, target, ThrowAngle);
  if (!v.IsFinite()) {
    Engine::Debug::LogWarning("DefaultEnemyAiStrategy: no lob reaches the drawn target; aiming at the cup itself");
    // The second try drops the random error but keeps the shift along the throw line. If that
    // fails too, the result is zero, as it is with no cups.
    v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(startPoint, a, ThrowAngle);
    if (!v.IsFinite()) return Vector3::zero();
  }
  return v;
}

void DefaultEnemyAiStrategy::OnLevelLoaded(const LevelLoadedSignal& signal) {
  // Computed afresh at each load, so the round factors below do not pile up from level to level.
  _aimMarginOfError = GetHouseAimMarginOfError();
  if (signal.GameMode != Data::GameMode::Tournament) return;
  int round = _tournamentController.CurrentRound;
  if (round == 3)
    _aimMarginOfError *= FinalMarginFactor;
  else if (round == 2)
    _aimMarginOfError *= SemiFinalMarginFactor;
}

void DefaultEnemyAiStrategy::OnLevelEnded(const LevelEndedSignal& signal) {
  if (_levelController.IsInTrainingLevel() || _levelController.IsInBonusLevel()) return;
  if (signal.IsSuccessful)
    IncreaseAiPoint();
  else
    DecreaseAiPoint();
}

void DefaultEnemyAiStrategy::OnLevelSpawned(const LevelSpawnedSignal& signal) {
  // Cleared even when there is no enemy rack, so cups of the previous level are not aimed at.
  _cups.clear();
  if (auto* rack = signal.SpawnedEnemyLevel.Get())
    for (Cup* cup : rack->GetComponentsInChildren<Cup>(false)) _cups.emplace_back(cup);
}

void DefaultEnemyAiStrategy::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  Cup* entered = signal.Cup.Get();
  // Handles whose cup is already gone are swept out in the same pass.
  _cups.erase(
      std::remove_if(_cups.begin(), _cups.end(), [&](const Engine::Handle<Cup>& c) { return !c || c == entered; }),
      _cups.end());
}

}  // namespace Core::Ai

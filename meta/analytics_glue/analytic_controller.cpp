/*
 * Caches the ids of the two racks when a level loads, then turns the level-end signal into one
 * analytics call. The load signal has to come before the end signal, or the rack numbers would
 * belong to an earlier level. Everything else is read from the injected controllers and settings
 * at the moment of the end signal. The destructor drops the subscriptions, so the bus has to
 * outlive this object.
 */
#include "meta/analytics_glue/analytic_controller.h"

#include "game/flow/level_controller.h"
#include "meta/ads_glue/ads_controller.h"

namespace Core::Controller::Game {

AnalyticController::AnalyticController(Engine::SignalBus& signalBus, LevelController& levelController,
                                       AdsController& adsController, IEnemyAiStrategy* enemyAiStrategy,
                                       Data::AiSettings& aiSettings,
                                       Data::ForceCalculationSettings& forceCalculationSettings,
                                       Services::ILevelAnalytics* analytics)
    : _signalBus(signalBus),
      _levelController(levelController),
      _adsController(adsController),
      _enemyAiStrategy(enemyAiStrategy),
      _aiSettings(aiSettings),
      _forceCalculationSettings(forceCalculationSettings),
      _analytics(analytics) {
  _signalBus.Subscribe<Signals::Level::LevelLoadedSignal>(this, &AnalyticController::OnLevelLoaded);
  _signalBus.Subscribe<Signals::Level::LevelStartedSignal>(this, &AnalyticController::OnLevelStarted);
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &AnalyticController::OnLevelEnded);
}

AnalyticController::~AnalyticController() { _signalBus.UnsubscribeAll(this); }

void AnalyticController::OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal) {
  // A rack id carries its cup count in its hundreds; a missing rack counts as none.
  const int playerId = signal.PlayerLevelData ? signal.PlayerLevelData->Id : 0;
  const int enemyId = signal.EnemyLevelData ? signal.EnemyLevelData->Id : 0;
  _playerFormationId = playerId;
  // Integer division drops the last two digits: 1003 gives 10 cups, 604 gives 6, and an id below
  // 100 gives 0.
  _playerCupCount = playerId / 100;
  _enemyCupCount = enemyId / 100;
}

void AnalyticController::OnLevelStarted() {}

Services::LevelExtraParameters AnalyticController::BuildExtraParameters() const {
  // Without an opponent AI the parameter is still sent, as 0, so the list keeps its length and
  // order.
  const int32_t aiPoint = _enemyAiStrategy ? _enemyAiStrategy->GetTotalAiPoint() : 0;
  // The variant alternative follows the C++ type of each value, so the settings must stay float
  // and the flag bool for the event to keep its types.
  return {
      {"ai_point", aiPoint},
      {"min_aim_margin_of_error", _aiSettings.MinAimMarginOfError},
      {"max_aim_margin_of_error", _aiSettings.MaxAimMarginOfError},
      {"max_force_snap_x", _forceCalculationSettings.MaxForceSnapValueByX},
      {"min_force_snap_x", _forceCalculationSettings.MinForceSnapValueByX},
      {"max_force_snap_z", _forceCalculationSettings.MaxForceSnapValueByZ},
      {"min_force_snap_z", _forceCalculationSettings.MinForceSnapValueByZ},
      {"player_formation_id", int32_t{_playerFormationId}},
      {"player_cup_count", int32_t{_playerCupCount}},
      {"enemy_cup_count", int32_t{_enemyCupCount}},
      {"rewarded_used", _adsController.IsRewardedWatchedDuringLevel},
  };
}

// The house index counts from zero and is reported from one: house 2 goes out as progress 3.
void AnalyticController::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  if (!_analytics) return;
  // Read inside the handler: the level flow advances the house only after the signal.
  _analytics->LogLevelEvent(_levelController.CurrentHouseIndex() + 1, _levelController.CurrentLevelId,
                            signal.IsSuccessful ? Services::LevelStatus::Success : Services::LevelStatus::Fail,
                            static_cast<double>(_levelController.CompletionDuration), BuildExtraParameters());
}

}  // namespace Core::Controller::Game

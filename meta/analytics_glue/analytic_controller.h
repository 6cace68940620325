#pragma once
// Reports every level that ends through the level flow as one level event with eleven extra
// parameters: the opponent's points, the aim and snap tuning, the two racks and whether a
// rewarded video paid out during the level.

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/ai_settings.h"
#include "game/data/force_calculation_settings.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"
#include "meta/analytics_glue/level_analytics.h"

namespace Core::Controller::Game {

class LevelController;
class AdsController;

class AnalyticController {
 public:
  // The opponent AI is a dependency so that it is built, and subscribed to the level end, before
  // this controller: "ai_point" then reads the points after the AI's own update.
  using Inject =
      Engine::Deps<Engine::SignalBus, LevelController, AdsController, Engine::Optional<IEnemyAiStrategy>,
                   Data::AiSettings, Data::ForceCalculationSettings, Engine::Optional<Services::ILevelAnalytics>>;
  AnalyticController(Engine::SignalBus& signalBus, LevelController& levelController, AdsController& adsController,
                     IEnemyAiStrategy* enemyAiStrategy, Data::AiSettings& aiSettings,
                     Data::ForceCalculationSettings& forceCalculationSettings, Services::ILevelAnalytics* analytics);
  ~AnalyticController();
  AnalyticController(const AnalyticController&) = delete;
  AnalyticController& operator=(const AnalyticController&) = delete;

  // The parameters as they would be reported now.
  Services::LevelExtraParameters BuildExtraParameters() const;

 private:
  void OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal);
  void OnLevelStarted();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);

  Engine::SignalBus& _signalBus;
  LevelController& _levelController;
  AdsController& _adsController;
  IEnemyAiStrategy* _enemyAiStrategy;
  Data::AiSettings& _aiSettings;
  Data::ForceCalculationSettings& _forceCalculationSettings;
  Services::ILevelAnalytics* _analytics;
  int _playerFormationId = 0;
  int _playerCupCount = 0;
  int _enemyCupCount = 0;
};

}  // namespace Core::Controller::Game

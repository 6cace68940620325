#pragma once
// Force strategies beside the bound ones: kept for trying throws by hand; nothing binds or calls
// them. The factory makes the strategy the installer would bind.

#include <memory>

#include "engine/di/di_container.h"
#include "game/data/force_calculation_settings.h"
#include "game/data/game_settings.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Throwing {

// A flat push against the drag.
class BasicForceCalculator : public IForceCalculatorStrategy {
 public:
  static constexpr float NormalizeMultiplier = 0.015f;
  static constexpr float MaxVelocityLimitByY = 0;
  static constexpr float MinVelocityLimitByY = 0;

  Engine::Vector3 GetForce(Engine::Vector3 startPoint, Engine::Vector2 dragScreenVector) override;
  // Not implemented: throws std::logic_error.
  float GetForceAmount(Engine::Vector2 dragScreenVector) const;
  float GetNormalizedForceAmount(Engine::Vector2 dragScreenVector) override;
};

// A fixed pitch, a stepped heading and a stepped force along the launch point's forward axis.
class SwipeForceCalculator : public IForceCalculatorStrategy {
 public:
  using Inject = Engine::Deps<Data::ForceCalculationSettings>;
  explicit SwipeForceCalculator(Data::ForceCalculationSettings& settings) : _settings(settings) {}

  Engine::Vector3 GetForce(Engine::Vector3 startPoint, Engine::Vector2 dragScreenVector) override;
  float GetNormalizedForceAmount(Engine::Vector2 dragScreenVector) override;
  float GetHeading(Engine::Vector2 d) const;
  float GetForceAmount(Engine::Vector2 d) const;

 private:
  Data::ForceCalculationSettings& _settings;
};

class ForceCalculatorStrategyFactory {
 public:
  ForceCalculatorStrategyFactory(Data::GameSettings& gameSettings, Engine::DiContainer& container)
      : _gameSettings(gameSettings), _container(container) {}
  // The snap strategy for input types 1 and 2, else the reverse snap, made through the container.
  std::shared_ptr<IForceCalculatorStrategy> Create();

 private:
  Data::GameSettings& _gameSettings;
  Engine::DiContainer& _container;
};

}  // namespace Core::Throwing

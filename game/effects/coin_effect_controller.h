#pragma once
// A burst of coin icons that fly from where coins were won to the coin counter: one icon for
// every two coins.

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/services/coin_item_pool.h"

namespace Engine {
class Transform;
}

namespace Core::Controller::Game {

class CoinEffectController {
 public:
  static constexpr float BurstRadius = 50.0f;  // canvas units around the start
  static constexpr float BurstDuration = 0.5f;
  static constexpr float MinFlightDuration = 1.5f;
  static constexpr float MaxFlightDuration = 2.0f;
  static constexpr float MinFlightDelay = 0.5f;
  static constexpr float MaxFlightDelay = 1.0f;
  static constexpr float ReturnDelay = 0.25f;  // real seconds after arrival
  static constexpr float MinScaleFactor = 0.75f;
  static constexpr float MaxScaleFactor = 1.25f;

  using Inject = Engine::Deps<Engine::SignalBus, Core::Services::ICoinItemPool,
                              Engine::WithId<Engine::Transform, Core::Data::BindingIds::LastInHierarchyUi>>;
  CoinEffectController(Engine::SignalBus& signalBus, Core::Services::ICoinItemPool& pool,
                       Engine::Transform& lastInHierarchy);

  // The number of icons a gain of that many coins shows.
  static int IconCount(int increaseAmount);
  // Flies IconCount(increaseAmount) icons from startLocation to endLocation (canvas world
  // positions). currentAmount is not used.
  void Animate(int increaseAmount, int currentAmount, Engine::Vector2 startLocation, Engine::Vector2 endLocation);
  // Returns every icon still in flight to the pool at once.
  void Clear();
  int ActiveCoinItemCount() const;

 private:
  struct Flight {
    Engine::Handle<Engine::Transform> icon;
    bool returned = false;
  };
  void Return(const std::shared_ptr<Flight>& flight);

  Engine::SignalBus& _signalBus;
  Core::Services::ICoinItemPool& _pool;
  Engine::Handle<Engine::Transform> _lastInHierarchy;
  std::vector<std::shared_ptr<Flight>> _activeCoinItems;
  // Lets delayed callbacks see that this controller is gone.
  std::shared_ptr<CoinEffectController*> _self;
};

}  // namespace Core::Controller::Game

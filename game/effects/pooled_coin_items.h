#pragma once
// The coin burst's icons taken from a memory pool of icon views (the composition root binds it
// over the screens' coin icon pool).

#include "engine/core/game_object.h"
#include "engine/di/deps.h"
#include "game/services/coin_item_pool.h"

namespace Core::Controller::Game {

template <class TView, class TPool = typename TView::Pool>
class PooledCoinItems : public Core::Services::ICoinItemPool {
 public:
  using Inject = Engine::Deps<TPool>;
  explicit PooledCoinItems(TPool& pool) : _pool(pool) {}

  Engine::Transform* Spawn() override {
    TView* view = _pool.Spawn();
    return view ? view->transform() : nullptr;
  }
  void Despawn(Engine::Transform* item) override {
    if (!item) return;
    if (TView* view = item->GetComponent<TView>()) _pool.Despawn(view);
  }

 private:
  TPool& _pool;
};

}  // namespace Core::Controller::Game

#pragma once
// Throws, balls, cups, defeats, turns and the opponent search.

#include "game/signals/signal_types.h"

namespace Signals::Logic {

struct BallThrewSignal {
  Engine::Handle<::Ball> Ball;
  Engine::Handle<IThrower> Thrower;
  BallThrewSignal(Engine::Handle<::Ball> ball, Engine::Handle<IThrower> thrower);
};

struct BallsFinishedSignal {};

struct BallCollidedWithGroundSignal {
  Engine::Handle<::Ball> Ball;
  Engine::Vector3 CollisionPoint;  // first contact of the collision
  BallCollidedWithGroundSignal(Engine::Handle<::Ball> ball, Engine::Vector3 collisionPoint);
};

struct BallEnteredToCupSignal {
  Engine::Handle<::Ball> Ball;
  Engine::Handle<::Cup> Cup;
  BallEnteredToCupSignal(Engine::Handle<::Ball> ball, Engine::Handle<::Cup> cup);
};

// The ball entered without touching the cup first.
struct BallPerfectCollectSignal {
  Engine::Handle<::Cup> Cup;
  explicit BallPerfectCollectSignal(Engine::Handle<::Cup> cup);
};

// The ball touched the table before entering the cup.
struct BounceShotOccuredSignal {
  Engine::Handle<::Ball> ThrewBall;
  Engine::Handle<::Cup> EnteredCup;
  BounceShotOccuredSignal(Engine::Handle<::Ball> threwBall, Engine::Handle<::Cup> enteredCup);
};

struct BallMissedSignal {
  Engine::Handle<::Ball> Ball;
  explicit BallMissedSignal(Engine::Handle<::Ball> ball);
};

struct EnemyDefeatedSignal {
  Engine::Handle<::Enemy> Enemy;
  explicit EnemyDefeatedSignal(Engine::Handle<::Enemy> enemy);
};

struct PlayerDefeatedSignal {};
struct PlayerGaveUpSignal {};
struct PlayerRevivedSignal {};

struct ThrowTurnChangedSignal {
  bool IsPlayerTurn;
  Engine::Handle<IThrower> Thrower;  // the thrower now on turn
  ThrowTurnChangedSignal(bool isPlayerTurn, Engine::Handle<IThrower> thrower);
};

struct ThrowTurnUsedSignal {
  int Index;  // the thrower's position in the turn list
  Engine::Handle<IThrower> Thrower;
  ThrowTurnUsedSignal(int index, Engine::Handle<IThrower> thrower);
};

struct MatchUpSearchStartedSignal {};

struct MatchUpFoundSignal {
  std::shared_ptr<Core::Data::CompetitorData> Opponent;
  explicit MatchUpFoundSignal(std::shared_ptr<Core::Data::CompetitorData> opponent);
};

struct MatchUpSearchEndedSignal {};

struct ComboOccuredSignal {
  int ComboCount;
  explicit ComboOccuredSignal(int comboCount);
};

struct ComboEndedSignal {};
struct BallDestroyedSignal {};

}  // namespace Signals::Logic

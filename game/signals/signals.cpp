/*
 * Defines the constructors that fill the signal records, with one parameter per field in the
 * fields' declaration order. Handles, shared pointers and strings come in by value and are moved
 * into the field, which spares a second copy; numbers, enums and vectors are simply copied. No
 * constructor checks its arguments, so empty handles and null pointers pass through to the
 * handlers.
 */
#include "game/signals/signals.h"

namespace Signals::Level {

// Both arguments are ints, so swapping them still compiles; the id comes first and the stored
// index second.
HouseLoadedSignal::HouseLoadedSignal(int id, int index) : Id(id), Index(index) {}

HouseEndedSignal::HouseEndedSignal(int id, int index, bool isSuccessful)
    : Id(id), Index(index), IsSuccessful(isSuccessful) {}

// The two rack pointers share one type, so only their order tells them apart: the player's own
// rack first, the level's rack second.
LevelLoadedSignal::LevelLoadedSignal(int levelId, Core::Data::GameMode gameMode,
                                     std::shared_ptr<const Core::Data::LevelData> playerLevelData,
                                     std::shared_ptr<const Core::Data::LevelData> enemyLevelData)
    : LevelId(levelId),
      GameMode(gameMode),
      PlayerLevelData(std::move(playerLevelData)),
      EnemyLevelData(std::move(enemyLevelData)) {}

// The order here goes by thrower, not by owner: first the rack the player throws at, then the
// player's own rack, which the opponent throws at. That is the reverse of the pair in
// LevelLoadedSignal.
LevelSpawnedSignal::LevelSpawnedSignal(int levelIndex, Engine::Handle<Engine::GameObject> spawnedPlayerLevel,
                                       Engine::Handle<Engine::GameObject> spawnedEnemyLevel)
    : LevelIndex(levelIndex),
      SpawnedPlayerLevel(std::move(spawnedPlayerLevel)),
      SpawnedEnemyLevel(std::move(spawnedEnemyLevel)) {}

LevelStartedSignal::LevelStartedSignal(int levelId) : LevelId(levelId) {}

LevelQuitSignal::LevelQuitSignal(int levelId) : LevelId(levelId) {}

// The result comes first here but last in HouseEndedSignal. int and bool convert into each other
// silently, so a call with the first two arguments swapped still compiles.
LevelEndedSignal::LevelEndedSignal(bool isSuccessful, int levelId, Core::Data::GameMode gameMode)
    : IsSuccessful(isSuccessful), LevelId(levelId), GameMode(gameMode) {}

}  // namespace Signals::Level

namespace Signals::Logic {

// The leading :: names the global class, because inside the record Ball is the field.
BallThrewSignal::BallThrewSignal(Engine::Handle<::Ball> ball, Engine::Handle<IThrower> thrower)
    : Ball(std::move(ball)), Thrower(std::move(thrower)) {}

BallCollidedWithGroundSignal::BallCollidedWithGroundSignal(Engine::Handle<::Ball> ball, Engine::Vector3 collisionPoint)
    : Ball(std::move(ball)), CollisionPoint(collisionPoint) {}

BallEnteredToCupSignal::BallEnteredToCupSignal(Engine::Handle<::Ball> ball, Engine::Handle<::Cup> cup)
    : Ball(std::move(ball)), Cup(std::move(cup)) {}

BallPerfectCollectSignal::BallPerfectCollectSignal(Engine::Handle<::Cup> cup) : Cup(std::move(cup)) {}

BounceShotOccuredSignal::BounceShotOccuredSignal(Engine::Handle<::Ball> threwBall, Engine::Handle<::Cup> enteredCup)
    : ThrewBall(std::move(threwBall)), EnteredCup(std::move(enteredCup)) {}

BallMissedSignal::BallMissedSignal(Engine::Handle<::Ball> ball) : Ball(std::move(ball)) {}

EnemyDefeatedSignal::EnemyDefeatedSignal(Engine::Handle<::Enemy> enemy) : Enemy(std::move(enemy)) {}

ThrowTurnChangedSignal::ThrowTurnChangedSignal(bool isPlayerTurn, Engine::Handle<IThrower> thrower)
    : IsPlayerTurn(isPlayerTurn), Thrower(std::move(thrower)) {}

ThrowTurnUsedSignal::ThrowTurnUsedSignal(int index, Engine::Handle<IThrower> thrower)
    : Index(index), Thrower(std::move(thrower)) {}

MatchUpFoundSignal::MatchUpFoundSignal(std::shared_ptr<Core::Data::CompetitorData> opponent)
    : Opponent(std::move(opponent)) {}

ComboOccuredSignal::ComboOccuredSignal(int comboCount) : ComboCount(comboCount) {}

}  // namespace Signals::Logic

namespace Signals::Common {

// GainLocation stays empty when the caller gives no point, since the declaration defaults it to
// nullopt.
CoinAmountChangedSignal::CoinAmountChangedSignal(int coinAmount, int changeAmount,
                                                 std::optional<Engine::Vector2> gainLocation)
    : CoinAmount(coinAmount), ChangeAmount(changeAmount), GainLocation(gainLocation) {}

SkinViewedSignal::SkinViewedSignal(std::shared_ptr<const Core::Data::SkinData> skinData)
    : SkinData(std::move(skinData)) {}

SkinSelectedSignal::SkinSelectedSignal(std::shared_ptr<const Core::Data::SkinData> skinData)
    : SkinData(std::move(skinData)) {}

CupViewedSignal::CupViewedSignal(std::shared_ptr<const Core::Data::CupData> cupData) : CupData(std::move(cupData)) {}

CupSelectedSignal::CupSelectedSignal(std::shared_ptr<const Core::Data::CupData> cupData)
    : CupData(std::move(cupData)) {}

// A null formationData is stored as it is, so viewing an id that has no formation can still be
// announced.
FormationViewedSignal::FormationViewedSignal(int levelId,
                                             std::shared_ptr<const Core::Data::FormationData> formationData)
    : LevelId(levelId), FormationData(std::move(formationData)) {}

FormationSelectedSignal::FormationSelectedSignal(int levelId) : LevelId(levelId) {}

EnvironmentCreatedSignal::EnvironmentCreatedSignal(Engine::Handle<Engine::GameObject> environment)
    : Environment(std::move(environment)) {}

NicknameChangedSignal::NicknameChangedSignal(std::string nickname) : Nickname(std::move(nickname)) {}

UserRankIncreaseSignal::UserRankIncreaseSignal(std::shared_ptr<const Core::Data::RankData> rankData)
    : RankData(std::move(rankData)) {}

}  // namespace Signals::Common

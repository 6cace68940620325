/*
 * Checks the signal records both at compile time and at run time. Static assertions pin the number
 * of listed types and the ways a record may be constructed, so a breach stops the build. The first
 * test then builds records from known values and reads the fields back through a table of named
 * lambdas. The second runs an engine frame to show that handles in a kept record empty out once
 * their object is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "game/signals/signals.h"

using namespace Core::Data;

namespace {

// Holds types only in its parameter list and makes no object of them. Each listed name must still
// be declared, so removing or renaming a signal breaks the build here.
template <class... T>
struct TypeList {
  // Counts the pack at compile time, duplicates included.
  static constexpr size_t size = sizeof...(T);
};

// The whole catalogue: 49 signal types.
using AllSignals = TypeList<
    Signals::GameStartedSignal, Signals::Level::HouseLoadedSignal, Signals::Level::HouseEndedSignal,
    Signals::Level::HouseRestartedSignal, Signals::Level::LevelLoadedSignal, Signals::Level::LevelSpawnedSignal,
    Signals::Level::LevelStartedSignal, Signals::Level::LevelQuitSignal, Signals::Level::LevelEndedSignal,
    Signals::Level::BonusLevelStartedSignal, Signals::Level::BonusLevelEndedSignal,
    Signals::Level::BonusLevelPassedSignal, Signals::Logic::BallThrewSignal, Signals::Logic::BallsFinishedSignal,
    Signals::Logic::BallCollidedWithGroundSignal, Signals::Logic::BallEnteredToCupSignal,
    Signals::Logic::BallPerfectCollectSignal, Signals::Logic::BounceShotOccuredSignal, Signals::Logic::BallMissedSignal,
    Signals::Logic::EnemyDefeatedSignal, Signals::Logic::PlayerDefeatedSignal, Signals::Logic::PlayerGaveUpSignal,
    Signals::Logic::PlayerRevivedSignal, Signals::Logic::ThrowTurnChangedSignal, Signals::Logic::ThrowTurnUsedSignal,
    Signals::Logic::MatchUpSearchStartedSignal, Signals::Logic::MatchUpFoundSignal,
    Signals::Logic::MatchUpSearchEndedSignal, Signals::Logic::ComboOccuredSignal, Signals::Logic::ComboEndedSignal,
    Signals::Logic::BallDestroyedSignal, Signals::Common::CoinAmountChangedSignal, Signals::Common::SkinViewedSignal,
    Signals::Common::SkinSelectedSignal, Signals::Common::CupViewedSignal, Signals::Common::CupSelectedSignal,
    Signals::Common::FormationViewedSignal, Signals::Common::FormationSelectedSignal,
    Signals::Common::EnvironmentCreatedSignal, Signals::Common::NicknameChangedSignal,
    Signals::Common::StatsChangedSignal, Signals::Common::UserRankIncreaseSignal, Signals::Common::HouseChangedSignal,
    Signals::Tournament::TournamentLoadedSignal, Signals::Tournament::TournamentStartedSignal,
    Signals::Tournament::TournamentEndedSignal, Signals::Tournament::TournamentMatchLoadedSignal,
    Signals::Tournament::TournamentMatchStartedSignal, Signals::Tournament::TournamentMatchEndedSignal>;
// Adding a signal means adding it to the list and raising this number; the check compares the
// list's length and does not discover types by itself.
static_assert(AllSignals::size == 49);

// Records with fields have no default constructor: a firer always states every field.
static_assert(!std::is_default_constructible_v<Signals::Level::LevelEndedSignal>);
// Index and Thrower have no defaults, so leaving either out is a compile error and not a record
// with an unset index.
static_assert(!std::is_default_constructible_v<Signals::Logic::ThrowTurnUsedSignal>);
// An empty record keeps its implicit default constructor, which lets it be fired with nothing to
// fill in.
static_assert(std::is_default_constructible_v<Signals::Level::HouseRestartedSignal>);
// Rests on the constructor being explicit: dropping that keyword would let a plain level id be
// passed where a LevelStartedSignal is expected.
static_assert(!std::is_convertible_v<int, Signals::Level::LevelStartedSignal>, "no silent int -> signal");

// One row of the table: holds builds a record and compares its fields, and name is what a failure
// prints. Wrapping the check in a function delays it until the loop calls it.
struct Case {
  const char* name;
  std::function<bool()> holds;
};

// Where two fields of a record share a type, the row gives them different values, so a constructor
// that mixed them up would fail.
TEST(Signals, ConstructorsSetTheFieldsInOrder) {
  auto level = std::make_shared<LevelData>(LevelData{601, "Racks/Rack601"});
  // Plays the player's own rack; its id 602 differs from the other rack's 601 so that the two
  // pointers can be told apart below.
  auto formation = std::make_shared<LevelData>(LevelData{602, "Racks/Rack602"});
  auto skin = std::make_shared<SkinData>();
  skin->Id = 4;
  auto cup = std::make_shared<CupData>();
  cup->Id = 7;
  auto rank = std::make_shared<RankData>(RankData{"Gold", Engine::Color::yellow(), 500, 2000});
  auto opponent = std::make_shared<CompetitorData>("Ace");
  auto viewed = std::make_shared<FormationData>(FormationData{602, Sprite{"Sprites/Formations/Diamond"}, 300});

  // Some lambdas capture the shared pointers above by reference, which holds because the loop runs
  // them before the test body ends.
  const std::vector<Case> cases = {
      {"house loaded",
       [] {
         Signals::Level::HouseLoadedSignal s(3, 5);
         return s.Id == 3 && s.Index == 5;
       }},
      {"house ended",
       [] {
         Signals::Level::HouseEndedSignal s(2, 4, true);
         return s.Id == 2 && s.Index == 4 && s.IsSuccessful;
       }},
      {"level loaded",
       [&] {
         // The player's rack goes in first, so PlayerLevelData must read 602 and EnemyLevelData
         // 601; the level id 999 matches neither rack.
         Signals::Level::LevelLoadedSignal s(999, GameMode::QuickMatch, formation, level);
         return s.LevelId == 999 && s.GameMode == GameMode::QuickMatch && s.PlayerLevelData->Id == 602 &&
                s.EnemyLevelData->Id == 601;
       }},
      {"level ended",
       [] {
         Signals::Level::LevelEndedSignal s(false, 1003, GameMode::Tournament);
         return !s.IsSuccessful && s.LevelId == 1003 && s.GameMode == GameMode::Tournament;
       }},
      {"level started", [] { return Signals::Level::LevelStartedSignal(604).LevelId == 604; }},
      {"level quit", [] { return Signals::Level::LevelQuitSignal(605).LevelId == 605; }},
      {"ball hit the table",
       [] {
         // A null handle is enough here, since only the storing of the fields is tested and no
         // ball has to exist.
         Signals::Logic::BallCollidedWithGroundSignal s(nullptr, Engine::Vector3(0.5f, 0, 1.25f));
         return !s.Ball && s.CollisionPoint == Engine::Vector3(0.5f, 0, 1.25f);
       }},
      {"bounce shot",
       [] {
         Signals::Logic::BounceShotOccuredSignal s(nullptr, nullptr);
         return !s.ThrewBall && !s.EnteredCup;
       }},
      {"turn changed",
       [] {
         Signals::Logic::ThrowTurnChangedSignal s(true, nullptr);
         return s.IsPlayerTurn && !s.Thrower;
       }},
      {"turn used", [] { return Signals::Logic::ThrowTurnUsedSignal(1, nullptr).Index == 1; }},
      {"opponent found", [&] { return Signals::Logic::MatchUpFoundSignal(opponent).Opponent->Nickname == "Ace"; }},
      {"combo", [] { return Signals::Logic::ComboOccuredSignal(3).ComboCount == 3; }},
      {"coins spent",
       [] {
         // A spend of 250 that leaves 150, so the balance before was 400. The third argument is
         // left out, and GainLocation must then be empty.
         Signals::Common::CoinAmountChangedSignal s(150, -250);
         return s.CoinAmount == 150 && s.ChangeAmount == -250 && !s.GainLocation;
       }},
      {"coins earned at a point",
       [] {
         Signals::Common::CoinAmountChangedSignal s(400, 250, Engine::Vector2(540, 960));
         // GainLocation is tested before it is dereferenced, because reading an empty optional
         // this way is undefined behaviour.
         return s.ChangeAmount == 250 && s.GainLocation && *s.GainLocation == Engine::Vector2(540, 960);
       }},
      {"skin viewed", [&] { return Signals::Common::SkinViewedSignal(skin).SkinData->Id == 4; }},
      {"skin selected", [&] { return Signals::Common::SkinSelectedSignal(skin).SkinData == skin; }},
      {"cup viewed", [&] { return Signals::Common::CupViewedSignal(cup).CupData->Id == 7; }},
      {"cup selected", [&] { return Signals::Common::CupSelectedSignal(cup).CupData == cup; }},
      {"formation viewed",
       [&] {
         Signals::Common::FormationViewedSignal s(602, viewed);
         return s.LevelId == 602 && s.FormationData->Price == 300;
       }},
      {"formation viewed without a formation",
       [] { return Signals::Common::FormationViewedSignal(4242, nullptr).FormationData == nullptr; }},
      {"formation selected", [] { return Signals::Common::FormationSelectedSignal(603).LevelId == 603; }},
      {"nickname", [] { return Signals::Common::NicknameChangedSignal("Zoë").Nickname == "Zoë"; }},
      {"rank", [&] { return Signals::Common::UserRankIncreaseSignal(rank).RankData->TournamentPrize == 2000; }},
  };
  // EXPECT_TRUE records a failure and goes on, so one broken row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.name;
}

// Two records hold a handle to the same object, so a single destruction has to empty both, while
// the handle to the other object stays valid.
TEST(Signals, SceneObjectsAreWeakAndReadNullOnceDestroyed) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::GameObject* far = Engine::GameObject::Create("FarRack");
  Engine::GameObject* own = Engine::GameObject::Create("OwnRack");
  // The first object is the rack the player throws at, the second the rack the opponent throws at.
  Signals::Level::LevelSpawnedSignal spawned(601, far, own);
  Signals::Common::EnvironmentCreatedSignal created(own);
  EXPECT_EQ(spawned.LevelIndex, 601);
  EXPECT_EQ(spawned.SpawnedPlayerLevel.Get(), far);
  EXPECT_EQ(spawned.SpawnedEnemyLevel.Get(), own);

  // A handler that kept the record past the firing must not reach a destroyed rack.
  Engine::Destroy(own);
  // The handles are read only after a frame has run with the fake clock moved 0.02 forward, so the
  // test makes no claim about their state right after Destroy.
  clock->Advance(0.02);
  rt.Frame();
  EXPECT_FALSE(spawned.SpawnedEnemyLevel);
  EXPECT_FALSE(created.Environment);
  EXPECT_EQ(spawned.SpawnedPlayerLevel.Get(), far);
}

}  // namespace

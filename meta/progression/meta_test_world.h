/*
 * Sets up the parts that the progression controllers need and lets a test drive them without a
 * real clock or a stored file. Constructing a World installs the store and declares the signals;
 * Build then makes the record, the progress store, the bonus flow and the level flow, in that
 * order, because each takes references to earlier ones. Tests change settings, defaults or levels
 * first, call Build, and only then make the controller they check. Another Build replaces those
 * objects, so a controller made before it refers to objects that are gone and has to be made
 * again.
 */
#pragma once
// A small game world for the meta layer's tests: a runtime on a fake clock, a signal bus with the
// game's signals, an in-memory preferences store, the player record and the level flow.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/di/signal_bus.h"
#include "engine/prefs/preferences_store.h"
#include "game/data/flag_container.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/data/rank_container.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "game/signals/signals.h"
#include "meta/user/user_data_controller.h"
#include "meta/user/user_progress_store.h"

namespace MetaTest {

// Called from the World constructor, before Build makes anything that could subscribe or fire.
inline void DeclareGameSignals(Engine::SignalBus& b) {
  using namespace Signals::Common;
  using namespace Signals::Level;
  using namespace Signals::Logic;
  b.DeclareSignal<Signals::GameStartedSignal>();
  b.DeclareSignal<CoinAmountChangedSignal>();
  b.DeclareSignal<FormationViewedSignal>();
  b.DeclareSignal<FormationSelectedSignal>();
  b.DeclareSignal<CupViewedSignal>();
  b.DeclareSignal<CupSelectedSignal>();
  b.DeclareSignal<SkinViewedSignal>();
  b.DeclareSignal<SkinSelectedSignal>();
  b.DeclareSignal<BonusLevelStartedSignal>();
  b.DeclareSignal<BonusLevelEndedSignal>();
  b.DeclareSignal<BonusLevelPassedSignal>();
  b.DeclareSignal<HouseLoadedSignal>();
  b.DeclareSignal<HouseEndedSignal>();
  b.DeclareSignal<HouseRestartedSignal>();
  b.DeclareSignal<LevelLoadedSignal>();
  b.DeclareSignal<LevelStartedSignal>();
  b.DeclareSignal<LevelQuitSignal>();
  b.DeclareSignal<LevelEndedSignal>();
  b.DeclareSignal<MatchUpSearchStartedSignal>();
  b.DeclareSignal<MatchUpSearchEndedSignal>();
  b.DeclareSignal<EnemyDefeatedSignal>();
  b.DeclareSignal<PlayerDefeatedSignal>();
  b.DeclareSignal<PlayerRevivedSignal>();
  b.DeclareSignal<PlayerGaveUpSignal>();
  b.DeclareSignal<StatsChangedSignal>();
}

// Houses given by their level counts; level ids 300 + k are shared by all of them.
inline std::shared_ptr<Core::Data::LevelContainer> MakeLevels(const std::vector<int>& levelCounts) {
  using namespace Core::Data;
  auto c = std::make_shared<LevelContainer>();
  // Houses refer only to 300 to 304. The ids 601 and 1003 belong to no house, so a test can load
  // such a level outside the house order.
  for (int id : {300, 301, 302, 303, 304, 601, 1003})
    c->Levels.push_back(std::make_shared<LevelData>(LevelData{id, "Racks/Rack" + std::to_string(id)}));
  int houseId = 1;
  for (int count : levelCounts) {
    auto h = std::make_shared<HouseData>();
    h->Id = houseId++;
    // The remainder keeps ids within the five shared levels: a house of six levels gets 300 to 304
    // and then 300 again.
    for (int k = 0; k < count; ++k) h->Levels.push_back(300 + k % 5);
    // Leaves room for one lost match: a house of three levels needs 3 wins out of 4 matches.
    h->TotalMatchCount = count + 1;
    h->TotalWinCount = count;
    h->TotalThrowCount = 3;
    c->Houses.push_back(h);
  }
  return c;
}

class World {
 public:
  explicit World(std::vector<int> levelCounts = {3, 3, 3, 3}) : levels(MakeLevels(levelCounts)) {
    // PlayerPrefs uses one global store, so each World installs a fresh one and a test starts
    // without values from the test before it.
    Engine::PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
    DeclareGameSignals(bus);
    flags.Flags = {Core::Data::Sprite{"Flags/US"}, Core::Data::Sprite{"Flags/DE"}};
    flags.LanguageFlags = {{"English", Core::Data::Sprite{"Flags/US"}}};
    defaults.ProfileInfo.Nickname = "Me";
    defaults.UserEarning.CoinAmount = 0;
  }
  ~World() {
    // The flow and the record go first, while the store they were made with is still installed.
    Clear();
    Engine::PlayerPrefs::SetStore(nullptr);
  }
  void Clear() {
    // Reverse of the order in Build, so that no object outlives one it refers to.
    level.reset();
    bonus.reset();
    progress.reset();
    user.reset();
  }

  // Makes the record and the level flow; the house and level indices are written first.
  void Build(int houseIndex = 0, int levelIndex = 0) {
    defaults.UserProgress.LastPlayedHouseIndex = houseIndex;
    defaults.UserProgress.LastPlayedHouseLevelIndex = levelIndex;
    Clear();
    user = std::make_unique<Core::Data::User::UserDataController>(defaults, flags, "English");
    // A record stored by an earlier Build would win over the defaults.
    user->Progress().LastPlayedHouseIndex = houseIndex;
    user->Progress().LastPlayedHouseLevelIndex = levelIndex;
    // Wins left in the store by an earlier Build would otherwise count towards the house just set
    // up.
    user->Progress().TotalWinCountInCurrentHouse = 0;
    user->Earning() = defaults.UserEarning;
    user->Save();
    progress = std::make_unique<Core::Data::User::UserProgressStore>(*user);
    bonus = std::make_unique<Core::Controller::Game::BonusLevelController>(bus, settings, *levels, *progress);
    level = std::make_unique<Core::Controller::Game::LevelController>(bus, settings, *progress, *levels, *bonus);
  }

  // Loads, starts and ends the current quick-match level.
  void PlayQuickMatch(bool won) {
    level->LoadQuickMatchLevel();
    level->StartLevel();
    level->EndLevel(won);
  }

  void Frames(double seconds, double dt = 0.02) {
    // The small margin absorbs rounding in the summed t. For 0.1 seconds at 0.02 the loop makes
    // five frames, even if the fifth sum falls just short of 0.1.
    for (double t = 0; t < seconds - 1e-9; t += dt) {
      // The clock moves before the frame runs, so the frame already sees the new time.
      clock->Advance(dt);
      rt.Frame();
    }
  }

  // Members are made in this order: the runtime's options need the clock, and nicknames at the end
  // needs nicknameJson. The objects from Build are declared after the bus and the settings, and so
  // are destroyed before them.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  Core::Data::GameSettings settings;
  Core::Data::FlagContainer flags;
  Core::Data::RankContainer ranks;
  // A test may swap in another catalogue, but has to call Build afterwards, because the
  // controllers are given a reference to the object this points to.
  std::shared_ptr<Core::Data::LevelContainer> levels;
  Core::Data::User::UserData defaults;
  std::string nicknameJson = R"(["Ann","Bob","Cid"])";
  std::unique_ptr<Core::Data::User::UserDataController> user;
  std::unique_ptr<Core::Data::User::UserProgressStore> progress;
  std::unique_ptr<Core::Controller::Game::BonusLevelController> bonus;
  std::unique_ptr<Core::Controller::Game::LevelController> level;
  Core::Controller::Game::NicknameGenerator nicknames{nicknameJson};
};

}  // namespace MetaTest

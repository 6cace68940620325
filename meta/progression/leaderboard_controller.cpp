/*
 * Keeps the player's trophy count in step with the level flow and builds a ranked list of
 * opponents around it. The constructor sets the starting count and the current house's bounds;
 * after that the bus drives the state: a level start notes the count before the match, a level end
 * writes the new count from that note, and loading or restarting a house refreshes the bounds.
 * GetHouseLeaderboard draws opponents from those stored bounds and keeps the list until another
 * house is asked for or the house restarts. Trophy arithmetic saturates at the ends of the int
 * range.
 */
#include "meta/progression/leaderboard_controller.h"

#include <algorithm>
#include <climits>

#include "engine/core/random.h"
#include "framework/extensions/generic_extension_methods.h"
#include "game/data/value_bounds.h"
#include "game/flow/game_modes.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "meta/progression/house_index.h"

namespace Core::Controller::Game {

using Data::CompetitorData;
using Data::SaturatingAdd;
using Data::SaturatingInt;
using Data::SaturatingMultiply;
using namespace Signals::Level;

LeaderboardController::LeaderboardController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                             Data::FlagContainer& flagContainer, Data::LevelContainer& levelContainer,
                                             Data::RankContainer&, Data::User::UserDataController& userData,
                                             LevelController& levelController, NicknameGenerator& nicknameGenerator)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _flagContainer(flagContainer),
      _levelContainer(levelContainer),
      _userData(userData),
      _levelController(levelController),
      _nicknameGenerator(nicknameGenerator) {
  _signalBus.Subscribe<LevelStartedSignal>(this, &LeaderboardController::OnLevelStarted);
  _signalBus.Subscribe<LevelEndedSignal>(this, &LeaderboardController::OnLevelEnded);
  _signalBus.Subscribe<HouseLoadedSignal>(this, &LeaderboardController::OnHouseLoaded);
  _signalBus.Subscribe<HouseRestartedSignal>(this, &LeaderboardController::OnHouseRestarted);
  _cachedHouseIndex = _levelController.CurrentHouseIndex();

  // Default mode derives the count from the position and overwrites the stored one. With three
  // levels per house, base 10 and step 5, house 2 at level 1 gives 75 + 1 * 20 = 95. League mode
  // keeps the stored count, since it can't be worked out from the position.
  int house = _levelController.CurrentHouseIndex();
  if (CurrentMode() == Mode::League)
    TrophyCountBeforeMatch = TrophyCountAfterMatch();
  else
    TrophyCountBeforeMatch = SaturatingInt(static_cast<long long>(GetLowestTrophyCountInHouse(house)) +
                                           static_cast<long long>(_levelController.CurrentHouseLevelIndex()) *
                                               GetHouseTrophyIncreaseAmount(house));
  StoreBounds();
  SetTrophyCountAfterMatch(TrophyCountBeforeMatch);
}

LeaderboardController::~LeaderboardController() { _signalBus.UnsubscribeAll(this); }

// The mode comes from the type of the level controller's game mode object. A null pointer fails
// both casts and gives Other, which has bounds of 0 and leaves the count alone at a level end.
LeaderboardController::Mode LeaderboardController::CurrentMode() const {
  IGameMode* mode = _levelController.GetGameMode();
  if (dynamic_cast<LeagueGameMode*>(mode)) return Mode::League;
  if (dynamic_cast<DefaultGameMode*>(mode)) return Mode::Default;
  return Mode::Other;
}

int LeaderboardController::GetHouseTrophyIncreaseAmount(int houseIndex) const {
  return SaturatingInt(static_cast<long long>(_gameSettings.HouseBaseTrophyReward) +
                       static_cast<long long>(houseIndex) * _gameSettings.TrophyIncreaseAmountAtWin);
}

int LeaderboardController::GetHouseTrophyDecreaseAmount(int houseIndex) const {
  // The product is clamped as a double before the cast, because converting a double outside the
  // integer's range is undefined. The cast drops the fraction: 0.5 of 15 gives 7.
  double amount = static_cast<double>(_gameSettings.TrophyDecreasePercentageAtLose) *
                  static_cast<double>(GetHouseTrophyIncreaseAmount(houseIndex));
  return SaturatingInt(
      static_cast<long long>(std::clamp(amount, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

int LeaderboardController::GetLowestTrophyCountInHouse(int houseIndex) const {
  switch (CurrentMode()) {
    case Mode::League: {
      // Works back from the present count to the one the house began with, by giving back the
      // losses and taking off the wins. With 95 trophies, three matches, two wins, a gain of 20
      // and a loss of 10, that is 95 + 10 - 40 = 65.
      int played = _levelController.GetPlayedMatchCountInCurrentHouse();
      int wins = _levelController.TotalWinCountInCurrentHouse();
      long long sum =
          static_cast<long long>(TrophyCountAfterMatch()) +
          static_cast<long long>(GetHouseTrophyDecreaseAmount(houseIndex)) * (static_cast<long long>(played) - wins) -
          static_cast<long long>(wins) * GetHouseTrophyIncreaseAmount(houseIndex);
      return SaturatingInt(sum);
    }
    case Mode::Default:
      return SumOverHouses(_levelContainer, houseIndex, _gameSettings.HouseBaseTrophyReward,
                           _gameSettings.TrophyIncreaseAmountAtWin);
    case Mode::Other: break;
  }
  return 0;
}

int LeaderboardController::GetHighestTrophyCountInHouse(int houseIndex) const {
  switch (CurrentMode()) {
    // League mode builds on the stored lower bound, not on one worked out for houseIndex, so the
    // result holds only after StoreBounds has set that field for the house.
    case Mode::League: return SaturatingAdd(_lowestTrophyCount, GetTotalTrophyCountInHouse(houseIndex));
    case Mode::Default:
      return SumOverHouses(_levelContainer, SaturatingAdd(houseIndex, 1), _gameSettings.HouseBaseTrophyReward,
                           _gameSettings.TrophyIncreaseAmountAtWin);
    case Mode::Other: break;
  }
  return 0;
}

int LeaderboardController::GetTotalTrophyCountInHouse(int houseIndex) const {
  auto house = CatalogueHouse(_levelContainer, houseIndex);
  int count = 0;
  switch (CurrentMode()) {
    // A league house is worth its required wins, a default house its number of levels; each counts
    // once at the house's step.
    case Mode::League: count = house ? house->TotalWinCount : 0; break;
    case Mode::Default: count = house ? static_cast<int>(house->Levels.size()) : 0; break;
    case Mode::Other: return 0;
  }
  return count <= 0 ? 0 : SaturatingMultiply(count, GetHouseTrophyIncreaseAmount(houseIndex));
}

int LeaderboardController::TrophyCountAfterMatch() const { return _userData.Record().UserEarning.TrophyAmount; }

void LeaderboardController::SetTrophyCountAfterMatch(int value) {
  _userData.Earning().TrophyAmount = value;
  _userData.Save();
}

void LeaderboardController::StoreBounds() {
  int house = _levelController.CurrentHouseIndex();
  // The lower bound has to be stored first, because the league branch of
  // GetHighestTrophyCountInHouse reads it.
  _lowestTrophyCount = GetLowestTrophyCountInHouse(house);
  _highestTrophyCount = GetHighestTrophyCountInHouse(house);
}

int LeaderboardController::RandomInRange(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return Engine::Random::Range(minInclusive, maxExclusive);
}

std::vector<std::shared_ptr<CompetitorData>>& LeaderboardController::GetHouseLeaderboard(int houseIndex) {
  // The returned reference is to the member list itself, so a later rebuild or restart changes
  // what an earlier caller holds.
  if (!CurrentLeaderboard.empty() && houseIndex == _cachedHouseIndex) return CurrentLeaderboard;
  CurrentLeaderboard.clear();
  const auto& record = _userData.Record();
  const auto& flags = _flagContainer.Flags;
  int flagIndex = record.UserEarning.FlagIndex;
  // A flag index outside the list shows no flag rather than reading past it.
  Data::Sprite playerFlag = flagIndex >= 0 && flagIndex < static_cast<int>(flags.size())
                                ? flags[static_cast<size_t>(flagIndex)]
                                : Data::Sprite{};
  Player = std::make_shared<CompetitorData>(record.ProfileInfo.Nickname, playerFlag, TrophyCountBeforeMatch);

  // The upper end is exclusive, so both offsets are 1 to 4. They move the lowest and highest
  // opponent just inside the bounds.
  int a = Engine::Random::Range(1, 5);
  int b = Engine::Random::Range(1, 5);
  // The trophy count is passed as a callable so that it is drawn after the nickname and the flag,
  // which fixes the order of the random draws for each opponent.
  auto opponent = [&](auto trophies) {
    std::string nickname = _nicknameGenerator.GetRandomNickname();
    Data::Sprite flag = flags.empty() ? Data::Sprite{} : Vennik::Extensions::GenericExtensionMethods::GetRandom(flags);
    auto entry = std::make_shared<CompetitorData>(nickname, flag, 0);
    entry->TrophyCount = trophies();
    return entry;
  };
  int low = SaturatingAdd(_lowestTrophyCount, a);
  int high = SaturatingAdd(_highestTrophyCount, -b);
  // The player goes in first; the stable sort then leaves the player above opponents with an equal
  // count.
  CurrentLeaderboard.push_back(Player);
  CurrentLeaderboard.push_back(opponent([&] { return low; }));
  CurrentLeaderboard.push_back(opponent([&] { return high; }));
  // Starts at 3 because the player, the low and the high opponent already fill three places. When
  // the bounds lie close together, low can reach or pass high, and RandomInRange then returns low.
  for (int i = 3; i < CompetitorCountInLeaderboard; ++i)
    CurrentLeaderboard.push_back(opponent([&] { return RandomInRange(low, high); }));
  _cachedHouseIndex = houseIndex;
  ReorderCurrentLeaderboard();
  return CurrentLeaderboard;
}

void LeaderboardController::ReorderCurrentLeaderboard() {
  std::stable_sort(CurrentLeaderboard.begin(), CurrentLeaderboard.end(),
                   [](const auto& x, const auto& y) { return x->TrophyCount > y->TrophyCount; });
}

int LeaderboardController::IndexOfPlayer() const {
  // Looks for the same object, not an equal count. The result is -1 while no list is built, as
  // after a house restart.
  auto it = std::find(CurrentLeaderboard.begin(), CurrentLeaderboard.end(), Player);
  return it == CurrentLeaderboard.end() || !Player ? -1 : static_cast<int>(it - CurrentLeaderboard.begin());
}

void LeaderboardController::OnLevelStarted() { TrophyCountBeforeMatch = TrophyCountAfterMatch(); }

void LeaderboardController::OnHouseLoaded() { StoreBounds(); }

void LeaderboardController::OnHouseRestarted() {
  // Emptying the list makes the next GetHouseLeaderboard draw new opponents even for the same
  // house index.
  CurrentLeaderboard.clear();
  StoreBounds();
}

void LeaderboardController::OnLevelEnded(const LevelEndedSignal& signal) {
  // The flow may already have moved to the next house, so the reward uses the house the level was
  // played in.
  int house = _levelController.FinishedHouseIndex;
  Mode mode = CurrentMode();
  if (signal.IsSuccessful && mode != Mode::Other) {
    // Adds to the count noted at the level start, not to the stored one, so a second end without a
    // new start doesn't add the step twice.
    SetTrophyCountAfterMatch(SaturatingAdd(TrophyCountBeforeMatch, GetHouseTrophyIncreaseAmount(house)));
    if (mode == Mode::League) {
      const auto& current = _levelController.CurrentHouse;
      // The win that completes a league house sets the count to the upper bound, replacing the sum
      // just written, whatever earlier losses took away.
      if (current && _levelController.TotalWinCountInCurrentHouse() >= current->TotalWinCount)
        SetTrophyCountAfterMatch(_highestTrophyCount);
    }
  } else if (!signal.IsSuccessful && mode == Mode::League) {
    SetTrophyCountAfterMatch(SaturatingAdd(TrophyCountBeforeMatch, -GetHouseTrophyDecreaseAmount(house)));
    // A loss can't leave a debt: 4 trophies less 10 would give -6 and are stored as 0.
    if (TrophyCountAfterMatch() < 0) SetTrophyCountAfterMatch(0);
  }
}

}  // namespace Core::Controller::Game

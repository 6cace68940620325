/*
 * Turns a house index of any size into one of the catalogue's houses, and derives level counts,
 * the wrapped stored level index and weighted sums from that one mapping. CatalogueHouse and
 * LevelCountOfHouse look houses up through NormalizedHouseIndex, while SumOverHouses follows the
 * same cycle in closed form, so their results agree. Only NormalizeStoredLevelIndex changes the
 * player record.
 */
#include "meta/progression/house_index.h"

#include <climits>

#include "engine/core/log.h"
#include "game/data/value_bounds.h"

namespace Core::Controller::Game {

int NormalizedHouseIndex(int houseIndex, int houseCount) {
  if (houseIndex <= 0 || houseCount <= 1) return 0;
  // With 4 houses, index 4 gives 1 + 3 % 3 = 1 and index 8 gives 1 + 7 % 3 = 2; house 0 stays out
  // of the cycle.
  return 1 + (houseIndex - 1) % (houseCount - 1);
}

std::shared_ptr<Data::HouseData> CatalogueHouse(const Data::LevelContainer& levels, int houseIndex) {
  if (levels.Houses.empty()) return nullptr;
  int count = static_cast<int>(levels.Houses.size());
  return levels.Houses[static_cast<size_t>(NormalizedHouseIndex(houseIndex, count))];
}

int LevelCountOfHouse(const Data::LevelContainer& levels, int houseIndex) {
  auto house = CatalogueHouse(levels, houseIndex);
  return house ? static_cast<int>(house->Levels.size()) : 0;
}

bool NormalizeStoredLevelIndex(Data::User::UserDataController& user, const Data::LevelContainer& levels,
                               bool leagueMode) {
  if (leagueMode) return false;
  auto& progress = user.Progress();
  int count = LevelCountOfHouse(levels, progress.LastPlayedHouseIndex);
  int stored = progress.LastPlayedHouseLevelIndex;
  if (count <= 0 || (stored >= 0 && stored < count)) return false;
  // Adding count before the second remainder brings a negative index into range: -1 with 3 levels
  // gives (-1 + 3) % 3 = 2.
  int wrapped = ((stored % count) + count) % count;
  Engine::Debug::LogError("The stored level index " + std::to_string(stored) + " lies outside the " +
                          std::to_string(count) + " levels of house " + std::to_string(progress.LastPlayedHouseIndex) +
                          "; level " + std::to_string(wrapped) + " is played.");
  progress.LastPlayedHouseLevelIndex = wrapped;
  user.Save();
  return true;
}

int SumOverHouses(const Data::LevelContainer& levels, int endHouse, int base, int step) {
  if (endHouse <= 0 || levels.Houses.empty()) return 0;
  // Products of a large index, a step and a level count outgrow 64 bits before they are held.
  __extension__ typedef __int128 Wide;
  // Arithmetic series per cycle position: house k = 1 + r + P*j for j = 0 .. m-1.
  auto series = [&](Wide levelCount, Wide firstIndex, Wide period, Wide m) {
    if (m <= 0) return Wide(0);
    return levelCount * (m * (Wide(base) + Wide(step) * firstIndex) + Wide(step) * period * (m * (m - 1) / 2));
  };
  Wide sum = 0;
  int count = static_cast<int>(levels.Houses.size());
  auto levelsOf = [&](int normalized) { return Wide(levels.Houses[static_cast<size_t>(normalized)]->Levels.size()); };
  if (count <= 1) {
    sum = series(levelsOf(0), 0, 1, endHouse);
  } else {
    sum = levelsOf(0) * Wide(base);
    int period = count - 1;
    for (int r = 0; r < period; ++r) {
      Wide first = 1 + r;
      // Counts, rounding up, the houses first, first + period and so on below endHouse. With
      // endHouse 5 and period 3, first 1 gives (5 - 1 + 2) / 3 = 2, for houses 1 and 4.
      Wide m = first < endHouse ? (Wide(endHouse) - first + period - 1) / period : 0;
      sum += series(levelsOf(1 + r), first, period, m);
    }
  }
  // The clamp waits for the full sum, because positive and negative parts may still cancel when
  // base and step differ in sign.
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

}  // namespace Core::Controller::Game

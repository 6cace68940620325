#pragma once
// The catalogue house a house index plays: the training house once, then houses 1.. n-1 in a
// cycle. Every house-size lookup uses it, so bounds and bars match what is played.

#include <memory>

#include "game/data/level_container.h"
#include "meta/user/user_data_controller.h"

namespace Core::Controller::Game {

// 0 for the training house (and for any index when the catalogue has one house or none).
int NormalizedHouseIndex(int houseIndex, int houseCount);
// Null when the catalogue has no house.
std::shared_ptr<Data::HouseData> CatalogueHouse(const Data::LevelContainer& levels, int houseIndex);
int LevelCountOfHouse(const Data::LevelContainer& levels, int houseIndex);
// The sum over the house indices 0 .. endHouse-1 of LevelCountOfHouse(k) * (base + k * step), held
// within the int range. It takes time by the catalogue's size, not by endHouse: a stored index
// may be large.
int SumOverHouses(const Data::LevelContainer& levels, int endHouse, int base, int step);

// Outside league mode the stored level index points into the levels of the catalogue house it
// plays; one past them is brought back by the same wrap the level flow plays, with an error line,
// and the record saved. League mode counts matches there and is left alone. True when changed.
bool NormalizeStoredLevelIndex(Data::User::UserDataController& user, const Data::LevelContainer& levels,
                               bool leagueMode);

}  // namespace Core::Controller::Game

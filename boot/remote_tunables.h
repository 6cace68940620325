#pragma once
// The game's remote tunables as one table: each row names the key, the settings field it drives
// and the rule its remote value must meet. The loader builds its defaults from the fields and
// copies the fetched values back through the same rows, so a key is written in one place.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/data/ai_settings.h"
#include "game/data/formation_container.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/data/reward_settings.h"

namespace Core::Boot {

// The settings objects the tunables live in.
struct TunableTargets {
  Data::GameSettings* game = nullptr;
  Data::RewardSettings* rewards = nullptr;
  Data::AiSettings* ai = nullptr;
};

// What a remote value is checked against beside its type.
struct TunableCatalogues {
  const Data::LevelContainer* levels = nullptr;          // house levels must be levels of it
  const Data::FormationContainer* formations = nullptr;  // gift formations must be formations of it
};

enum class TunableRule {
  Any,
  NonNegative,    // counts, indexes, percentages, margins
  FormationIds,   // every id a formation of the catalogue
};

using TunableField = std::variant<bool*, int*, float*, std::vector<int>*>;
using TunableValue = std::variant<bool, int, float, std::vector<int>>;

struct RemoteTunable {
  const char* key;
  TunableField (*field)(const TunableTargets&);
  TunableRule rule;
};

// The tuning keys in the order they are handed over and read back; "house_info" follows them.
const std::vector<RemoteTunable>& RemoteTunables();
inline constexpr const char* HouseInfoKey = "house_info";

// The field's current value as a default.
nlohmann::json TunableDefault(const RemoteTunable& tunable, const TunableTargets& targets);

// A remote value that passed its checks, or why it did not.
template <class T>
struct Checked {
  std::optional<T> value;
  std::string problem;  // names the value and what is wrong with it
};

// Reads the service's text of one key: booleans only as "true"/"false", invariant numbers, a
// bare JSON array of integers; then the row's rule.
Checked<TunableValue> ReadTunable(const RemoteTunable& tunable, const std::string& text,
                                  const TunableCatalogues& catalogues);
void ApplyTunable(const RemoteTunable& tunable, const TunableTargets& targets, const TunableValue& value);

// "house_info": a non-empty JSON array of houses, each with integer "Id", "TotalWinCount",
// "TotalMatchCount", "TotalThrowCount" (none negative) and a non-empty "Levels" of level ids of
// the catalogue; other members are ignored.
Checked<std::vector<std::shared_ptr<Data::HouseData>>> ReadHouses(const std::string& text,
                                                                   const TunableCatalogues& catalogues);
nlohmann::json HousesDefault(const Data::LevelContainer& levels);

}  // namespace Core::Boot

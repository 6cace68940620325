#pragma once
// The one table of limits a number of the game must keep, wherever it comes from: an authored
// asset, a remote value, or the player's stored record. An asset is refused at start, a remote
// value is discarded, a stored value is brought into range with an error line, so a value that
// passes one path can never break a rule another path keeps.

#include <climits>
#include <optional>
#include <string>

namespace Core::Data {

struct IntBounds {
  int min;
  int max;
  bool Contains(long long value) const { return value >= min && value <= max; }
  int Clamp(long long value) const { return static_cast<int>(value < min ? min : value > max ? max : value); }
  // "must be between 1 and 1000" (or "must be at least 0" when there is no upper limit).
  std::string Rule() const;
  // The rule when value breaks it, else nothing.
  std::optional<std::string> Violation(long long value) const;
};

namespace Bounds {

// A house of the level catalogue (LevelContainer.Houses or the remote "house_info").
// Every house must let a turn throw at least one ball, or no match can end.
inline constexpr IntBounds HouseTotalThrowCount{1, 1000};
inline constexpr IntBounds HouseTotalMatchCount{1, 100000};
inline constexpr IntBounds HouseTotalWinCount{1, 100000};
inline constexpr IntBounds HouseLevelCount{1, 1000};

// The opponent's skill points (AiSettings and their remote values).
inline constexpr IntBounds AiMaxPoint{1, 1000000};
inline constexpr IntBounds AiPointStep{0, 1000000};

// Game settings a remote value may also set.
inline constexpr IntBounds WorldChangeInterval{1, INT_MAX};

// Stored progress. The house index grows without wrapping (catalogue lookups wrap it); the limit
// keeps the trophy and coin sums it feeds finite.
inline constexpr IntBounds StoredHouseIndex{0, 1000000};
inline constexpr IntBounds StoredHouseLevelIndex{0, 1000000};
inline constexpr IntBounds StoredCount{0, INT_MAX};

}  // namespace Bounds

// a + b held within [INT_MIN, INT_MAX]: coins and counts never wrap.
int SaturatingAdd(int a, int b);
// a * b held within [INT_MIN, INT_MAX].
int SaturatingMultiply(int a, int b);
// A 64-bit sum brought into the int range.
int SaturatingInt(long long value);

}  // namespace Core::Data

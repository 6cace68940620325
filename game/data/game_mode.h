/*
 * Gives the game modes fixed 32-bit numbers, with None as zero.
 */
#pragma once

#include <cstdint>

namespace Core::Data {

enum class GameMode : int32_t {
  None = 0,
  QuickMatch = 1,
  Tournament = 2,
};

}  // namespace Core::Data

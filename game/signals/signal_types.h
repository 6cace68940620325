#pragma once
// Types the game signals carry. The gameplay components (ball, cup, thrower, opponent) are scene
// objects held through weak handles, since a handler may keep a reference past the firing; the
// catalogue records are shared with the catalogues.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/data/competitor_data.h"
#include "game/data/formation_container.h"
#include "game/data/game_mode.h"
#include "game/data/level_container.h"
#include "game/data/rank_container.h"
#include "game/data/store_container.h"

namespace Engine {
class GameObject;
}

// Gameplay components, declared with their own modules.
class Ball;
class Cup;
class IThrower;
class Enemy;

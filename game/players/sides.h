#pragma once
// The two sides of the table as scene objects: each carries its controller, its thrower, its
// health and its figure; the opponent's side also a parent for the figure's model.

#include "engine/core/math.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Core::Players {

struct SideObjects {
  Engine::GameObject* player = nullptr;
  Engine::GameObject* enemy = nullptr;
};

// playerLaunchPoint: the player's launch point (the ball launcher); the opponent throws from
// enemyLaunchPosition (world), facing the player.
SideObjects BuildSides(Engine::Transform* playerLaunchPoint, Engine::Vector3 enemyLaunchPosition);

}  // namespace Core::Players

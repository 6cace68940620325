/*
 * Creates the player and enemy objects with thrower, health, controller and figure. Thrower and
 * health are added first because each controller receives them through SetParts.
 */
#include "game/players/sides.h"

#include "engine/core/game_object.h"
#include "game/players/default_thrower.h"
#include "game/players/enemy.h"
#include "game/players/player.h"
#include "game/sides/figure.h"
#include "game/sides/health.h"

namespace Core::Players {

// A null playerLaunchPoint puts the player at the world origin.
SideObjects BuildSides(Engine::Transform* playerLaunchPoint, Engine::Vector3 enemyLaunchPosition) {
  SideObjects sides;
  Engine::Vector3 playerPosition = playerLaunchPoint ? playerLaunchPoint->position() : Engine::Vector3::zero();

  auto* player = Engine::GameObject::Create("Player");
  // Only x and z follow the launch point; the object itself stands at height 0.
  player->transform()->SetPosition({playerPosition.x, 0.0f, playerPosition.z});
  auto* playerThrower = player->AddComponent<DefaultThrower>();
  playerThrower->SetThrowPosition(playerLaunchPoint);
  auto* playerHealth = player->AddComponent<DefaultHealth>();
  player->AddComponent<Player>()->SetParts(playerThrower, playerHealth);
  Sides::BuildFigure(player->transform(), true);
  sides.player = player;

  auto* enemy = Engine::GameObject::Create("Enemy");
  enemy->transform()->SetPosition({enemyLaunchPosition.x, 0.0f, enemyLaunchPosition.z});
  enemy->transform()->SetEulerAngles({0.0f, 180.0f, 0.0f});
  // The enemy's launch point is a tagged child, where the player's thrower is given its point
  // directly. For a launch position of (0, 1.2, 3) the enemy stands at (0, 0, 3) and this child at
  // the full height of 1.2.
  auto* launchPoint = Engine::GameObject::Create("LaunchPoint", enemy->transform());
  launchPoint->SetTag(DefaultThrower::LaunchPointTag);
  // Set in world space after the enemy has been placed and turned, since moving the parent later
  // would carry the child along.
  launchPoint->transform()->SetPosition(enemyLaunchPosition);
  auto* enemyThrower = enemy->AddComponent<DefaultThrower>();
  auto* enemyHealth = enemy->AddComponent<DefaultHealth>();
  enemy->AddComponent<Enemy>()->SetParts(enemyThrower, enemyHealth);
  Sides::BuildFigure(enemy->transform(), false);
  Engine::GameObject::Create("EnemyVisual", enemy->transform())->AddComponent<EnemyVisualBehaviour>();
  sides.enemy = enemy;
  return sides;
}

}  // namespace Core::Players

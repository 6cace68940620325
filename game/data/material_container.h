#pragma once
// Shared materials. A material is shared by every object that uses it, so changing its colour
// (the colour themes do) changes all of them at once.

#include <memory>
#include <string>

#include "engine/rendering/material.h"

namespace Core::Data {

class MaterialContainer {
 public:
  std::shared_ptr<Engine::Material> AdditionalBall;
  std::shared_ptr<Engine::Material> AdditionBallTrail;
  std::shared_ptr<Engine::Material> Ball;
  std::shared_ptr<Engine::Material> BallTrail;
  std::shared_ptr<Engine::Material> Table01;
  std::shared_ptr<Engine::Material> Table02;
  std::shared_ptr<Engine::Material> Player;
  std::shared_ptr<Engine::Material> Enemy;
  std::shared_ptr<Engine::Material> Supporter;
  std::shared_ptr<Engine::Material> WallPattern;
  std::shared_ptr<Engine::Material> WallMain;
  std::shared_ptr<Engine::Material> WallCorner;
  std::shared_ptr<Engine::Material> Floor;
  std::shared_ptr<Engine::Material> EnemyCup;
  std::shared_ptr<Engine::Material> EnemyCupCopy;
  std::shared_ptr<Engine::Material> Cup01;
  std::shared_ptr<Engine::Material> Cup01Copy;
  std::shared_ptr<Engine::Material> Cup02;
  std::shared_ptr<Engine::Material> Cup02Copy;
};

std::shared_ptr<MaterialContainer> LoadMaterialContainer(const std::string& path);

}  // namespace Core::Data

#pragma once
// Shared materials. A material is shared by every object that uses it, so changing its colour
// (the colour themes do) changes all of them at once.

#include <memory>
#include <string>

#include "engine/core/math.h"

namespace Core::Data {

struct SharedMaterial {
  std::string Name;
  Engine::Color Color;
};

class MaterialContainer {
 public:
  std::shared_ptr<SharedMaterial> AdditionalBall;
  std::shared_ptr<SharedMaterial> AdditionBallTrail;
  std::shared_ptr<SharedMaterial> Ball;
  std::shared_ptr<SharedMaterial> BallTrail;
  std::shared_ptr<SharedMaterial> Table01;
  std::shared_ptr<SharedMaterial> Table02;
  std::shared_ptr<SharedMaterial> Player;
  std::shared_ptr<SharedMaterial> Enemy;
  std::shared_ptr<SharedMaterial> Supporter;
  std::shared_ptr<SharedMaterial> WallPattern;
  std::shared_ptr<SharedMaterial> WallMain;
  std::shared_ptr<SharedMaterial> WallCorner;
  std::shared_ptr<SharedMaterial> Floor;
  std::shared_ptr<SharedMaterial> EnemyCup;
  std::shared_ptr<SharedMaterial> EnemyCupCopy;
  std::shared_ptr<SharedMaterial> Cup01;
  std::shared_ptr<SharedMaterial> Cup01Copy;
  std::shared_ptr<SharedMaterial> Cup02;
  std::shared_ptr<SharedMaterial> Cup02Copy;
};

std::shared_ptr<MaterialContainer> LoadMaterialContainer(const std::string& path);

}  // namespace Core::Data

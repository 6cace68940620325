/*
 * Builds the shared materials from the asset, one object per named slot. A table pairs each member
 * name with the field it fills, and a single loop reads the shader and colour and stores the
 * result.
 */
#include "game/data/material_container.h"

#include <utility>

#include "game/data/asset_reader.h"

namespace Core::Data {

std::shared_ptr<MaterialContainer> LoadMaterialContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<MaterialContainer>();
  // The second half of each row is a pointer to a data member, applied to the container at the end
  // of the loop. A new material needs both a field and a row here; a field without a row stays
  // null. The strings must match the asset's member names exactly.
  const std::pair<const char*, std::shared_ptr<Engine::Material> MaterialContainer::*> slots[] = {
      {"AdditionalBall", &MaterialContainer::AdditionalBall},
      {"AdditionBallTrail", &MaterialContainer::AdditionBallTrail},
      {"Ball", &MaterialContainer::Ball},
      {"BallTrail", &MaterialContainer::BallTrail},
      {"Table01", &MaterialContainer::Table01},
      {"Table02", &MaterialContainer::Table02},
      {"Player", &MaterialContainer::Player},
      {"Enemy", &MaterialContainer::Enemy},
      {"Supporter", &MaterialContainer::Supporter},
      {"WallPattern", &MaterialContainer::WallPattern},
      {"WallMain", &MaterialContainer::WallMain},
      {"WallCorner", &MaterialContainer::WallCorner},
      {"Floor", &MaterialContainer::Floor},
      {"EnemyCup", &MaterialContainer::EnemyCup},
      {"EnemyCupCopy", &MaterialContainer::EnemyCupCopy},
      {"Cup01", &MaterialContainer::Cup01},
      {"Cup01Copy", &MaterialContainer::Cup01Copy},
      {"Cup02", &MaterialContainer::Cup02},
      {"Cup02Copy", &MaterialContainer::Cup02Copy},
  };
  for (const auto& [name, slot] : slots) {
    AssetReader mr(r.Member(name));
    // Every slot gets its own Material, even with equal shader and colour, so recolouring one slot
    // leaves the others alone. The slot name is passed along with the shader.
    auto material = std::make_shared<Engine::Material>(mr.NonEmptyText("Shader"), name);
    material->SetColor(mr.Rgba("Color"));
    mr.Finish();
    (*c).*slot = std::move(material);
  }
  r.Finish();
  return c;
}

}  // namespace Core::Data

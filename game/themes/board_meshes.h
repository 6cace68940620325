#pragma once
// The table parts whose mesh the house's board replaces (scene data bound by the installer).

#include <vector>

#include "engine/core/object.h"
#include "engine/rendering/mesh_renderer.h"

namespace Core::Data {

struct BoardMeshes {
  std::vector<Engine::Handle<Engine::MeshFilter>> Filters;
};

}  // namespace Core::Data

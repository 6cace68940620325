#pragma once
// The looks of the room: colour themes, board meshes per house and environments per world.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/data/environment_container.h"
#include "game/data/object_template.h"

namespace Core::Data {

struct ThemeData {
  Engine::Color TableColor01;
  Engine::Color TableColor02;
  Engine::Color WallMainColor;
  Engine::Color WallCornerColor;
  Engine::Color FloorColor;
};

class ThemeContainer {
 public:
  std::vector<std::shared_ptr<ThemeData>> Themes;
  std::vector<std::shared_ptr<ThemeData>> BonusLevelThemes;
  std::vector<EnvironmentData> Environments;
  std::string BoardTemplateDir;
  std::vector<std::string> BoardMeshDirs;
  std::vector<std::string> EnvironmentDirs;

  ObjectTemplate GetBoardTemplate() const { return ObjectTemplate(BoardTemplateDir); }
  // The board mesh of that index (the mesh on the root of the object at BoardMeshDirs[index]);
  // null outside the list.
  std::shared_ptr<Engine::Mesh> GetBoardMesh(int index) const;
  // Null outside the list.
  ObjectTemplate GetEnvironmentTemplate(int index) const;
};

std::shared_ptr<ThemeContainer> LoadThemeContainer(const std::string& path);

}  // namespace Core::Data

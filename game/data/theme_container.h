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
  // The object whose root carries the board mesh of that index; null outside the list.
  ObjectTemplate GetBoardMeshObject(int index) const;
  // Null outside the list.
  ObjectTemplate GetEnvironmentTemplate(int index) const;
};

std::shared_ptr<ThemeContainer> LoadThemeContainer(const std::string& path);

}  // namespace Core::Data

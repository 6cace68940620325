#pragma once
// Environment and city catalogues. The game keeps them as data; nothing reads them yet.

#include <memory>
#include <string>
#include <vector>

#include "game/data/object_template.h"

namespace Core::Data {

class AssetReader;

struct EnvironmentData {
  int Id = 0;
  ObjectTemplate Template;
};

class EnvironmentContainer {
 public:
  std::vector<EnvironmentData> Environments;
};

struct CityData {};

class CityContainer {
 public:
  std::vector<CityData> Cities;
};

// A list member of environment records {Id, Template}; ids unique. The list may be empty.
std::vector<EnvironmentData> ReadEnvironments(AssetReader& reader, const std::string& member);

std::shared_ptr<EnvironmentContainer> LoadEnvironmentContainer(const std::string& path);
std::shared_ptr<CityContainer> LoadCityContainer(const std::string& path);

}  // namespace Core::Data

#pragma once
// Every data asset of the game, each read by its own loader at start, so a broken one stops the
// program before "Game started", naming the file and the member, instead of when a scene or an
// SDK flow first needs it.

#include <functional>
#include <string>
#include <vector>

namespace Core::Data {
struct GameAssets;
}

namespace Core::Boot {

struct DataAssetCheck {
  // What is checked, for messages and tests ("Environment/Table").
  std::string what;
  // Throws Engine::DataError naming the file and the member.
  std::function<void(const Data::GameAssets&)> check;
};

// The loaders beyond the settings and catalogues of Data::GameAssets, in the order they run.
const std::vector<DataAssetCheck>& DataAssetChecks();

// Loads the settings and catalogues, then runs every check over them. Throws Engine::DataError.
Data::GameAssets CheckDataAssets();

}  // namespace Core::Boot

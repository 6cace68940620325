#pragma once
// Flags: the pictures a player may show, and which one each system language starts with.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/data/sprite.h"

namespace Core::Data {

class FlagContainer {
 public:
  // System language name -> flag picture; "English" is always mapped.
  std::map<std::string, Sprite> LanguageFlags;
  std::vector<Sprite> Flags;

  // Index of the first flag that is that picture, or -1.
  int IndexOf(const Sprite& flag) const;
  // The language's flag, else the English one.
  Sprite FlagForLanguage(const std::string& systemLanguage) const;
};

std::shared_ptr<FlagContainer> LoadFlagContainer(const std::string& path);

}  // namespace Core::Data

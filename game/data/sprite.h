#pragma once
// A picture of the game (icon, flag), named by its resources path. Pictures compare by path, so
// "the same picture" is the same path.

#include <string>

namespace Core::Data {

struct Sprite {
  std::string Path;

  bool IsNull() const { return Path.empty(); }
  explicit operator bool() const { return !Path.empty(); }
  bool operator==(const Sprite&) const = default;
};

}  // namespace Core::Data

#pragma once
// Something the store sells for coins.

#include "game/data/sprite.h"

namespace Core::Data {

class ISellable {
 public:
  virtual ~ISellable() = default;
  virtual int GetPrice() const = 0;
  virtual Sprite GetIcon() const = 0;
};

}  // namespace Core::Data

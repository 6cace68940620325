#pragma once
// One editor entry of the scene pool.

#include <string>

namespace Vennik::PoolManager {

struct PoolableObject {
  std::string Name;          // a label for the editor; the pool does not read it
  std::string ItemTemplate;  // path of a registered object template
  int PoolSize = 0;          // copies made when the pool starts
};

}  // namespace Vennik::PoolManager

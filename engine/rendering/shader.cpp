/*
 * Interns property names under one mutex: a map gives the id for a name, and a vector indexed by
 * id gives the name back.
 */
#include "engine/rendering/shader.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace Engine {

namespace {
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names{""};  // index 0 is never handed out
};
Registry& Get() {
  static Registry registry;
  return registry;
}
}  // namespace

int Shader::PropertyToID(std::string_view name) {
  Registry& r = Get();
  std::lock_guard lock(r.mutex);
  // The vector's current size is the next id, so the first name gets 1; a known name adds nothing.
  auto [it, added] = r.ids.try_emplace(std::string(name), static_cast<int>(r.names.size()));
  if (added) r.names.emplace_back(name);
  return it->second;
}

std::string Shader::PropertyName(int id) {
  Registry& r = Get();
  std::lock_guard lock(r.mutex);
  if (id <= 0 || static_cast<size_t>(id) >= r.names.size()) return {};
  return r.names[static_cast<size_t>(id)];
}

}  // namespace Engine

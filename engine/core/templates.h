#pragma once
// Object templates registered by path; instantiating one builds a fresh object tree.

#include <functional>
#include <map>
#include <string>

namespace Engine {

class GameObject;
class Transform;

using TemplateFactory = std::function<GameObject*(Transform* parent)>;

class TemplateRegistry {
 public:
  void Register(const std::string& path, TemplateFactory factory);
  bool Has(const std::string& path) const;
  // Builds a new tree under `parent` (or as a root of the active scene). Unknown paths log an
  // error and return null.
  GameObject* Instantiate(const std::string& path, Transform* parent = nullptr) const;

 private:
  std::map<std::string, TemplateFactory> _factories;
};

// Shorthand for the current runtime's registry.
GameObject* Instantiate(const std::string& path, Transform* parent = nullptr);

}  // namespace Engine

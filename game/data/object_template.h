#pragma once
// A reference to an object template by its resources path. Templates are the engine's registered
// factories; the reference resolves on every use, so nothing is cached.

#include <memory>
#include <string>

namespace Engine {
class GameObject;
class Mesh;
class Transform;
}  // namespace Engine

namespace Core::Data {

class ObjectTemplate {
 public:
  ObjectTemplate() = default;
  explicit ObjectTemplate(std::string path) : _path(std::move(path)) {}

  const std::string& Path() const { return _path; }
  // A null template stands for "nothing" (e.g. an opponent model index out of range).
  bool IsNull() const { return _path.empty(); }
  explicit operator bool() const { return !_path.empty(); }
  bool operator==(const ObjectTemplate&) const = default;

  // Registered with the current runtime.
  bool IsRegistered() const;
  // A fresh object tree; null for a null template, and (with an error line) for an unknown path.
  Engine::GameObject* Instantiate(Engine::Transform* parent = nullptr) const;
  // The shared mesh of the mesh filter on the template's root. Templates are factories, so this
  // builds the object, reads the mesh and destroys the object at once. Null (with an error line)
  // when the template is unknown or its root has no mesh filter; null for a null template.
  std::shared_ptr<Engine::Mesh> GetRootMesh() const;

 private:
  std::string _path;
};

}  // namespace Core::Data

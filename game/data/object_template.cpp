#include "game/data/object_template.h"

#include "engine/core/runtime.h"
#include "engine/core/templates.h"

namespace Core::Data {

bool ObjectTemplate::IsRegistered() const {
  auto* runtime = Engine::Runtime::TryCurrent();
  return !IsNull() && runtime && runtime->Templates().Has(_path);
}

Engine::GameObject* ObjectTemplate::Instantiate(Engine::Transform* parent) const {
  if (IsNull()) return nullptr;
  return Engine::Instantiate(_path, parent);
}

}  // namespace Core::Data

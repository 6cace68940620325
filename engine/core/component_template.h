#pragma once
// A template whose tree is one object carrying a new component of type T.

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/templates.h"

namespace Engine {

template <class T>
void RegisterComponentTemplate(TemplateRegistry& templates, const std::string& path, const std::string& objectName) {
  templates.Register(path, [objectName](Transform* parent) {
    GameObject* go = GameObject::Create(objectName, parent);
    go->AddComponent<T>();
    return go;
  });
}

}  // namespace Engine

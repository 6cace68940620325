#pragma once
// Installers that are scene components (a scene's editor-set installer with its references).
// The scene context runs them in order; Container() is the container they bind into.

#include <memory>

#include "engine/core/component.h"
#include "engine/di/di_container.h"

namespace Engine {

class MonoInstaller : public Component {
 public:
  virtual void InstallBindings() = 0;
  // The container this installer binds into; null before its scene context has run it.
  DiContainer* BoundContainer() const { return _container.lock().get(); }

 protected:
  // Throws DiError (logged) when the installer has not been run by a scene context.
  DiContainer& Container() const;

 private:
  friend class DiContexts;
  std::weak_ptr<DiContainer> _container;
};

}  // namespace Engine

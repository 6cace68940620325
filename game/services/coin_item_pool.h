#pragma once
// The coin icons the coin burst flies. The icons are views of the screens; the game declares what
// it needs of their pool and the composition root binds it over the real pool.

namespace Engine {
class Transform;
}

namespace Core::Services {

class ICoinItemPool {
 public:
  virtual ~ICoinItemPool() = default;
  // An active icon (its transform); null when none can be made.
  virtual Engine::Transform* Spawn() = 0;
  // Takes back an icon that Spawn handed out.
  virtual void Despawn(Engine::Transform* item) = 0;
};

}  // namespace Core::Services

#pragma once
// Services the container runs: initialised after their scene has loaded, ticked by the frame,
// disposed when their scene unloads. A service takes part by being bound to the interface
// (Bind<ITickable>().To<X>(), or BindInterfacesTo<X>()).

namespace Engine {

class IInitializable {
 public:
  virtual ~IInitializable() = default;
  virtual void Initialize() = 0;
};

// Each frame in the update phase, after components' Update.
class ITickable {
 public:
  virtual ~ITickable() = default;
  virtual void Tick() = 0;
};

// Each fixed step, after components' FixedUpdate.
class IFixedTickable {
 public:
  virtual ~IFixedTickable() = default;
  virtual void FixedTick() = 0;
};

// When the container's scene unloads, in the reverse of binding order.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace Engine

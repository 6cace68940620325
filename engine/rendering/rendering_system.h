#pragma once
// The per-runtime registry of what a renderer would draw (renderers, cameras, lights, particle
// systems, each listed once it has woken), the screen size cameras project onto, shared
// built-in assets, and the frame hook that runs particle and trail simulation after LateUpdate.

#include <map>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/rendering/mesh.h"

namespace Engine {

class Runtime;
class Renderer;
class Camera;
class Light;
class ParticleSystem;
class TrailRenderer;
class Material;

class RenderingSystem {
 public:
  // A phone held upright, the canvas's reference size, until a front end says otherwise.
  static constexpr int kDefaultScreenWidth = 1080;
  static constexpr int kDefaultScreenHeight = 1920;

  explicit RenderingSystem(Runtime& runtime);
  ~RenderingSystem();
  RenderingSystem(const RenderingSystem&) = delete;
  RenderingSystem& operator=(const RenderingSystem&) = delete;

  int screenWidth() const { return _width; }
  int screenHeight() const { return _height; }
  // Refused with an error line unless both are positive.
  void SetScreenSize(int width, int height);

  void Register(Renderer* renderer);
  void Register(Camera* camera);
  void Register(Light* light);
  void Register(ParticleSystem* system);

  // Live entries in wake order, active or not; a front end draws those active and enabled.
  std::vector<Renderer*> Renderers() const { return Live(_renderers); }
  std::vector<Camera*> Cameras() const { return Live(_cameras); }
  std::vector<Light*> Lights() const { return Live(_lights); }
  std::vector<ParticleSystem*> ParticleSystems() const { return Live(_particles); }

  // "Default-Material" on the "Standard" shader, shared by primitives made here.
  std::shared_ptr<Material> DefaultMaterial();
  // One shared mesh per primitive kind for this runtime.
  std::shared_ptr<Mesh> PrimitiveMesh(PrimitiveType type);

 private:
  template <class T>
  static std::vector<T*> Live(const std::vector<Handle<T>>& list) {
    std::vector<T*> out;
    for (auto& h : list)
      if (T* p = h.Get()) out.push_back(p);
    return out;
  }
  // Live() into a kept vector, so a frame allocates nothing.
  template <class T>
  static const std::vector<T*>& LiveInto(const std::vector<Handle<T>>& list, std::vector<T*>& out) {
    out.clear();
    for (auto& h : list)
      if (T* p = h.Get()) out.push_back(p);
    return out;
  }
  template <class T>
  static void Add(std::vector<Handle<T>>& list, T* item) {
    for (auto& h : list)
      if (h.Get() == item) return;
    std::erase_if(list, [](auto& h) { return !h; });
    list.emplace_back(item);
  }
  void Simulate();

  Runtime& _runtime;
  int _hook = 0;
  int _width = kDefaultScreenWidth;
  int _height = kDefaultScreenHeight;
  std::vector<Handle<Renderer>> _renderers;
  std::vector<Handle<TrailRenderer>> _trails;
  std::vector<Handle<Camera>> _cameras;
  std::vector<Handle<Light>> _lights;
  std::vector<Handle<ParticleSystem>> _particles;
  std::vector<ParticleSystem*> _particlesNow;
  std::vector<TrailRenderer*> _trailsNow;
  std::shared_ptr<Material> _defaultMaterial;
  std::map<PrimitiveType, std::shared_ptr<Mesh>> _primitives;
};

}  // namespace Engine

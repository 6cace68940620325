/*
 * Converts points between world, viewport and screen space for the view set by the object's
 * transform. A world point goes through ToView into camera axes and is then projected; the way
 * back rebuilds a view point at the depth held in z and returns it through FromView. Screen
 * conversions only scale by the pixel size, and rays reuse the viewport unprojection. Awake
 * registers the camera with the RenderingSystem, whose list main and allCameras search.
 */
#include "engine/rendering/camera.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"

namespace Engine {

namespace {
// Smallest depth magnitude used in the perspective divide, so a point on the camera plane does not
// divide by zero.
constexpr float kMinDepth = 1e-6f;
}

Camera* Camera::main() {
  Runtime* rt = Runtime::TryCurrent();
  if (!rt) return nullptr;
  auto* rendering = rt->TryService<RenderingSystem>();
  if (!rendering) return nullptr;
  for (Camera* c : rendering->Cameras())
    if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  Runtime* rt = Runtime::TryCurrent();
  auto* rendering = rt ? rt->TryService<RenderingSystem>() : nullptr;
  if (!rendering) return out;
  for (Camera* c : rendering->Cameras())
    if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

void Camera::SetFieldOfView(float degrees) { _fieldOfView = Mathf::Clamp(degrees, 0.00001f, 179.0f); }

// Zero, negative, infinite and NaN values are ignored and the previous aspect stays; ResetAspect
// is the way back to the screen's own.
void Camera::SetAspect(float aspect) {
  if (std::isfinite(aspect) && aspect > 0.0f) _aspect = aspect;
}

float Camera::aspect() const {
  if (_aspect > 0.0f) return _aspect;
  return static_cast<float>(pixelWidth()) / static_cast<float>(std::max(1, pixelHeight()));
}

int Camera::pixelWidth() const {
  Runtime* rt = Runtime::TryCurrent();
  return rt ? rt->Service<RenderingSystem>().screenWidth() : RenderingSystem::kDefaultScreenWidth;
}

int Camera::pixelHeight() const {
  Runtime* rt = Runtime::TryCurrent();
  return rt ? rt->Service<RenderingSystem>().screenHeight() : RenderingSystem::kDefaultScreenHeight;
}

// Subtracts the position before undoing the rotation, the exact reverse of FromView; the two must
// stay inverses.
Vector3 Camera::ToView(Vector3 world) const {
  Transform* t = transform();
  if (!t) return world;
  return t->rotation().inverse() * (world - t->position());
}

Vector3 Camera::FromView(Vector3 view) const {
  Transform* t = transform();
  if (!t) return view;
  return t->position() + t->rotation() * view;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 v = ToView(world);
  float a = aspect();
  if (_orthographic) {
    float h = 2.0f * _orthographicSize;
    return {0.5f + v.x / (h * a), 0.5f + v.y / h, v.z};
  }
  // Keeps the sign, so a point just behind the camera stays behind it. The returned z is the
  // unadjusted depth.
  float depth = std::fabs(v.z) < kMinDepth ? (v.z < 0.0f ? -kMinDepth : kMinDepth) : v.z;
  float tanHalf = std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
  // With a 60 degree field of view tanHalf is about 0.577, so at depth 10 a point 5.77 above the
  // axis gives 0.5 + 0.5, the top edge.
  return {0.5f + 0.5f * v.x / (depth * tanHalf * a), 0.5f + 0.5f * v.y / (depth * tanHalf), v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  float a = aspect();
  // The perspective half height grows with depth, so at z 0 every viewport point lands on the
  // camera's position.
  float halfHeight = _orthographic ? _orthographicSize : std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad) * viewport.z;
  Vector3 view{(viewport.x - 0.5f) * 2.0f * halfHeight * a, (viewport.y - 0.5f) * 2.0f * halfHeight, viewport.z};
  return FromView(view);
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  return {viewport.x * static_cast<float>(pixelWidth()), viewport.y * static_cast<float>(pixelHeight()), viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  return {screen.x / static_cast<float>(std::max(1, pixelWidth())),
          screen.y / static_cast<float>(std::max(1, pixelHeight())), screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, _near});
  Vector3 direction;
  if (_orthographic) {
    direction = transform() ? transform()->forward() : Vector3::forward();
  } else {
    Vector3 eye = transform() ? transform()->position() : Vector3::zero();
    // The origin lies on the near plane, so the direction from the eye through it needs a positive
    // near distance.
    direction = (origin - eye).normalized();
  }
  return {origin, direction};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

void Camera::Awake() { Runtime::Current().Service<RenderingSystem>().Register(this); }

}  // namespace Engine

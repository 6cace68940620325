#pragma once
// Cameras: a view from the object's transform (looking along its forward axis, +z) with a
// perspective or orthographic projection onto the screen the rendering system describes.
// Viewport coordinates run 0..1 from the bottom left; z is the depth along the view axis in
// world units. Screen coordinates are pixels from the bottom left. The transform's scale does not
// enter the view.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// What a camera clears before it draws: the sky (our front end fills it with the background
// colour), the background colour, only depth (drawn over the cameras before it), or nothing.
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
 public:
  // The first enabled camera on an active object tagged "MainCamera"; null when there is none.
  static Camera* main();
  // Enabled cameras on active objects, in the order they woke.
  static std::vector<Camera*> allCameras();

  float fieldOfView() const { return _fieldOfView; }  // vertical, degrees
  void SetFieldOfView(float degrees);                 // clamped to 0.00001..179
  // Width over height: the screen's unless set.
  float aspect() const;
  void SetAspect(float aspect);
  void ResetAspect() { _aspect = 0.0f; }
  float nearClipPlane() const { return _near; }
  void SetNearClipPlane(float d) { _near = d; }
  float farClipPlane() const { return _far; }
  void SetFarClipPlane(float d) { _far = d; }
  bool orthographic() const { return _orthographic; }
  void SetOrthographic(bool value) { _orthographic = value; }
  float orthographicSize() const { return _orthographicSize; }  // half the view's height
  void SetOrthographicSize(float size) { _orthographicSize = size; }
  float depth() const { return _depth; }
  void SetDepth(float depth) { _depth = depth; }
  int cullingMask() const { return _cullingMask; }
  void SetCullingMask(int mask) { _cullingMask = mask; }
  Color backgroundColor() const { return _background; }
  void SetBackgroundColor(Color c) { _background = c; }
  CameraClearFlags clearFlags() const { return _clearFlags; }
  void SetClearFlags(CameraClearFlags flags) { _clearFlags = flags; }

  int pixelWidth() const;
  int pixelHeight() const;

  // A point on the camera plane itself (depth 0) is treated as a hair in front of it.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  // From the near plane through the point, away from the camera.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  void Awake() override;

 private:
  Vector3 ToView(Vector3 world) const;
  Vector3 FromView(Vector3 view) const;
  float _fieldOfView = 60.0f;
  float _aspect = 0.0f;  // 0: from the screen
  float _near = 0.3f;
  float _far = 1000.0f;
  bool _orthographic = false;
  float _orthographicSize = 5.0f;
  float _depth = 0.0f;
  int _cullingMask = -1;
  Color _background{0.192f, 0.302f, 0.475f, 0.0f};
  CameraClearFlags _clearFlags = CameraClearFlags::Skybox;
};

}  // namespace Engine

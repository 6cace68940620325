#pragma once
// Position, rotation and scale relative to the parent, and the world pose derived from them.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine {

class Transform : public Component {
 public:
  // Kept by the owning object whenever its parent changes, so the hot pose walks skip two hops.
  Transform* parent() const { return _parentTransform; }
  // Keeps the world pose by default, like the platform.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  int childCount() const;
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  Transform* root() const;
  Transform* Find(const std::string& childName) const;  // direct child by name, or a/b path
  bool IsChildOf(const Transform* other) const;

  Vector3 localPosition() const { return _localPosition; }
  void SetLocalPosition(Vector3 v);
  Quaternion localRotation() const { return _localRotation; }
  void SetLocalRotation(Quaternion q);
  Vector3 localScale() const { return _localScale; }
  void SetLocalScale(Vector3 v);
  Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // Product of the scales up the chain (rotation skew ignored).
  Vector3 lossyScale() const;

  // The world position, rotation and lossy scale from one walk up the chain, where reading them
  // one by one walks it once each (and the position once per ancestor). Same values as those reads.
  struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
  };
  WorldPose worldPose() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return rotation().inverse() * world; }

  void Translate(Vector3 delta) { SetPosition(position() + delta); }
  void Rotate(Vector3 eulerDegrees) { SetLocalRotation(_localRotation * Quaternion::Euler(eulerDegrees)); }
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

  // Bumped on every change of this transform or an ancestor; lets physics and renderers sync lazily.
  uint64_t version() const;
  // This transform's own version, without its ancestors'.
  uint64_t ownVersion() const { return _version; }
  // The newest own version of this transform or any below it: a subtree's cache (a canvas's
  // layout) compares it instead of walking the subtree.
  uint64_t treeVersion() const { return _treeVersion; }
  // The newest version any transform has had; unchanged means no transform changed anywhere.
  static uint64_t LatestStamp();

  // The newest own version of a transform at or below this one whose place a layout sets (see
  // SetLayoutDriven): what a canvas's layout compares, so elements moved freely (labels following
  // the 3D scene, tweened icons) do not make it lay out again.
  uint64_t layoutTreeVersion() const { return _layoutTreeVersion; }
  // Marks this transform as placed by a layout (a child of a layout group); it stays so.
  void SetLayoutDriven() { _layoutDriven = true; }

  // Transforms another system mirrors (the physics world's bodies and colliders) are tracked,
  // with their ancestors: each change of a tracked transform (moved, reparented, its object's layer
  // set) lists it once, so the mirror visits what changed (and the tracked part of its subtree)
  // instead of everything. Tracking stays for the transform's life; a new parent of a tracked
  // transform becomes tracked too.
  void SetTracked();
  bool tracked() const { return _tracked; }
  // Hands over the tracked transforms changed since the last call and forgets them.
  static void TakeChanged(std::vector<Transform*>& out);
  ~Transform() override;

 private:
  friend class GameObject;
  Transform* _parentTransform = nullptr;
  Vector3 _localPosition;
  Quaternion _localRotation;
  Vector3 _localScale = Vector3::one();
  uint64_t _version = 0;
  uint64_t _treeVersion = 0;
  uint64_t _layoutTreeVersion = 0;
  bool _layoutDriven = false;
  bool _tracked = false;
  bool _changeListed = false;
  // A new own version, passed up to the ancestors' tree versions.
  void Changed();
  void ListChange();
};

}  // namespace Engine

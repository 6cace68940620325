#pragma once
// Triangle meshes as data, and the built-in primitives: cube (1 unit), sphere (diameter 1),
// cylinder and capsule (diameter 1, height 2, along y), plane (10 x 10 in xz, facing up) and
// quad (1 x 1 in xy, facing -z). Front faces wind clockwise seen from outside (left-handed).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace Engine {

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

const char* PrimitiveTypeName(PrimitiveType type);

class Mesh {
 public:
  struct Bounds {
    Vector3 min, max;
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
  };

  explicit Mesh(std::string name = "") : _name(std::move(name)) {}
  // A fresh mesh holding the primitive's geometry.
  static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);

  const std::string& name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  const std::vector<Vector3>& vertices() const { return _vertices; }
  void SetVertices(std::vector<Vector3> v);  // recalculates the bounds
  const std::vector<Vector3>& normals() const { return _normals; }
  void SetNormals(std::vector<Vector3> n) {
    _normals = std::move(n);
    ++_version;
  }
  const std::vector<Vector2>& uv() const { return _uv; }
  void SetUV(std::vector<Vector2> uv) {
    _uv = std::move(uv);
    ++_version;
  }
  const std::vector<int>& triangles() const { return _triangles; }
  // Refused with an error line when the count is not a multiple of 3 or an index is out of range.
  void SetTriangles(std::vector<int> triangles);
  int vertexCount() const { return static_cast<int>(_vertices.size()); }
  const Bounds& bounds() const { return _bounds; }
  void RecalculateBounds();
  uint64_t version() const { return _version; }

 private:
  friend class MeshFilter;
  std::string _name;
  std::vector<Vector3> _vertices;
  std::vector<Vector3> _normals;
  std::vector<Vector2> _uv;
  std::vector<int> _triangles;
  Bounds _bounds;
  uint64_t _version = 0;
  int64_t _ownerFilter = 0;  // instance id of the mesh filter that made this copy
};

}  // namespace Engine

/*
 * Stores mesh data and generates the built-in primitives. CreatePrimitive fills a Builder from
 * Face, Lathe and Disc pieces, each appending its own vertices after those already there, and
 * Finish moves the arrays into a new Mesh. Vertices must be set before triangles, because
 * SetTriangles checks indices against the current vertex count. The geometry setters raise the
 * version with each accepted change.
 */
#include "engine/rendering/mesh.h"

#include <cmath>

#include "engine/core/log.h"

namespace Engine {

const char* PrimitiveTypeName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Sphere: return "Sphere";
    case PrimitiveType::Capsule: return "Capsule";
    case PrimitiveType::Cylinder: return "Cylinder";
    case PrimitiveType::Cube: return "Cube";
    case PrimitiveType::Plane: return "Plane";
    case PrimitiveType::Quad: return "Quad";
  }
  return "?";
}

void Mesh::SetVertices(std::vector<Vector3> v) {
  _vertices = std::move(v);
  RecalculateBounds();
  ++_version;
}

// The whole list is checked before anything is assigned, so a refused one leaves the old triangles
// and the version untouched.
void Mesh::SetTriangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0) {
    Debug::LogError("Mesh '" + _name + "': the triangle index count must be a multiple of 3");
    return;
  }
  for (int i : triangles) {
    if (i < 0 || i >= vertexCount()) {
      Debug::LogError("Mesh '" + _name + "': triangle index " + std::to_string(i) + " is out of range");
      return;
    }
  }
  _triangles = std::move(triangles);
  ++_version;
}

void Mesh::RecalculateBounds() {
  if (_vertices.empty()) {
    _bounds = {};
    return;
  }
  // Starting from the first vertex rather than zero keeps the box from stretching to the origin
  // when the mesh lies away from it.
  Vector3 lo = _vertices[0], hi = _vertices[0];
  for (const Vector3& p : _vertices) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  _bounds = {lo, hi};
}

namespace {

struct Builder {
  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  std::vector<int> triangles;

  int Add(Vector3 p, Vector3 n, Vector2 t) {
    vertices.push_back(p);
    normals.push_back(n);
    uv.push_back(t);
    return static_cast<int>(vertices.size()) - 1;
  }
  void Tri(int a, int b, int c) { triangles.insert(triangles.end(), {a, b, c}); }

  // A flat grid centred on `center`, seen from outside with `right` to the right and `up` up
  // (both half extents), split into n x n quads.
  void Face(Vector3 center, Vector3 right, Vector3 up, Vector3 normal, int n) {
    int base = static_cast<int>(vertices.size());
    for (int row = 0; row <= n; ++row) {
      for (int col = 0; col <= n; ++col) {
        float u = static_cast<float>(col) / static_cast<float>(n);
        float v = static_cast<float>(row) / static_cast<float>(n);
        // right and up are half extents, so u and v are mapped from 0..1 to -1..1 around the
        // center.
        Add(center + right * (u * 2.0f - 1.0f) + up * (v * 2.0f - 1.0f), normal, {u, v});
      }
    }
    for (int row = 0; row < n; ++row) {
      for (int col = 0; col < n; ++col) {
        // Each row holds n + 1 vertices. With n = 1 and base 0, bl, br, tl, tr are 0, 1, 2, 3 and
        // the triangles are 2,3,1 and 2,1,0.
        int bl = base + row * (n + 1) + col, br = bl + 1, tl = bl + (n + 1), tr = tl + 1;
        Tri(tl, tr, br);  // clockwise seen from the front
        Tri(tl, br, bl);
      }
    }
  }

  // One ring of a lathed surface: its distance from the axis, its height, and the outward and
  // vertical parts of its normal, which Lathe normalizes.
  struct ProfilePoint {
    float radius, y, normalRadial, normalY;
  };
  // A surface of revolution about y, the profile running from top to bottom.
  void Lathe(const std::vector<ProfilePoint>& profile, int segments) {
    int base = static_cast<int>(vertices.size());
    // The extra column repeats the first one's place with u at 1 instead of 0, so the texture does
    // not run backwards across the last segment. 24 segments make 25 columns.
    int columns = segments + 1;
    for (size_t i = 0; i < profile.size(); ++i) {
      const ProfilePoint& p = profile[i];
      for (int j = 0; j <= segments; ++j) {
        float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(segments);
        float c = std::cos(phi), s = std::sin(phi);
        // v falls from 1 at the first profile point to 0 at the last, so a profile needs at least
        // two points.
        Add({p.radius * c, p.y, p.radius * s}, Vector3{p.normalRadial * c, p.normalY, p.normalRadial * s}.normalized(),
            {static_cast<float>(j) / static_cast<float>(segments),
             1.0f - static_cast<float>(i) / static_cast<float>(profile.size() - 1)});
      }
    }
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
      for (int j = 0; j < segments; ++j) {
        int tl = base + static_cast<int>(i) * columns + j, tr = tl + 1;
        int bl = tl + columns, br = bl + 1;
        // Rising angle runs to the right seen from outside; poles keep one triangle per segment.
        if (profile[i].radius > 0.0f) Tri(tl, tr, br);
        if (profile[i + 1].radius > 0.0f) Tri(tl, br, bl);
      }
    }
  }

  // A flat disc at height y facing up or down.
  void Disc(float y, float radius, bool facingUp, int segments) {
    Vector3 normal = facingUp ? Vector3::up() : Vector3::down();
    int center = Add({0, y, 0}, normal, {0.5f, 0.5f});
    int first = static_cast<int>(vertices.size());
    for (int j = 0; j <= segments; ++j) {
      float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(segments);
      float c = std::cos(phi), s = std::sin(phi);
      Add({radius * c, y, radius * s}, normal, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
    }
    for (int j = 0; j < segments; ++j) {
      // The angle rises counterclockwise seen from above, so an upward disc takes its rim points
      // in reverse to wind clockwise.
      if (facingUp)
        Tri(center, first + j + 1, first + j);
      else
        Tri(center, first + j, first + j + 1);
    }
  }

  // Moves the arrays out, so a Builder serves for one mesh.
  std::shared_ptr<Mesh> Finish(const char* name) {
    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(triangles));
    return mesh;
  }
};

constexpr int kSegments = 24;
constexpr int kRings = 16;

// Profile of two half circles of radius 0.5 whose centres sit halfGap above and below the origin.
// With 8 rings per half, a sphere gets 9 + 8 = 17 points. A capsule with halfGap 0.5 gets 18, its
// tips at y 1 and -1, and the straight wall is the band between its two equator rings.
std::vector<Builder::ProfilePoint> Hemispheres(float halfGap, int ringsPerHalf) {
  std::vector<Builder::ProfilePoint> profile;
  for (int i = 0; i <= ringsPerHalf; ++i) {
    float theta = 0.5f * Mathf::PI * static_cast<float>(i) / static_cast<float>(ringsPerHalf);
    float s = i == 0 ? 0.0f : std::sin(theta);
    profile.push_back({0.5f * s, halfGap + 0.5f * std::cos(theta), s, std::cos(theta)});
  }
  for (int i = 0; i <= ringsPerHalf; ++i) {
    float theta = 0.5f * Mathf::PI + 0.5f * Mathf::PI * static_cast<float>(i) / static_cast<float>(ringsPerHalf);
    // The sine of a float close to pi is not exactly zero; forcing it puts the whole last ring on
    // the axis, the pole that Lathe's radius test looks for.
    float s = i == ringsPerHalf ? 0.0f : std::sin(theta);
    if (halfGap == 0.0f && i == 0) continue;  // a sphere shares its equator ring
    profile.push_back({0.5f * s, -halfGap + 0.5f * std::cos(theta), s, std::cos(theta)});
  }
  return profile;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
  Builder b;
  switch (type) {
    case PrimitiveType::Cube: {
      const Vector3 axes[6] = {Vector3::right(), Vector3::left(),    Vector3::up(),
                               Vector3::down(),  Vector3::forward(), Vector3::back()};
      for (const Vector3& n : axes) {
        // The top and bottom faces need another up vector, since crossing world up with a parallel
        // normal gives zero. For n = (0,1,0), up is (0,0,1) and right comes out as (1,0,0).
        Vector3 up = std::fabs(n.y) > 0.5f ? Vector3{0, 0, n.y} : Vector3::up();
        Vector3 right = Vector3::Cross(n, up);
        b.Face(n * 0.5f, right * 0.5f, up * 0.5f, n, 1);
      }
      break;
    }
    case PrimitiveType::Plane:
      // Half extents of 5 split into 10 x 10 quads give cells of one unit, with 121 vertices and
      // 200 triangles.
      b.Face(Vector3::zero(), Vector3::right() * 5.0f, Vector3::forward() * 5.0f, Vector3::up(), 10);
      break;
    case PrimitiveType::Quad:
      b.Face(Vector3::zero(), Vector3::right() * 0.5f, Vector3::up() * 0.5f, Vector3::back(), 1);
      break;
    case PrimitiveType::Sphere: b.Lathe(Hemispheres(0.0f, kRings / 2), kSegments); break;
    case PrimitiveType::Capsule: b.Lathe(Hemispheres(0.5f, kRings / 2), kSegments); break;
    case PrimitiveType::Cylinder:
      // The wall's normals point straight outward; the discs add their own rim vertices with
      // vertical normals, which keeps the edge sharp.
      b.Lathe({{0.5f, 1.0f, 1.0f, 0.0f}, {0.5f, -1.0f, 1.0f, 0.0f}}, kSegments);
      b.Disc(1.0f, 0.5f, true, kSegments);
      b.Disc(-1.0f, 0.5f, false, kSegments);
      break;
  }
  return b.Finish(PrimitiveTypeName(type));
}

}  // namespace Engine

/*
 * Does the quaternion work that needs branches or trigonometry, and prints the value types as
 * text. Directions are normalised first, and thresholds catch near-zero or parallel input before a
 * division or cross product loses its meaning. LookRotation goes through a rotation matrix,
 * FromToRotation through a cross product.
 */
#include "engine/core/math.h"

namespace Engine {

Vector3 Quaternion::eulerAngles() const {
  // Inverse of Euler(): q = qy * qx * qz.
  Quaternion q = normalized();
  // This term is the sine of the x angle alone, so it is solved first and decides whether y and z
  // can be told apart.
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  float xRad;
  float yRad;
  float zRad;
  if (std::fabs(sinX) >= 0.99999f) {
    // Gimbal lock: x at +-90 degrees, fold z into y.
    xRad = std::copysign(Mathf::PI / 2.0f, sinX);
    yRad = std::atan2(2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * -1.0f;
    zRad = 0.0f;
  } else {
    xRad = std::asin(sinX);
    yRad = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    zRad = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  }
  auto wrap = [](float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg < 0.0f) deg += 360.0f;
    // Rounding can leave an angle a hair below 360: -0.00001 becomes 0 here, while -30 becomes
    // 330.
    if (deg >= 360.0f - 1e-4f) deg = 0.0f;
    return deg;
  };
  return {wrap(xRad * Mathf::Rad2Deg), wrap(yRad * Mathf::Rad2Deg), wrap(zRad * Mathf::Rad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() < 1e-10f) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() < 1e-10f) {
    // forward is parallel to up: pick any perpendicular right.
    r = Vector3::Cross(Vector3::forward(), f).normalized();
    if (r.sqrMagnitude() < 1e-10f) r = Vector3::right();
  }
  Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch takes s as four times one component, chosen to keep the root away from zero. The
  // identity matrix has trace 3, so s is 4, w is 1 and the rest are 0.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  // b and -b are the same rotation, so flipping the sign on a negative dot takes the shorter arc.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Nearly equal inputs make sin(theta) almost 0, so blend linearly and renormalise instead of
  // dividing by it.
  if (d > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 f = from.normalized();
  Vector3 t = to.normalized();
  float d = Vector3::Dot(f, t);
  if (d >= 1.0f - 1e-6f) return identity();
  // Opposite vectors have no usable cross product, so make a half turn about a perpendicular axis;
  // up replaces right when from lies along x.
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(Vector3::right(), f);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), f);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(f, t);
  // The sine as vector part and 1 + cosine as w stand in the ratio of the half angle, so
  // normalising is enough. At 90 degrees w goes from 1 to 0.7071.
  return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& os, Vector3 v) { return os << '(' << v.x << ", " << v.y << ", " << v.z << ')'; }
std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& os, Color c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace Engine

/*
 * Casts a ray through the Bullet world and reports the closest hit, syncing the world with the
 * scene first unless a query batch is open.
 */
#include "engine/physics/physics_world_impl.h"

namespace Engine {

// ---- queries ---------------------------------------------------------------------------------

bool PhysicsWorld::Impl::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance, int layerMask) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    std::ostringstream s;
    s << "Physics: a ray cast from " << origin << " along " << direction << " over " << maxDistance
      << " is not valid and is refused.";
    Debug::LogError(s.str());
    return false;
  }
  float length = direction.magnitude();
  if (length < 1e-12f || !(maxDistance > 0.0f)) return false;
  if (queryBatches == 0) Sync();
  // An infinite maxDistance passes the checks above and is cut here, so the end point stays
  // finite.
  float distance = std::min(maxDistance, kMaxRayLength);
  Vector3 to = origin + direction / length * distance;
  RayCallback cb(layerMask);
  world.rayTest(ToBt(origin), ToBt(to), cb);
  if (!cb.hit) return false;
  if (hit) {
    float f = static_cast<float>(cb.m_closestHitFraction);
    // The fraction runs along the shortened ray: 0.25 of a distance of 40 is a hit at 10.
    hit->point = Vector3::LerpUnclamped(origin, to, f);
    hit->normal = FromBt(cb.normal).normalized();
    hit->distance = f * distance;
    hit->collider = cb.hit->collider;
  }
  return true;
}

}  // namespace Engine

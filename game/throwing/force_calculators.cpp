/*
 * Turns a drag into a launch velocity for the ball, with help toward the active cups of the
 * spawned rack. One strategy traces a probe throw to its landing point, moves that point toward a
 * near cup and solves for the lob; the other bends the drag's heading toward a cup, using angles
 * stored when the level spawned. Both learn the rack from the level-spawned signal, so before it
 * they have no cups to snap to. Both return a zero velocity when the result is not finite.
 */
#include "game/throwing/force_calculators.h"

#include <cmath>
#include <limits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/tags_layers.h"
#include "engine/physics/physics_world.h"
#include "engine/rendering/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "framework/math/physics_extension_methods.h"
#include "framework/math/physics_helper.h"
#include "framework/math/varek_mathf.h"

namespace Core::Throwing {

using Engine::Vector2;
using Engine::Vector3;
using Vennik::Utilities::VarekMathf;
namespace Mathf = Engine::Mathf;

// Runs from -90 to 270 before folding: a drag of (-1, -1) gives 225, which ClampHeading turns into
// -135 and then holds at -75. A zero drag gives 90, held at 75.
float GetAngleByY(Vector2 d) { return 90.0f - std::atan2(d.y, d.x) * VarekMathf::Rad2Deg; }
float GetAngleByY(Vector3 w) { return 90.0f - std::atan2(w.z, w.x) * VarekMathf::Rad2Deg; }

namespace {
// A heading folded into (-180, 180] and held within the sideways limit.
float ClampHeading(float heading) {
  while (heading > 180.0f) heading -= 360.0f;
  while (heading <= -180.0f) heading += 360.0f;
  // At 75 degrees the tangent is about 3.73, which bounds the sideways speed per unit of forward
  // force.
  return Mathf::Clamp(heading, -MaxSwipeHeading, MaxSwipeHeading);
}

Vector3 Refuse(const char* why) {
  Engine::Debug::LogWarning(std::string("Throw refused: ") + why);
  return Vector3::zero();
}

// The cup kinds (Cup, DefaultCup, BonusCup, ...) are named "...Cup"; the rack needs no more of
// them than where they stand and which one a signal names.
bool IsCupKind(const std::type_info& type) {
  // Answered once per type: the name test is far dearer than the lookup.
  thread_local std::unordered_map<std::type_index, bool> kinds;
  // The map is per thread, so it needs no lock.
  auto it = kinds.find(type);
  if (it != kinds.end()) return it->second;
  const std::string& name = Engine::SimpleTypeName(type);
  bool cup = name.size() >= 3 && name.compare(name.size() - 3, 3, "Cup") == 0;
  kinds.emplace(type, cup);
  return cup;
}

const void* CupComponentOf(Engine::GameObject& object) {
  for (auto& c : object.components()) {
    if (c->IsDestroyPending()) continue;
    // typeid sees the component's real class, and the cast to void gives the address of the whole
    // object, whichever base the list holds it by.
    if (IsCupKind(typeid(*c))) return dynamic_cast<const void*>(c.get());
  }
  return nullptr;
}
}  // namespace

std::vector<RackCup> ActiveRackCups(Engine::GameObject* rack) {
  std::vector<RackCup> out;
  if (!rack) return out;
  rack->Walk(
      [&](Engine::GameObject& o) {
        if (&o == rack || !o.activeInHierarchy() || o.IsDestroyPending()) return;
        const void* cup = CupComponentOf(o);
        // A tagged object without a cup component is still listed, with a null identity that no
        // signal matches.
        if (cup || o.CompareTag("Cup")) out.push_back({Engine::Handle<Engine::GameObject>(&o), cup});
      },
      false);
  return out;
}

const void* CupIdentity(const Engine::Handle<::Cup>& cup) { return static_cast<const void*>(cup.Get()); }

// ---- reverse snap ----------------------------------------------------------------------------

ReverseSnapForceCalculator::ReverseSnapForceCalculator(Engine::SignalBus& signalBus,
                                                       Data::ForceCalculationSettings& settings,
                                                       IEnemyAiStrategy* enemyAiStrategy,
                                                       Engine::Transform& ballLauncherTransform)
    : _signalBus(signalBus),
      _settings(settings),
      _enemyAiStrategy(enemyAiStrategy),
      _ballLauncherTransform(&ballLauncherTransform) {
  _signalBus.Subscribe<Signals::Level::LevelSpawnedSignal>(this, &ReverseSnapForceCalculator::OnLevelSpawned);
  _signalBus.Subscribe<Signals::Logic::BallEnteredToCupSignal>(this, &ReverseSnapForceCalculator::OnBallEnteredToCup);
}

// The subscriptions carry this pointer, so they must go before the object does.
ReverseSnapForceCalculator::~ReverseSnapForceCalculator() { _signalBus.UnsubscribeAll(this); }

void ReverseSnapForceCalculator::OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal) {
  _spawnedPlayerLevel = signal.SpawnedPlayerLevel;
}

const std::vector<RackCup>& ReverseSnapForceCalculator::RackCups() {
  Engine::GameObject* rack = _spawnedPlayerLevel.Get();
  // A null rack always rebuilds, which empties the list left by an earlier rack; otherwise the
  // same rack with the same stamp reuses it.
  if (rack != _rackCupsOf || !rack || rack->treeStamp() != _rackCupsStamp) {
    _rackCups = ActiveRackCups(rack);
    _rackCupsOf = rack;
    _rackCupsStamp = rack ? rack->treeStamp() : 0;
  }
  return _rackCups;
}

float ReverseSnapForceCalculator::GetForceAmount(Vector2 d) const {
  // Capped above but not below: with amounts 2 to 10 and speed 0.01, d.y 50 gives 6 and d.y -50
  // gives -2, a case GetForce has to handle.
  return std::min(_settings.MinForceAmount +
                      _settings.ForceSliderFillSpeed * (d.y * (_settings.MaxForceAmount - _settings.MinForceAmount)),
                  _settings.MaxForceAmount);
}

float ReverseSnapForceCalculator::AiPointPercentage() {
  return _enemyAiStrategy ? _enemyAiStrategy->GetAiPointPercentage() : 0.0f;
}

float ReverseSnapForceCalculator::GetNormalizedSnapValueByZ() {
  float p = Mathf::Clamp01(AiPointPercentage());
  // A linear blend from the Max value at share 0 to the Min value at 1: with 1.0 and 0.2, a share
  // of 0.25 gives 0.8.
  return _settings.MaxForceSnapValueByZ + (_settings.MinForceSnapValueByZ - _settings.MaxForceSnapValueByZ) * p;
}

float ReverseSnapForceCalculator::GetNormalizedSnapValueByX() {
  float p = Mathf::Clamp01(AiPointPercentage());
  return _settings.MaxForceSnapValueByX + (_settings.MinForceSnapValueByX - _settings.MaxForceSnapValueByX) * p;
}

Vector3 ReverseSnapForceCalculator::GetContactPoint(Vector3 velocity, Vector3 launchPoint) const {
  // A probe that cannot be traced (a long downward drag) meets nothing.
  if (!velocity.IsFinite() || !launchPoint.IsFinite()) return Vector3::zero();
  std::vector<Vector3> points;
  Vennik::Extensions::PhysicsExtensionMethods::Get3DTrajectoryPoints(points, launchPoint, velocity, ProbePointCount,
                                                                     ProbeStep);
  int mask = Engine::LayerMask::GetMask({"Table", "Wall"});
  Engine::Physics::QueryBatch batch;  // nothing moves between the probe's segments
  // Segments are tested in path order, so the first hit is the earliest one; the mask lets only
  // Table and Wall colliders count.
  for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
    Engine::RaycastHit hit;
    if (Engine::Physics::Linecast(points[static_cast<size_t>(i)], points[static_cast<size_t>(i) + 1], hit, mask))
      return hit.point;
  }
  return Vector3::zero();
}

Vector3 ReverseSnapForceCalculator::GetForce(Vector3, Vector2 d) {
  Engine::Transform* launcher = _ballLauncherTransform.Get();
  if (!launcher) return Refuse("the ball launcher is gone");
  Vector3 L = launcher->position();
  float theta = ClampHeading(GetAngleByY(d));
  float F = GetForceAmount(d);
  // For a force of zero or less, the NaN makes GetContactPoint return the origin without tracing.
  float vy = F > 0 ? std::sqrt(F) * _settings.ForceAmountMultiplierByY : std::numeric_limits<float>::quiet_NaN();
  // The probe runs F forward and F times the tangent sideways, so at F 6 and 45 degrees both are
  // 6.
  Vector3 u{F * std::tan(theta * Mathf::Deg2Rad), vy, F};
  Vector3 H = GetContactPoint(u, L);

  // The nearest active cup of the rack thrown at.
  Engine::GameObject* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (const auto& cup : RackCups()) {
    if (!cup.object) continue;
    float dist = Vector3::Distance(cup.object->transform()->position(), H);
    // Strictly nearer, so of equally distant cups the first in child order wins.
    if (dist < best) {
      best = dist;
      nearest = cup.object.Get();
    }
  }
  if (nearest) {
    Vector3 K = nearest->transform()->position();
    Vector3 toCup = K - L;
    float len = toCup.magnitude();
    Vector3 D = len > 0.00001f ? toCup / len : Vector3::zero();
    // The depth aimed at, half a unit past the cup along the line from the launcher. With L at the
    // origin and K (3, 0, 4), D is (0.6, 0, 0.8) and c is 4.4.
    float c = K.z + 0.5f * D.z;
    if (Vector3::Distance(H, K) < GetNormalizedSnapValueByZ() && H.z != L.z) {
      // Slides the landing point to depth c: with the launcher at the origin, (1, 0, 4) becomes
      // (1.1, 0, 4.4). x is set first because it needs the old z.
      H.x = (H.x - L.x) / (H.z - L.z) * (c - L.z);
      H.z = c;
    }
    // Measured again on the moved point, so the order of the two pulls matters. After the first
    // pull H.z equals c, the divisor is 1 and x becomes that of the point half a unit past the
    // cup, 3.3 in the example above.
    if (Vector3::Distance(H, K) < GetNormalizedSnapValueByX() && H.z != L.z && c != L.z) {
      H.x = (K.x + 0.5f * D.x) / ((c - L.z) / (H.z - L.z));
      H.z = c;
    }
  }
  float range = _settings.MaxForceAmount - _settings.MinForceAmount;
  float share = range != 0 ? (F - _settings.MinForceAmount) / range : 0.0f;
  // Weak throws take the Max angle and strong ones the Min: with angles 30 to 60, a share of 0.25
  // gives 52.5. The clamp holds forces under the minimum at the Max angle.
  float alpha = _settings.MinForceAngleByX +
                (_settings.MaxForceAngleByX - _settings.MinForceAngleByX) * Mathf::Clamp01(1.0f - share);
  Vector3 v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(L, H, alpha);
  if (!v.IsFinite()) return Refuse("no lob reaches the aimed point");
  return v;
}

// ---- angle snap ------------------------------------------------------------------------------

SnapForceCalculator::SnapForceCalculator(Engine::SignalBus& signalBus, Engine::Camera& gameCamera,
                                         Engine::UI::Canvas& gameCanvas, Engine::Transform& ballLauncherTransform,
                                         Data::ForceCalculationSettings& settings)
    : _signalBus(signalBus),
      _gameCamera(&gameCamera),
      _gameCanvas(&gameCanvas),
      _ballLauncherTransform(&ballLauncherTransform),
      _settings(settings) {
  _signalBus.Subscribe<Signals::Level::LevelSpawnedSignal>(this, &SnapForceCalculator::OnLevelSpawned);
  _signalBus.Subscribe<Signals::Logic::BallEnteredToCupSignal>(this, &SnapForceCalculator::OnBallEnteredToCup);
}

SnapForceCalculator::~SnapForceCalculator() { _signalBus.UnsubscribeAll(this); }

Vector2 SnapForceCalculator::GetScreenPoint(Vector3 world) const {
  Engine::Camera* camera = _gameCamera.Get();
  Engine::UI::Canvas* canvas = _gameCanvas.Get();
  if (!camera || !canvas) return Vector2{};
  Vector3 viewport = camera->WorldToViewportPoint(world);
  Vector2 size = canvas->rectTransform()->size();
  // Canvas units with the origin in the middle: viewport (1, 1) on a 1080 x 1920 canvas gives
  // (540, 960).
  return Vector2{viewport.x * size.x - size.x * 0.5f, viewport.y * size.y - size.y * 0.5f};
}

void SnapForceCalculator::OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal) {
  Engine::Transform* launcher = _ballLauncherTransform.Get();
  if (!launcher) return;
  Vector3 L = launcher->position();
  // Must be set before the loop, which measures each cup's screen heading from it.
  _ballLauncherScreenPoint = GetScreenPoint(L);
  _cups.clear();
  for (const auto& cup : ActiveRackCups(signal.SpawnedPlayerLevel.Get())) {
    Vector3 position = cup.object->transform()->position();
    // Both headings are fixed here until the next level spawns: the screen one is matched against
    // swipes, the world one steers the throw. A cup or camera that moves later does not update
    // them.
    _cups.push_back({cup.identity, GetAngleByY(GetScreenPoint(position) - _ballLauncherScreenPoint),
                     GetAngleByY(position - L), true});
  }
}

void SnapForceCalculator::OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal) {
  const void* entered = CupIdentity(signal.Cup);
  // Cups known by tag alone carry a null identity, so a null here would match them all.
  if (!entered) return;
  for (auto& cup : _cups)
    if (cup.cup == entered) cup.onScreenTable = false;
}

float SnapForceCalculator::GetClosestCupAngle(float swipeAngle) const {
  const CupAngles* best = nullptr;
  for (const auto& cup : _cups) {
    if (!cup.onScreenTable) continue;
    if (!best || std::fabs(swipeAngle - cup.screenAngle) < std::fabs(swipeAngle - best->screenAngle)) best = &cup;
  }
  return best ? best->worldAngle : 0.0f;
}

float SnapForceCalculator::GetForceAmount(Vector2 d) const {
  // Here the fill speed is force per drag unit, not a share of the range: with minimum 2 and speed
  // 0.01, d.y 50 gives 2.5 before stepping.
  return VarekMathf::Step(
      std::min(_settings.MinForceAmount + d.y * _settings.ForceSliderFillSpeed, _settings.MaxForceAmount),
      _settings.MinForceAmount, _settings.MaxForceAmount, _settings.ForceStepCount);
}

float SnapForceCalculator::GetNormalizedForceAmount(Vector2 d) {
  float range = _settings.MaxForceAmount - _settings.MinForceAmount;
  return range != 0 ? (GetForceAmount(d) - _settings.MinForceAmount) / range : 0.0f;
}

Vector3 SnapForceCalculator::GetForce(Vector3, Vector2 d) {
  float theta = ClampHeading(GetAngleByY(d));
  float phi = GetClosestCupAngle(theta);
  // phi is the world heading of the cup picked by screen heading. Within the gap, theta moves by
  // the normalizer's share of the difference: 10 toward 16 at 0.5 gives 13.
  if (std::fabs(phi - theta) < _settings.SnapActivationAngleGap)
    theta += (phi - theta) * Mathf::Clamp01(_settings.SnapAngleNormalizer);
  float F = GetForceAmount(d);
  float t = std::tan(theta * Mathf::Deg2Rad);
  // Upward speed follows the root of the whole ground speed, not of F alone: at F 4 and 60 degrees
  // the ground speed is 8 and its root about 2.83.
  Vector3 v{F * t, std::sqrt(std::sqrt(F * F + (F * t) * (F * t))) * _settings.ForceAmountMultiplierByY, F};
  if (!v.IsFinite()) return Refuse("the swipe gives no finite launch");
  return v;
}

}  // namespace Core::Throwing

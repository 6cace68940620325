#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

// Allocation failure on demand, to throw from inside the engine where it allocates.
namespace {
std::atomic<int> g_allocationsBeforeFailure{-1};  // -1: never fail
void* Allocate(std::size_t size) {
  int left = g_allocationsBeforeFailure.load(std::memory_order_relaxed);
  if (left == 0) {
    g_allocationsBeforeFailure.store(-1, std::memory_order_relaxed);
    return nullptr;
  }
  if (left > 0) g_allocationsBeforeFailure.store(left - 1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace Engine;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kTableLayer = 8;
constexpr int kBallLayer = 9;
constexpr int kCupLayer = 10;

// Every contact and trigger callback its object receives, in order.
class ContactLog : public Component {
 public:
  struct Entry {
    std::string what;
    std::string other;
    Vector3 point, normal, relativeVelocity;
    int contacts = 0;
    std::string otherBody;
  };
  std::vector<Entry> entries;
  std::function<void(const std::string&, Collider*)> onEvent;

  void OnCollisionEnter(const Collision& c) override { Record("CollisionEnter", c); }
  void OnCollisionExit(const Collision& c) override { Record("CollisionExit", c); }
  void OnTriggerEnter(Collider& other) override { RecordTrigger("TriggerEnter", other); }
  void OnTriggerExit(Collider& other) override { RecordTrigger("TriggerExit", other); }

  int Count(const std::string& what, const std::string& other = "") const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.what == what && (other.empty() || e.other == other);
    }));
  }
  const Entry* First(const std::string& what) const {
    for (auto& e : entries)
      if (e.what == what) return &e;
    return nullptr;
  }

 private:
  void Record(const char* what, const Collision& c) {
    Entry e{what,
            c.collider ? c.collider->name() : "?",
            {},
            {},
            c.relativeVelocity,
            c.contactCount(),
            c.rigidbody ? c.rigidbody->name() : ""};
    if (c.contactCount() > 0) {
      e.point = c.GetContact(0).point;
      e.normal = c.GetContact(0).normal;
    }
    entries.push_back(e);
    if (onEvent) onEvent(what, c.collider);
  }
  void RecordTrigger(const char* what, Collider& other) {
    entries.push_back({what, other.name(), {}, {}, {}, 0, ""});
    if (onEvent) onEvent(what, &other);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  PhysicsWorld& world = rt.Service<PhysicsWorld>();

  PhysicsTest() {
    rt.Tags().DefineLayer(kTableLayer, "Table");
    rt.Tags().DefineLayer(kBallLayer, "Ball");
    rt.Tags().DefineLayer(kCupLayer, "Cup");
    rt.Tags().DefineTag("Table");
    rt.Tags().DefineTag("Ball");
  }

  // One frame that runs exactly one fixed step.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(0.02);
      rt.Frame();
    }
  }

  static std::shared_ptr<PhysicMaterial> Material(float bounciness, float friction = 0.6f) {
    auto m = std::make_shared<PhysicMaterial>();
    m->bounciness = bounciness;
    m->dynamicFriction = m->staticFriction = friction;
    return m;
  }

  // A static table whose top face is at y = top.
  GameObject* Table(float top = 0.0f, Vector3 size = {4, 1, 4}, float bounciness = 0.0f) {
    GameObject* go = GameObject::Create("Table");
    go->SetTag("Table");
    go->SetLayer(kTableLayer);
    go->transform()->SetPosition({0, top - size.y * 0.5f, 0});
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetSharedMaterial(Material(bounciness));
    return go;
  }

  GameObject* Ball(const std::string& name, Vector3 position, float radius = 0.1f, float bounciness = 0.0f) {
    GameObject* go = GameObject::Create(name);
    go->SetTag("Ball");
    go->SetLayer(kBallLayer);
    go->transform()->SetPosition(position);
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetRadius(radius);
    sphere->SetSharedMaterial(Material(bounciness));
    go->AddComponent<Rigidbody>();
    return go;
  }

  static Rigidbody* Body(GameObject* go) { return go->GetComponent<Rigidbody>(); }

  // A cup: a kinematic body at the root, a ring of thin wall boxes and a base on children, and a
  // trigger filling the inside. Its opening is at y = base + height.
  GameObject* Cup(const std::string& name, Vector3 base, float radius = 0.2f, float height = 0.3f, int walls = 11,
                  float thickness = 0.02f) {
    GameObject* cup = GameObject::Create(name);
    cup->SetLayer(kCupLayer);
    cup->transform()->SetPosition(base);
    cup->AddComponent<Rigidbody>()->SetIsKinematic(true);
    for (int i = 0; i < walls; ++i) {
      float angle = 360.0f * static_cast<float>(i) / static_cast<float>(walls);
      GameObject* wall = GameObject::Create(name + ".Wall" + std::to_string(i), cup->transform());
      wall->SetLayer(kCupLayer);
      wall->transform()->SetLocalRotation(Quaternion::Euler(0, angle, 0));
      wall->transform()->SetLocalPosition(Quaternion::Euler(0, angle, 0) * Vector3{0, height * 0.5f, radius});
      auto* box = wall->AddComponent<BoxCollider>();
      float chord = 2.0f * radius * std::tan(Mathf::PI / static_cast<float>(walls)) + thickness;
      box->SetSize({chord, height, thickness});
    }
    GameObject* floor = GameObject::Create(name + ".Base", cup->transform());
    floor->SetLayer(kCupLayer);
    floor->transform()->SetLocalPosition({0, thickness * 0.5f, 0});
    auto* cylinder = floor->AddComponent<CylinderCollider>();
    cylinder->SetRadius(radius + thickness * 0.5f);
    cylinder->SetHeight(thickness);
    GameObject* inside = GameObject::Create(name + ".Inside", cup->transform());
    inside->SetLayer(kCupLayer);
    inside->transform()->SetLocalPosition({0, height * 0.5f + thickness * 0.5f, 0});
    auto* trigger = inside->AddComponent<CylinderCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetRadius(radius - thickness);
    trigger->SetHeight(height - thickness * 2.0f);
    return cup;
  }
};

// ---------------------------------------------------------------------------------------------
// Bounces and contacts

TEST_F(PhysicsTest, DroppedBallReboundsToTheHeightItsBouncinessGives) {
  struct Case {
    float bounciness;
    float dropHeight;
  };
  for (Case c : {Case{0.0f, 1.0f}, Case{0.5f, 1.0f}, Case{0.8f, 1.0f}, Case{0.6f, 2.0f}}) {
    SCOPED_TRACE(::testing::Message() << "bounciness " << c.bounciness << " from " << c.dropHeight);
    GameObject* table = Table(0.0f, {4, 1, 4}, c.bounciness);
    GameObject* ball = Ball("Ball", {0, c.dropHeight + 0.1f, 0}, 0.1f, c.bounciness);
    auto* log = ball->AddComponent<ContactLog>();
    // Fall, hit, then track the highest point of the first rebound.
    float peak = 0;
    bool bounced = false;
    for (int i = 0; i < 150; ++i) {
      Steps(1);
      float bottom = ball->transform()->position().y - 0.1f;
      if (log->Count("CollisionEnter") >= 1) bounced = true;
      if (bounced && log->Count("CollisionEnter") == 1) peak = std::max(peak, bottom);
    }
    ASSERT_TRUE(bounced);
    float expected = c.bounciness * c.bounciness * c.dropHeight;
    EXPECT_NEAR(peak, expected, 0.03f + 0.05f * expected) << "peak " << peak;
    DestroyImmediate(ball);
    DestroyImmediate(table);
  }
}

TEST_F(PhysicsTest, CollisionEnterFiresOncePerContactWithPointNormalAndVelocity) {
  GameObject* table = Table(0.0f);
  auto* tableLog = table->AddComponent<ContactLog>();
  GameObject* ball = Ball("Ball", {0.5f, 1.1f, -0.25f});
  auto* log = ball->AddComponent<ContactLog>();
  Steps(120);  // falls 1 m, lands without bouncing and rests
  ASSERT_EQ(log->Count("CollisionEnter", "Table"), 1);
  EXPECT_EQ(log->Count("CollisionExit"), 0);
  const auto* hit = log->First("CollisionEnter");
  EXPECT_NEAR(hit->point.x, 0.5f, 0.01f);
  EXPECT_NEAR(hit->point.y, 0.0f, 0.03f);
  EXPECT_NEAR(hit->point.z, -0.25f, 0.01f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);  // from the table toward the ball
  // The ball's velocity just before the contact, relative to the table: about sqrt(2 g h) down.
  EXPECT_NEAR(hit->relativeVelocity.y, -std::sqrt(2.0f * 9.81f * 1.0f), 0.3f);
  EXPECT_GE(hit->contacts, 1);
  // The table sees the same contact from its side.
  ASSERT_EQ(tableLog->Count("CollisionEnter", "Ball"), 1);
  const auto* seen = tableLog->First("CollisionEnter");
  EXPECT_NEAR(seen->normal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(seen->relativeVelocity.y, -hit->relativeVelocity.y, 1e-4f);
  EXPECT_EQ(seen->otherBody, "Ball");
  EXPECT_NEAR(ball->transform()->position().y, 0.1f, 0.01f);

  // Lifted off: one exit on each side; dropped again: one new enter.
  Body(ball)->SetPosition({0.5f, 0.6f, -0.25f});
  Steps(1);
  EXPECT_EQ(log->Count("CollisionExit", "Table"), 1);
  EXPECT_EQ(tableLog->Count("CollisionExit", "Ball"), 1);
  Steps(60);
  EXPECT_EQ(log->Count("CollisionEnter", "Table"), 2);
  EXPECT_EQ(log->Count("CollisionExit", "Table"), 1);
}

TEST_F(PhysicsTest, EachBounceIsOneEnterAndOneExit) {
  Table(0.0f, {4, 1, 4}, 0.8f);
  GameObject* ball = Ball("Ball", {0, 1.1f, 0}, 0.1f, 0.8f);
  auto* log = ball->AddComponent<ContactLog>();
  // Bounces seen from the ball's own vertical speed turning from falling to rising.
  int bounces = 0;
  float previous = 0;
  for (int i = 0; i < 250; ++i) {
    Steps(1);
    float vy = Body(ball)->velocity().y;
    if (previous < -0.5f && vy > 0.5f) ++bounces;
    previous = vy;
  }
  // 4.4, 3.5, 2.8 and 2.3 m/s bounce; 1.8 m/s is below the bounce threshold and the ball stays.
  EXPECT_EQ(bounces, 4);
  EXPECT_NEAR(ball->transform()->position().y, 0.1f, 0.005f);
  EXPECT_EQ(log->Count("CollisionEnter"), bounces + 1);
  EXPECT_EQ(log->Count("CollisionExit"), bounces);
  for (size_t i = 0; i < log->entries.size(); ++i)  // strictly alternating
    EXPECT_EQ(log->entries[i].what, i % 2 == 0 ? "CollisionEnter" : "CollisionExit") << i;
}

TEST_F(PhysicsTest, EveryShapeRestsOnTheTableAtItsScaledHalfHeight) {
  struct Case {
    const char* name;
    std::function<void(GameObject*)> add;
    Vector3 scale;
    float restHeight;  // of the object's origin above the table
  };
  const Case cases[] = {
      {"sphere", [](GameObject* g) { g->AddComponent<SphereCollider>()->SetRadius(0.2f); }, {1, 1, 1}, 0.2f},
      {"sphere scaled", [](GameObject* g) { g->AddComponent<SphereCollider>()->SetRadius(0.2f); }, {0.5f, 2, 1}, 0.4f},
      {"box",
       [](GameObject* g) {
         g->AddComponent<BoxCollider>()->SetSize({0.4f, 0.3f, 0.2f});
       },
       {1, 1, 1},
       0.15f},
      {"box scaled",
       [](GameObject* g) {
         g->AddComponent<BoxCollider>()->SetSize({0.4f, 0.3f, 0.2f});
       },
       {1, 2, 1},
       0.3f},
      {"box off centre",
       [](GameObject* g) {
         auto* b = g->AddComponent<BoxCollider>();
         b->SetSize({0.4f, 0.2f, 0.4f});
         b->SetCenter({0, 0.5f, 0});
       },
       {1, 1, 1},
       -0.4f},
      {"capsule upright",
       [](GameObject* g) {
         auto* c = g->AddComponent<CapsuleCollider>();
         c->SetRadius(0.1f);
         c->SetHeight(0.6f);
       },
       {1, 1, 1},
       0.3f},
      {"capsule along x",
       [](GameObject* g) {
         auto* c = g->AddComponent<CapsuleCollider>();
         c->SetRadius(0.1f);
         c->SetHeight(0.6f);
         c->SetDirection(0);
       },
       {1, 1, 1},
       0.1f},
      {"cylinder upright",
       [](GameObject* g) {
         auto* c = g->AddComponent<CylinderCollider>();
         c->SetRadius(0.2f);
         c->SetHeight(0.1f);
       },
       {1, 1, 1},
       0.05f},
      {"cylinder along z, scaled",
       [](GameObject* g) {
         auto* c = g->AddComponent<CylinderCollider>();
         c->SetRadius(0.1f);
         c->SetHeight(0.3f);
         c->SetDirection(2);
       },
       {1, 3, 1},
       0.3f},
  };
  GameObject* table = Table(0.0f);
  (void)table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = GameObject::Create(c.name);
    go->transform()->SetPosition({0, 1.0f, 0});
    go->transform()->SetLocalScale(c.scale);
    c.add(go);
    Rigidbody* rb = go->AddComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    Steps(80);
    EXPECT_NEAR(go->transform()->position().y, c.restHeight, 0.01f);
    EXPECT_LT(rb->velocity().magnitude(), 0.05f);
    DestroyImmediate(go);
  }
}

// ---------------------------------------------------------------------------------------------
// Fast bodies

TEST_F(PhysicsTest, FastSmallBallDoesNotPassAThinWall) {
  for (float speed : {15.0f, 30.0f, 60.0f, 150.0f}) {  // 0.3 to 3 units per step
    SCOPED_TRACE(::testing::Message() << speed << " m/s");
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({0, 0, 1.0f});
    wall->AddComponent<BoxCollider>()->SetSize({2, 2, 0.02f});
    GameObject* ball = Ball("Ball", {0, 0, 0}, 0.1f);
    auto* log = ball->AddComponent<ContactLog>();
    Body(ball)->SetUseGravity(false);
    Body(ball)->SetVelocity({0, 0, speed});
    float furthest = 0;
    for (int i = 0; i < 40; ++i) {
      Steps(1);
      furthest = std::max(furthest, ball->transform()->position().z);
    }
    EXPECT_LT(furthest, 1.0f - 0.01f - 0.1f + 0.02f);  // never deeper than a sliver into the wall
    EXPECT_LT(ball->transform()->position().z, 1.0f);
    EXPECT_EQ(log->Count("CollisionEnter", "Wall"), 1);
    DestroyImmediate(ball);
    DestroyImmediate(wall);
  }
}

TEST_F(PhysicsTest, FastBallStaysOutOfACupWallAndFallsInThroughTheOpening) {
  GameObject* cup = Cup("Cup", {0, 0, 1.0f});
  auto* cupLog = cup->AddComponent<ContactLog>();
  // Straight at the side wall, fast: it must come back out on the near side.
  GameObject* ball = Ball("Ball", {0, 0.15f, 0}, 0.1f);
  Body(ball)->SetUseGravity(false);
  Body(ball)->SetVelocity({0, 0, 20.0f});
  Steps(30);
  EXPECT_LT(ball->transform()->position().z, 1.0f - 0.2f);
  EXPECT_EQ(cupLog->Count("TriggerEnter"), 0);
  EXPECT_GE(cupLog->Count("CollisionEnter", "Ball"), 1);
  DestroyImmediate(ball);

  // From above through the opening: it enters the inside trigger and rests on the base.
  GameObject* drop = Ball("Drop", {0, 1.0f, 1.0f}, 0.08f);
  auto* dropLog = drop->AddComponent<ContactLog>();
  Steps(100);
  EXPECT_NEAR(drop->transform()->position().z, 1.0f, 0.05f);
  EXPECT_NEAR(drop->transform()->position().y, 0.02f + 0.08f, 0.02f);
  EXPECT_EQ(dropLog->Count("TriggerEnter", "Cup.Inside"), 1);
  EXPECT_EQ(dropLog->Count("CollisionEnter", "Cup.Base"), 1);
  // The cup's root (its rigid body's object) hears about contacts of its child colliders too.
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Drop"), 1);
  EXPECT_EQ(cupLog->Count("CollisionEnter", "Drop"), 1);
  const auto* seen = dropLog->First("CollisionEnter");
  EXPECT_EQ(seen->otherBody, "Cup");
}

// ---------------------------------------------------------------------------------------------
// Triggers and deactivation

TEST_F(PhysicsTest, TriggersReportEnterAndExitOnceAndPushNothing) {
  GameObject* zone = GameObject::Create("Zone");
  zone->transform()->SetPosition({0, 0, 2.0f});
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetIsTrigger(true);
  box->SetSize({1, 1, 1});
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* ball = Ball("Ball", {0, 0, 0});
  auto* log = ball->AddComponent<ContactLog>();
  Body(ball)->SetUseGravity(false);
  Body(ball)->SetVelocity({0, 0, 5.0f});
  Steps(60);  // through the zone and out the far side
  EXPECT_GT(ball->transform()->position().z, 3.0f);
  EXPECT_NEAR(Body(ball)->velocity().z, 5.0f, 1e-4f);
  EXPECT_EQ(log->Count("TriggerEnter", "Zone"), 1);
  EXPECT_EQ(log->Count("TriggerExit", "Zone"), 1);
  EXPECT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 1);
  EXPECT_EQ(zoneLog->Count("TriggerExit", "Ball"), 1);
  EXPECT_EQ(log->Count("CollisionEnter"), 0);
  ASSERT_EQ(zoneLog->entries.size(), 2u);
  EXPECT_EQ(zoneLog->entries[0].what, "TriggerEnter");
}

TEST_F(PhysicsTest, DeactivationDropsPairsSilentlyAndReactivationStartsThemAgain) {
  Table(0.0f);
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetIsTrigger(true);
  box->SetSize({1, 1, 1});
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* ball = Ball("Ball", {0, 0.1f, 0});
  auto* log = ball->AddComponent<ContactLog>();
  Steps(10);
  ASSERT_EQ(log->Count("CollisionEnter", "Table"), 1);
  ASSERT_EQ(log->Count("TriggerEnter", "Zone"), 1);
  ASSERT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 1);

  ball->SetActive(false);
  Steps(10);
  EXPECT_EQ(log->Count("CollisionExit"), 0);
  EXPECT_EQ(log->Count("TriggerExit"), 0);
  EXPECT_EQ(zoneLog->Count("TriggerExit"), 0);
  EXPECT_EQ(world.stats().touchingPairs, 0);

  ball->SetActive(true);
  Steps(5);
  EXPECT_EQ(log->Count("CollisionEnter", "Table"), 2);
  EXPECT_EQ(zoneLog->Count("TriggerEnter", "Ball"), 2);

  // A destroyed collider leaves silently too and never hears of anything again.
  Destroy(ball);
  Steps(5);
  EXPECT_EQ(zoneLog->Count("TriggerExit"), 0);
  EXPECT_EQ(world.stats().touchingPairs, 0);
}

TEST_F(PhysicsTest, DisabledColliderLeavesTheWorld) {
  Table(0.0f);
  GameObject* shelf = GameObject::Create("Shelf");
  shelf->transform()->SetPosition({0, 0.5f, 0});
  auto* shelfBox = shelf->AddComponent<BoxCollider>();
  shelfBox->SetSize({1, 0.1f, 1});
  GameObject* ball = Ball("Ball", {0, 1.0f, 0});
  Steps(50);
  EXPECT_NEAR(ball->transform()->position().y, 0.55f + 0.1f, 0.01f);  // rests on the shelf
  shelfBox->SetEnabled(false);
  Steps(50);
  EXPECT_NEAR(ball->transform()->position().y, 0.1f, 0.01f);  // fell through to the table
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(PhysicsTest, LinecastHitsTheNearestColliderOfTheMaskAndIgnoresTriggers) {
  GameObject* table = Table(0.75f);
  GameObject* cover = GameObject::Create("Cover");  // an unrelated layer above the table
  cover->SetLayer(kCupLayer);
  cover->transform()->SetPosition({0.5f, 1.2f, 0});
  cover->AddComponent<BoxCollider>()->SetSize({0.5f, 0.1f, 0.5f});
  GameObject* mist = GameObject::Create("Mist");  // a trigger on the table's own layer
  mist->SetLayer(kTableLayer);
  mist->transform()->SetPosition({0, 1.0f, 0});
  auto* mistBox = mist->AddComponent<BoxCollider>();
  mistBox->SetIsTrigger(true);
  mistBox->SetSize({3, 0.2f, 3});

  const int tableMask = LayerMask::GetMask({"Table"});
  RaycastHit hit;
  ASSERT_TRUE(world.Linecast({0.5f, 2.0f, 0}, {0.5f, 0.0f, 0}, hit, tableMask));
  EXPECT_EQ(hit.collider->gameObject(), table);
  EXPECT_NEAR(hit.point.y, 0.75f, 1e-3f);
  EXPECT_NEAR(hit.point.x, 0.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hit.distance, 1.25f, 1e-3f);
  EXPECT_EQ(hit.transform(), table->transform());

  // All layers: the cover is nearer; the trigger is never hit.
  ASSERT_TRUE(world.Linecast({0.5f, 2.0f, 0}, {0.5f, 0.0f, 0}, hit, PhysicsWorld::kAllLayers));
  EXPECT_EQ(hit.collider->gameObject(), cover);
  EXPECT_NEAR(hit.point.y, 1.25f, 1e-3f);

  // A segment that ends inside the trigger, above the table, hits nothing.
  EXPECT_FALSE(world.Linecast({-1.0f, 2.0f, 0}, {-1.0f, 0.95f, 0}, PhysicsWorld::kAllLayers));
  // Other layers only: nothing below but the table and the trigger.
  EXPECT_FALSE(world.Linecast({-1.0f, 2.0f, 0}, {-1.0f, 0.0f, 0}, LayerMask::GetMask({"Cup"})));
  // A segment that stops short of the table.
  EXPECT_FALSE(world.Linecast({-1.0f, 2.0f, 0}, {-1.0f, 0.8f, 0}, tableMask));
  // Raycast by direction and distance, and through the static facade.
  ASSERT_TRUE(Physics::Raycast({-1.0f, 2.0f, 0}, {0, -2.0f, 0}, hit, 10.0f, tableMask));
  EXPECT_NEAR(hit.distance, 1.25f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({-1.0f, 2.0f, 0}, Vector3::down(), 1.0f, tableMask));
  EXPECT_FALSE(Physics::Raycast({-1.0f, 2.0f, 0}, Vector3::up(), hit));
}

TEST_F(PhysicsTest, RaycastHitsTheRightChildOfACompoundAndHonoursItsLayer) {
  GameObject* cup = Cup("Cup", {0, 0, 0});
  cup->transform()->Find("Cup.Wall0")->gameObject()->SetLayer(kBallLayer);
  RaycastHit hit;
  // Wall 0 faces +z at the cup's radius.
  ASSERT_TRUE(world.Raycast({0, 0.15f, 2.0f}, Vector3::back(), hit, 5.0f, LayerMask::GetMask({"Ball"})));
  EXPECT_EQ(hit.collider->name(), "Cup.Wall0");
  EXPECT_NEAR(hit.point.z, 0.21f, 1e-3f);
  EXPECT_EQ(hit.rigidbody(), cup->GetComponent<Rigidbody>());
  // On the cup layer the ray passes wall 0 and the trigger and stops at the far wall.
  ASSERT_TRUE(world.Raycast({0, 0.15f, 2.0f}, Vector3::back(), hit, 5.0f, LayerMask::GetMask({"Cup"})));
  EXPECT_NE(hit.collider->name(), "Cup.Wall0");
  EXPECT_LT(hit.point.z, -0.15f);
  // Straight down into the opening: the base.
  ASSERT_TRUE(world.Raycast({0.05f, 1.0f, 0.05f}, Vector3::down(), hit));
  EXPECT_EQ(hit.collider->name(), "Cup.Base");
  EXPECT_NEAR(hit.point.y, 0.02f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Moving colliders

TEST_F(PhysicsTest, KinematicBoxMovedLikeATweenPushesARestingBall) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0.5f, 0.1f, 0});
  GameObject* pusher = GameObject::Create("Pusher");
  pusher->transform()->SetPosition({-0.5f, 0.15f, 0});
  pusher->AddComponent<BoxCollider>()->SetSize({0.2f, 0.3f, 0.6f});
  pusher->AddComponent<Rigidbody>()->SetIsKinematic(true);
  Steps(10);
  EXPECT_NEAR(ball->transform()->position().x, 0.5f, 1e-3f);
  // 1 m/s along +x, one position per frame as a tween sets it.
  for (int i = 0; i < 60; ++i) {
    pusher->transform()->SetPosition(pusher->transform()->position() + Vector3{0.02f, 0, 0});
    Steps(1);
  }
  float boxFront = pusher->transform()->position().x + 0.1f;
  EXPECT_NEAR(pusher->transform()->position().x, 0.7f, 1e-4f);          // kinematic: only its transform moves it
  EXPECT_GE(ball->transform()->position().x - 0.1f, boxFront - 0.02f);  // pushed ahead, not passed through
  EXPECT_GT(ball->transform()->position().x, 0.85f);

  // MovePosition travels too: 0.43 m into the ball within one step flings it.
  Rigidbody* rb = pusher->GetComponent<Rigidbody>();
  auto placeBall = [&] {
    Body(ball)->SetPosition({1.3f, 0.1f, 0});
    Body(ball)->SetVelocity(Vector3::zero());
    Steps(5);
  };
  placeBall();
  rb->MovePosition({1.13f, 0.15f, 0});  // its front ends 0.03 inside the ball
  Steps(1);
  EXPECT_NEAR(pusher->transform()->position().x, 1.13f, 1e-4f);
  EXPECT_GT(Body(ball)->velocity().x, 5.0f);
  // Teleported by the same distance it only pushes the ball out of the overlap.
  rb->SetPosition({0.6f, 0.15f, 0});
  placeBall();
  rb->SetPosition({1.13f, 0.15f, 0});
  Steps(1);
  EXPECT_LT(Body(ball)->velocity().x, 1.0f);
  Steps(10);  // and the overlap is worked out over a few steps
  EXPECT_GT(ball->transform()->position().x - 0.1f, 1.23f - 0.01f);
}

TEST_F(PhysicsTest, MovedCollidersAreFoundAtTheirNewPlace) {
  struct Case {
    const char* what;
    bool kinematic;
    bool viaParent;
  };
  for (Case c : {Case{"static", false, false}, Case{"kinematic", true, false}, Case{"static child", false, true},
                 Case{"kinematic child", true, true}}) {
    SCOPED_TRACE(c.what);
    GameObject* rack = GameObject::Create("Rack");
    GameObject* box = c.viaParent ? GameObject::Create("Box", rack->transform()) : rack;
    box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    if (c.kinematic) rack->AddComponent<Rigidbody>()->SetIsKinematic(true);
    EXPECT_TRUE(world.Raycast({0, 5, 0}, Vector3::down(), 10.0f));
    rack->transform()->SetPosition({3, 0, 0});
    // Right away, before any step, and after steps too.
    EXPECT_FALSE(world.Raycast({0, 5, 0}, Vector3::down(), 10.0f));
    EXPECT_TRUE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
    Steps(2);
    rack->transform()->SetLocalScale({4, 1, 1});  // scale reaches the shape
    RaycastHit hit;
    EXPECT_TRUE(world.Raycast({3.9f, 5, 0}, Vector3::down(), hit, 10.0f));
    EXPECT_FALSE(world.Raycast({4.1f, 5, 0}, Vector3::down(), 10.0f));
    // Scale 0 takes it out of the world.
    rack->transform()->SetLocalScale({0, 1, 1});
    EXPECT_FALSE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
    rack->transform()->SetLocalScale({1, 1, 1});
    EXPECT_TRUE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
    DestroyImmediate(rack);
    Steps(1);
  }
}

TEST_F(PhysicsTest, ChangesAwayFromOtherCollidersReachTheWorldOnTheirOwn) {
  // Resting colliders no change touches, so a sync looks at the changed ones only.
  for (int i = 0; i < 20; ++i) {
    GameObject* still = GameObject::Create("Still");
    still->transform()->SetPosition({-10, 0, static_cast<float>(i)});
    still->AddComponent<BoxCollider>();
  }
  const int cupMask = 1 << kCupLayer;
  struct Case {
    const char* what;
    std::function<void(GameObject* box, GameObject* outer, GameObject* holder)> change;
    Vector3 hitAt, missAt;
    int mask = Physics::DefaultRaycastLayers;
  };
  const Case cases[] = {
      {"it moves",
       [](GameObject* box, GameObject*, GameObject*) {
         box->transform()->SetPosition({3, 0, 0});
       },
       {3, 5, 0},
       {0, 5, 0}},
      {"it is put under a holder whose parent then moves",
       [this](GameObject* box, GameObject* outer, GameObject* holder) {
         box->transform()->SetParent(holder->transform());
         Steps(1);
         outer->transform()->SetPosition({3, 0, 0});
       },
       {3, 5, 0},
       {0, 5, 0}},
      {"its size changes",
       [](GameObject* box, GameObject*, GameObject*) {
         box->GetComponent<BoxCollider>()->SetSize({8, 0.5f, 0.5f});
       },
       {3.9f, 5, 0},
       {4.1f, 5, 0}},
      {"its centre changes",
       [](GameObject* box, GameObject*, GameObject*) {
         box->GetComponent<BoxCollider>()->SetCenter({3, 0, 0});
       },
       {3, 5, 0},
       {0, 5, 0}},
      {"its layer changes",
       [](GameObject* box, GameObject*, GameObject*) { box->SetLayer(kCupLayer); },
       {0, 5, 0},
       {3, 5, 0},
       cupMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* outer = GameObject::Create("Outer");  // no collider below it yet
    GameObject* holder = GameObject::Create("Holder", outer->transform());
    GameObject* box = GameObject::Create("Box");
    box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    Steps(2);
    c.change(box, outer, holder);
    // Right away, and after steps.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_TRUE(world.Raycast(c.hitAt, Vector3::down(), 10.0f, c.mask));
      EXPECT_FALSE(world.Raycast(c.missAt, Vector3::down(), 10.0f, c.mask));
      Steps(2);
    }
    DestroyImmediate(box);
    DestroyImmediate(outer);
  }
}

TEST_F(PhysicsTest, AQueryBatchSeesTheWorldAsAtItsStart) {
  GameObject* box = GameObject::Create("Box");
  box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
  box->transform()->SetPosition({3, 0, 0});  // before the batch: seen
  {
    PhysicsWorld::QueryBatch batch(world);
    EXPECT_TRUE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
    box->transform()->SetPosition({6, 0, 0});
    EXPECT_TRUE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
    EXPECT_FALSE(world.Raycast({6, 5, 0}, Vector3::down(), 10.0f));
    {
      Physics::QueryBatch nested;
      EXPECT_TRUE(world.Linecast({3, 5, 0}, {3, -5, 0}));
    }
    EXPECT_FALSE(world.Linecast({6, 5, 0}, {6, -5, 0}));
  }
  EXPECT_FALSE(world.Raycast({3, 5, 0}, Vector3::down(), 10.0f));
  EXPECT_TRUE(world.Raycast({6, 5, 0}, Vector3::down(), 10.0f));
}

TEST_F(PhysicsTest, AThrowInsideTheStepLeavesTheWorldSyncing) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0, 0.1f, 0});  // resting on the table: a touching pair to keep track of
  GameObject* box = GameObject::Create("Box");
  box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
  box->transform()->SetPosition({5, 0, 0});
  Steps(3);
  int thrown = 0;
  // Fail the first, second, ... allocation of a step, so some failures land inside the step.
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    // The ball lands on the table or leaves it every step, so the step has events to allocate.
    Body(ball)->SetPosition({0, n % 2 ? 3.0f : 0.1f, 0});
    g_allocationsBeforeFailure = n;
    try {
      world.Step(0.02f);
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    g_allocationsBeforeFailure = -1;
    // Found at its new place only if the world still brings Bullet up to date.
    float x = n % 2 ? 5.0f : -5.0f;
    box->transform()->SetPosition({x, 0, 0});
    ASSERT_TRUE(world.Raycast({x, 5, 0}, Vector3::down(), 10.0f));
    ASSERT_FALSE(world.Raycast({-x, 5, 0}, Vector3::down(), 10.0f));
  }
  EXPECT_GT(thrown, 0);
  Steps(2);
  EXPECT_EQ(world.stats().collisionObjects, 3);
}

TEST_F(PhysicsTest, ScaleZeroDropsWhatRestsOnIt) {
  Table(0.0f);
  GameObject* lid = GameObject::Create("Lid");
  lid->transform()->SetPosition({0, 0.5f, 0});
  lid->AddComponent<BoxCollider>()->SetSize({1, 0.1f, 1});
  GameObject* ball = Ball("Ball", {0, 0.65f, 0});
  auto* log = ball->AddComponent<ContactLog>();
  Steps(20);
  ASSERT_EQ(log->Count("CollisionEnter", "Lid"), 1);
  lid->transform()->SetLocalScale(Vector3::zero());
  Steps(40);
  EXPECT_NEAR(ball->transform()->position().y, 0.1f, 0.01f);
  EXPECT_EQ(log->Count("CollisionExit", "Lid"), 1);  // the lid is still there, only without volume
  EXPECT_EQ(log->Count("CollisionEnter", "Table"), 1);
}

TEST_F(PhysicsTest, TweenedCupCarriesTheBallInsideIt) {
  Table(0.0f);
  GameObject* rack = GameObject::Create("Rack");
  GameObject* cup = Cup("Cup", {0, 0, 0});
  cup->transform()->SetParent(rack->transform());
  GameObject* ball = Ball("Ball", {0, 0.6f, 0}, 0.08f);
  auto* log = ball->AddComponent<ContactLog>();
  Steps(60);
  ASSERT_EQ(log->Count("TriggerEnter", "Cup.Inside"), 1);
  // The rack slides 1 m along x over one second and turns a quarter, as a tween would move it.
  for (int i = 1; i <= 50; ++i) {
    float t = static_cast<float>(i) / 50.0f;
    rack->transform()->SetPosition({t, 0, 0});
    rack->transform()->SetRotation(Quaternion::Euler(0, 90.0f * t, 0));
    Steps(1);
  }
  Steps(30);
  EXPECT_NEAR(ball->transform()->position().x, 1.0f, 0.12f);
  EXPECT_NEAR(ball->transform()->position().z, 0.0f, 0.12f);
  EXPECT_EQ(log->Count("TriggerExit"), 0);
  EXPECT_EQ(cup->transform()->position(), (Vector3{1.0f, 0, 0}));  // the kinematic cup went where it was put
}

TEST_F(PhysicsTest, RestingKinematicTriggerAndStaticCollidersMeetWhenEitherMoves) {
  GameObject* cup = Cup("Cup", {0, 0, 0});
  auto* cupLog = cup->AddComponent<ContactLog>();
  GameObject* box = GameObject::Create("Box");  // static, no body
  box->transform()->SetPosition({3, 0.15f, 0});
  box->AddComponent<BoxCollider>()->SetSize({0.1f, 0.1f, 0.1f});
  Steps(20);
  EXPECT_TRUE(cupLog->entries.empty());
  // The static box is put into the resting cup.
  box->transform()->SetPosition({0, 0.15f, 0});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Box"), 1);
  Steps(50);  // both at rest: the overlap stands
  EXPECT_EQ(cupLog->Count("TriggerExit", "Box"), 0);
  // The cup moves away and comes back over the resting box.
  cup->transform()->SetPosition({2, 0, 0});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Box"), 1);
  Steps(20);
  cup->transform()->SetPosition({0, 0, 0});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Box"), 2);
  Steps(20);
  box->transform()->SetPosition({-3, 0.15f, 0});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Box"), 2);
  // Kinematic against static solid colliders makes no contact at all.
  EXPECT_EQ(cupLog->Count("CollisionEnter"), 0);
}

TEST_F(PhysicsTest, ATriggerOfARestingBodyStaysWhereItsLastChangePutIt) {
  struct Case {
    const char* label;
    std::function<void(GameObject& cup)> bringOverTheBox;
  };
  const Case cases[] = {
      {"its trigger moved inside the resting cup",
       [](GameObject& cup) {
         cup.transform()->Find("Cup.Inside")->SetLocalPosition({1.5f, 0.15f, 0});
       }},
      {"the cup carried by its move target",
       [](GameObject& cup) {
         cup.GetComponent<Rigidbody>()->MovePosition({1.5f, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameObject* cup = Cup("Cup", {0, 0, 0});
    auto* log = cup->AddComponent<ContactLog>();
    GameObject* box = GameObject::Create("Box");  // static, beside the cup
    box->transform()->SetPosition({1.5f, 0.15f, 0});
    box->AddComponent<BoxCollider>()->SetSize({0.1f, 0.1f, 0.1f});
    Steps(10);
    ASSERT_TRUE(log->entries.empty());

    c.bringOverTheBox(*cup);
    Steps(1);
    EXPECT_EQ(log->Count("TriggerEnter", "Box"), 1);
    Steps(40);  // the cup rests with its trigger over the box
    EXPECT_EQ(log->Count("TriggerExit", "Box"), 0);
    box->transform()->SetPosition({-3, 0.15f, 0});
    Steps(1);
    EXPECT_EQ(log->Count("TriggerExit", "Box"), 1);

    DestroyImmediate(cup);
    DestroyImmediate(box);
    Steps(1);
  }
}

TEST_F(PhysicsTest, TriggersOfKinematicBodiesMeetStillCollidersAtStepEndsWhileBallsMeetThemWithinSteps) {
  // A resting ball makes a fast kinematic move sub-step the whole world.
  Table(0.0f);
  Ball("Resting", {0, 0.1f, 0});
  Steps(20);
  GameObject* cup = Cup("Cup", {-4.45f, 0, 3});
  auto* cupLog = cup->AddComponent<ContactLog>();
  GameObject* wall = GameObject::Create("Wall");  // static, no body
  wall->transform()->SetPosition({-4, 0.15f, 3});
  wall->AddComponent<BoxCollider>()->SetSize({0.05f, 1, 1});
  Steps(2);

  // One step carries the cup through the wall: it stands in it only between the step's ends.
  cup->transform()->SetPosition({-3.55f, 0, 3});
  Steps(1);
  EXPECT_GT(world.stats().substepsLastStep, 1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Wall"), 0);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Wall"), 0);
  // A step that ends inside the wall meets it, and one that ends past it leaves it.
  cup->transform()->SetPosition({-4, 0, 3});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Wall"), 1);
  cup->transform()->SetPosition({-4.9f, 0, 3});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Wall"), 1);

  // A ball that falls through a thin static trigger within one step meets it in its sub-steps.
  GameObject* sheet = GameObject::Create("Sheet");
  sheet->transform()->SetPosition({2, 1.0f, 2});
  auto* sheetBox = sheet->AddComponent<BoxCollider>();
  sheetBox->SetIsTrigger(true);
  sheetBox->SetSize({1, 0.02f, 1});
  GameObject* ball = Ball("Ball", {2, 1.16f, 2}, 0.05f);
  auto* ballLog = ball->AddComponent<ContactLog>();
  Body(ball)->SetUseGravity(false);
  Body(ball)->SetVelocity({0, -16.0f, 0});
  Steps(1);
  EXPECT_LT(ball->transform()->position().y, 0.9f);
  EXPECT_EQ(ballLog->Count("TriggerEnter", "Sheet"), 1);
  Steps(1);
  EXPECT_EQ(ballLog->Count("TriggerExit", "Sheet"), 1);
}

TEST_F(PhysicsTest, TriggersRidingWithWhatTheyPassMeetItOnceEitherMovesOrTurnsOnItsOwn) {
  Table(0.0f);
  Ball("Resting", {0, 0.1f, 0});  // sub-steps the rack's moves
  GameObject* rack = GameObject::Create("Rack");
  rack->transform()->SetPosition({-3, 0, 3});
  GameObject* cup = Cup("Cup", {-3, 0, 3});
  cup->transform()->SetParent(rack->transform());
  auto* cupLog = cup->AddComponent<ContactLog>();
  // A kinematic holder beside the cup with a thin bar that passes outside the cup's inside, across
  // the corner of its bounds.
  GameObject* holder = GameObject::Create("Holder", rack->transform());
  holder->transform()->SetLocalPosition({0.155f, 0, 0.155f});
  holder->transform()->SetLocalRotation(Quaternion::Euler(0, -45, 0));
  holder->AddComponent<Rigidbody>()->SetIsKinematic(true);
  GameObject* bar = GameObject::Create("Bar", holder->transform());
  bar->transform()->SetLocalPosition({0, 0.15f, 0});
  bar->AddComponent<BoxCollider>()->SetSize({0.01f, 0.05f, 0.8f});
  // And a kinematic stand on the other side whose long peg reaches into it.
  GameObject* stand = GameObject::Create("Stand", rack->transform());
  stand->transform()->SetLocalPosition({-0.5f, 0, 0});
  stand->AddComponent<Rigidbody>()->SetIsKinematic(true);
  GameObject* peg = GameObject::Create("Peg", stand->transform());
  peg->transform()->SetLocalPosition({0, 0.15f, 0});
  peg->AddComponent<BoxCollider>()->SetSize({0.8f, 0.05f, 0.05f});
  Steps(2);
  ASSERT_EQ(cupLog->Count("TriggerEnter", "Bar"), 0);
  ASSERT_EQ(cupLog->Count("TriggerEnter", "Peg"), 1);

  // The rack carries both along and round: they stand as they stood to each other.
  for (int i = 1; i <= 20; ++i) {
    float t = static_cast<float>(i) / 20.0f;
    rack->transform()->SetPosition({-3 + 0.8f * t, 0, 3});
    rack->transform()->SetRotation(Quaternion::Euler(0, 90.0f * t, 0));
    Steps(1);
  }
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Bar"), 0);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Peg"), 0);
  // The holder turns where it stands: the bar now crosses the cup.
  holder->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 0));
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Bar"), 1);
  // It slides away on the rack, and back.
  holder->transform()->SetLocalPosition({1.0f, 0, 1.0f});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Bar"), 1);
  holder->transform()->SetLocalPosition({0.155f, 0, 0.155f});
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerEnter", "Bar"), 2);
  // It turns back: the bar passes outside again.
  holder->transform()->SetLocalRotation(Quaternion::Euler(0, -45, 0));
  Steps(1);
  EXPECT_EQ(cupLog->Count("TriggerExit", "Bar"), 2);
}

TEST_F(PhysicsTest, RotatedKinematicBlockerTurnsItsCollider) {
  GameObject* blocker = GameObject::Create("Blocker");
  blocker->AddComponent<Rigidbody>()->SetIsKinematic(true);
  GameObject* plate = GameObject::Create("Plate", blocker->transform());
  plate->transform()->SetLocalPosition({0, 0, 0.5f});
  plate->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 1.0f});
  EXPECT_TRUE(world.Raycast({0, 5, 0.8f}, Vector3::down(), 10.0f));
  EXPECT_FALSE(world.Raycast({0.8f, 5, 0}, Vector3::down(), 10.0f));
  blocker->transform()->SetLocalEulerAngles({0, 90, 0});  // +z turns toward +x
  Steps(1);
  EXPECT_FALSE(world.Raycast({0, 5, 0.8f}, Vector3::down(), 10.0f));
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0.8f, 5, 0}, Vector3::down(), hit, 10.0f));
  EXPECT_EQ(hit.collider->name(), "Plate");
}

TEST_F(PhysicsTest, CollidersUnderADynamicBodyMoveAsOneAndReportPerCollider) {
  Table(0.0f);
  // A dumbbell: two spheres on children of one body, falling flat onto the table.
  GameObject* bell = GameObject::Create("Bell");
  bell->transform()->SetPosition({0, 1.0f, 0});
  bell->AddComponent<Rigidbody>();
  auto* bellLog = bell->AddComponent<ContactLog>();
  for (float x : {-0.3f, 0.3f}) {
    GameObject* end = GameObject::Create(x < 0 ? "Left" : "Right", bell->transform());
    end->transform()->SetLocalPosition({x, 0, 0});
    end->AddComponent<SphereCollider>()->SetRadius(0.1f);
  }
  GameObject* left = bell->transform()->Find("Left")->gameObject();
  auto* leftLog = left->AddComponent<ContactLog>();
  // A trigger riding on the body reports what it passes through.
  GameObject* sensor = GameObject::Create("Sensor", bell->transform());
  auto* sensorBox = sensor->AddComponent<BoxCollider>();
  sensorBox->SetIsTrigger(true);
  sensorBox->SetSize({0.1f, 0.1f, 0.1f});
  GameObject* marker = GameObject::Create("Marker");
  marker->transform()->SetPosition({0, 0.5f, 0});
  marker->AddComponent<BoxCollider>()->SetSize({0.05f, 0.05f, 0.05f});
  world.IgnoreLayerCollision(0, 0);  // the marker is only there to be sensed
  auto* sensorLog = sensor->AddComponent<ContactLog>();
  Steps(80);
  EXPECT_NEAR(bell->transform()->position().y, 0.1f, 0.01f);
  EXPECT_NEAR(bell->transform()->position().x, 0.0f, 0.01f);
  EXPECT_NEAR(bell->transform()->up().y, 1.0f, 1e-3f);  // landed flat, did not tip
  EXPECT_EQ(leftLog->Count("CollisionEnter", "Table"), 1);
  EXPECT_EQ(bellLog->Count("CollisionEnter", "Table"), 2);  // once per child collider
  // Trigger pairs obey the layer matrix like contacts.
  EXPECT_EQ(sensorLog->Count("TriggerEnter"), 0);
  world.IgnoreLayerCollision(0, 0, false);
  Body(bell)->SetPosition({0, 1.0f, 0});
  Steps(80);
  EXPECT_EQ(sensorLog->Count("TriggerEnter", "Marker"), 1);
  EXPECT_EQ(sensorLog->Count("TriggerExit", "Marker"), 1);  // the ends miss the marker: the sensor passes it
  EXPECT_NEAR(bell->transform()->position().y, 0.1f, 0.01f);
}

// The sync passes over a body's colliders when only the body moved; every other change under a
// moving body still reaches them.
TEST_F(PhysicsTest, ChangesUnderAMovingBodyStillReachItsColliders) {
  enum class Change { None, ChildMoved, ParentScaled, ChildLayer, OwnLayer };
  struct Case {
    const char* what;
    Change change;
    float probeX;  // where the box is looked for, along x, after the change
    bool found;
  };
  for (Case c : {Case{"body moves", Change::None, 1.0f, true}, Case{"child moved", Change::ChildMoved, 3.0f, true},
                 Case{"parent scaled", Change::ParentScaled, 1.9f, true},
                 Case{"child's layer ignored", Change::ChildLayer, 1.0f, false},
                 Case{"own layer ignored", Change::OwnLayer, 0.0f, false}}) {
    SCOPED_TRACE(c.what);
    GameObject* holder = GameObject::Create("Holder");
    GameObject* cart = GameObject::Create("Cart", holder->transform());
    auto* body = cart->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    cart->AddComponent<SphereCollider>()->SetRadius(0.1f);  // on the body's own object, at x 0
    GameObject* box = GameObject::Create("Box", cart->transform());
    box->transform()->SetLocalPosition({1, 0, 0});
    box->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    Steps(1);
    body->SetVelocity({0, 0, 1});  // it travels along z; the probes follow it
    Steps(5);
    switch (c.change) {
      case Change::None: break;
      case Change::ChildMoved: box->transform()->SetLocalPosition({3, 0, 0}); break;
      case Change::ParentScaled: holder->transform()->SetLocalScale({2, 1, 1}); break;
      case Change::ChildLayer: box->SetLayer(kCupLayer); break;
      case Change::OwnLayer: cart->SetLayer(kBallLayer); break;
    }
    Steps(5);
    const float z = cart->transform()->position().z;
    ASSERT_GT(z, 0.1f);  // it moved on
    // The probes leave out the layers the objects are moved to.
    const int mask = ~((1 << kCupLayer) | (1 << kBallLayer));
    EXPECT_EQ(world.Raycast({c.probeX, 5, z}, Vector3::down(), 10.0f, mask), c.found);
    if (c.change == Change::ParentScaled) {
      // The box's centre is at 2 and its half width 0.2 once the parent doubles x.
      EXPECT_FALSE(world.Raycast({1.0f, 5, z}, Vector3::down(), 10.0f));
      EXPECT_TRUE(world.Raycast({2.15f, 5, z}, Vector3::down(), 10.0f));
    }
    DestroyImmediate(holder);
    Steps(1);
  }
}

TEST_F(PhysicsTest, CollidersRegroupWhenBodiesComeAndGo) {
  GameObject* root = GameObject::Create("Root");
  root->transform()->SetPosition({0, 2.0f, 0});
  GameObject* child = GameObject::Create("Child", root->transform());
  child->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
  Table(0.0f);
  Steps(10);
  EXPECT_EQ(child->transform()->position().y, 2.0f);  // static: nothing moves it
  Rigidbody* rb = root->AddComponent<Rigidbody>();    // now the box falls with the body
  Steps(60);
  EXPECT_NEAR(child->transform()->position().y, 0.2f, 0.01f);
  EXPECT_EQ(child->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
  DestroyImmediate(rb);  // static again, where it came to rest
  EXPECT_EQ(child->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 3, 0}, Vector3::down(), hit, 5.0f));
  EXPECT_EQ(hit.collider->name(), "Child");
  EXPECT_NEAR(hit.point.y, 0.4f, 0.01f);
  EXPECT_EQ(hit.rigidbody(), nullptr);
  // Reparented under another body, the box moves with that one.
  GameObject* carrier = GameObject::Create("Carrier");
  carrier->transform()->SetPosition({0, 1.0f, 0});
  Rigidbody* carrierBody = carrier->AddComponent<Rigidbody>();
  carrierBody->SetUseGravity(false);
  child->transform()->SetParent(carrier->transform());
  carrierBody->SetVelocity({0, 1.0f, 0});
  Steps(25);
  EXPECT_NEAR(child->transform()->position().y, 0.2f + 0.5f, 0.02f);
  ASSERT_TRUE(world.Raycast({0, 3, 0}, Vector3::down(), hit, 5.0f));
  EXPECT_EQ(hit.rigidbody(), carrierBody);
}

// ---------------------------------------------------------------------------------------------
// Layers

TEST_F(PhysicsTest, BallsPassThroughBallsWhenTheirLayerIgnoresItself) {
  world.IgnoreLayerCollision(kBallLayer, kBallLayer);
  EXPECT_TRUE(world.GetIgnoreLayerCollision(kBallLayer, kBallLayer));
  EXPECT_FALSE(world.GetIgnoreLayerCollision(kBallLayer, kTableLayer));
  GameObject* a = Ball("A", {-1.0f, 1.0f, 0});
  GameObject* b = Ball("B", {1.0f, 1.0f, 0});
  auto* logA = a->AddComponent<ContactLog>();
  auto launch = [&] {
    for (GameObject* ball : {a, b}) {
      Body(ball)->SetUseGravity(false);
      Body(ball)->SetPosition({ball == a ? -1.0f : 1.0f, 1.0f, 0});
      Body(ball)->SetVelocity({ball == a ? 2.0f : -2.0f, 0, 0});
    }
  };
  launch();
  Steps(50);
  EXPECT_NEAR(a->transform()->position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(b->transform()->position().x, -1.0f, 1e-3f);
  EXPECT_EQ(logA->Count("CollisionEnter", "B"), 0);

  // Balls still land on the table.
  GameObject* table = Table(0.0f);
  Body(a)->SetUseGravity(true);
  Steps(40);
  EXPECT_EQ(logA->Count("CollisionEnter", "Table"), 1);
  DestroyImmediate(table);

  // Collisions come back when the layers collide again.
  world.IgnoreLayerCollision(kBallLayer, kBallLayer, false);
  launch();
  Steps(50);
  EXPECT_EQ(logA->Count("CollisionEnter", "B"), 1);
  EXPECT_LT(a->transform()->position().x, b->transform()->position().x);
}

TEST_F(PhysicsTest, LayerOfAnObjectIsReadEveryStep) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0, 0.5f, 0});
  world.IgnoreLayerCollision(kBallLayer, kTableLayer);
  Steps(30);
  EXPECT_LT(ball->transform()->position().y, -0.2f);  // fell through the table
  ball->SetLayer(0);
  Body(ball)->SetPosition({0, 0.5f, 0});
  Body(ball)->SetVelocity(Vector3::zero());
  Steps(40);
  EXPECT_NEAR(ball->transform()->position().y, 0.1f, 0.01f);
}

// ---------------------------------------------------------------------------------------------
// Rigid body settings

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
  struct Case {
    ForceMode mode;
    float expected;  // speed after one step of a 2 kg body pushed with 10 along x
  };
  for (Case c : {Case{ForceMode::Force, 10.0f / 2.0f * 0.02f}, Case{ForceMode::Acceleration, 10.0f * 0.02f},
                 Case{ForceMode::Impulse, 10.0f / 2.0f}, Case{ForceMode::VelocityChange, 10.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    GameObject* ball = Ball("Ball", {0, 5, 0});
    Rigidbody* rb = Body(ball);
    rb->SetUseGravity(false);
    rb->SetMass(2.0f);
    rb->AddForce({10.0f, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
    Steps(1);  // forces last one step, impulses change velocity once
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f);
    DestroyImmediate(ball);
  }
}

TEST_F(PhysicsTest, ConstantForceActsEveryStep) {
  GameObject* ball = Ball("Ball", {0, 5, 0});
  Body(ball)->SetMass(0.5f);
  auto* push = ball->AddComponent<ConstantForce>();
  push->SetForce({0, 9.81f * 0.5f, 0});  // holds it against gravity
  push->SetRelativeForce({1.0f, 0, 0});
  Steps(50);
  EXPECT_NEAR(ball->transform()->position().y, 5.0f, 1e-3f);
  EXPECT_NEAR(Body(ball)->velocity().x, 1.0f / 0.5f * 1.0f, 1e-3f);  // 2 m/s^2 for 1 s
  push->SetEnabled(false);
  Steps(10);
  EXPECT_LT(Body(ball)->velocity().y, -1.0f);
}

TEST_F(PhysicsTest, FrozenBodyHoldsStillAndMovesOnceReleased) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0, 1.0f, 0});
  Rigidbody* rb = Body(ball);
  rb->SetConstraints(RigidbodyConstraints::FreezeAll);
  Steps(30);
  EXPECT_EQ(ball->transform()->position(), (Vector3{0, 1.0f, 0}));
  rb->SetVelocity({1, 1, 1});  // frozen axes stay at 0
  EXPECT_EQ(rb->velocity(), Vector3::zero());
  rb->SetConstraints(RigidbodyConstraints::None);
  rb->SetVelocity({0, 0, 2.0f});
  Steps(1);
  EXPECT_GT(ball->transform()->position().z, 0.03f);
  EXPECT_LT(ball->transform()->position().y, 1.0f);
}

TEST_F(PhysicsTest, BodiesNeverFallAsleep) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0, 0.1f, 0});
  Steps(500);  // ten seconds at rest
  Body(ball)->SetVelocity({0, 0, 1.0f});
  Steps(10);
  EXPECT_GT(ball->transform()->position().z, 0.1f);
}

TEST_F(PhysicsTest, WithoutGravityABodyFloats) {
  GameObject* ball = Ball("Ball", {0, 1.0f, 0});
  Body(ball)->SetUseGravity(false);
  Steps(20);
  EXPECT_EQ(ball->transform()->position().y, 1.0f);
  world.SetGravity({0, 0, 5.0f});
  Body(ball)->SetUseGravity(true);
  Steps(50);
  EXPECT_NEAR(Body(ball)->velocity().z, 5.0f, 1e-3f);
  EXPECT_NEAR(ball->transform()->position().y, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, NonFiniteValuesAreRefusedAndChangeNothing) {
  GameObject* ball = Ball("Ball", {0, 1.0f, 0});
  Rigidbody* rb = Body(ball);
  rb->SetUseGravity(false);
  rb->SetVelocity({0, 0, 1.0f});
  Steps(1);
  const Vector3 bad[] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, -kInf}};
  struct Setter {
    const char* name;
    std::function<void(Vector3)> set;
  };
  const Setter setters[] = {
      {"velocity", [&](Vector3 v) { rb->SetVelocity(v); }},
      {"angularVelocity", [&](Vector3 v) { rb->SetAngularVelocity(v); }},
      {"force", [&](Vector3 v) { rb->AddForce(v); }},
      {"force", [&](Vector3 v) { rb->AddForce(v, ForceMode::Impulse); }},
      {"torque", [&](Vector3 v) { rb->AddTorque(v); }},
      {"position", [&](Vector3 v) { rb->SetPosition(v); }},
      {"position", [&](Vector3 v) { rb->MovePosition(v); }},
      {"gravity", [&](Vector3 v) { world.SetGravity(v); }},
      {"center", [&](Vector3 v) { ball->GetComponent<SphereCollider>()->SetCenter(v); }},
  };
  for (const Setter& s : setters) {
    for (Vector3 v : bad) {
      SCOPED_TRACE(::testing::Message() << s.name << " " << v);
      LogCapture capture;
      Vector3 before = ball->transform()->position();
      s.set(v);
      EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
      EXPECT_TRUE(capture.Contains(s.name));
      EXPECT_EQ(ball->transform()->position(), before);
      EXPECT_EQ(rb->velocity(), (Vector3{0, 0, 1.0f}));
      EXPECT_EQ(world.gravity(), (Vector3{0, -9.81f, 0}));
      EXPECT_EQ(ball->GetComponent<SphereCollider>()->center(), Vector3::zero());
    }
  }
  // Refused scalars.
  {
    LogCapture capture;
    rb->SetMass(kNaN);
    rb->SetMass(0.0f);
    rb->SetDrag(-1.0f);
    ball->GetComponent<SphereCollider>()->SetRadius(kInf);
    EXPECT_EQ(capture.Count(LogLevel::Error), 4u);
    EXPECT_EQ(rb->mass(), 1.0f);
    EXPECT_EQ(ball->GetComponent<SphereCollider>()->radius(), 0.1f);
  }
  // A transform broken behind the body's back is not passed on: the body keeps its place and
  // the simulation goes on.
  {
    LogCapture capture;
    Vector3 before = ball->transform()->position();
    ball->transform()->SetPosition({kNaN, 0, 0});
    Steps(1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "not finite"));
    ball->transform()->SetPosition(before);
    Steps(1);
    EXPECT_NEAR(ball->transform()->position().z, before.z + 0.02f, 1e-4f);
    EXPECT_TRUE(rb->velocity().IsFinite());
  }
  Steps(5);
  EXPECT_TRUE(ball->transform()->position().IsFinite());
  EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Changes made inside callbacks

TEST_F(PhysicsTest, ChangesMadeInCallbacksWaitUntilDispatchEnds) {
  // Two triggers the ball enters in the same step; the first one to hear of it takes the ball
  // out (as a cup does), so the second must not hear of it at all.
  auto makeZone = [&](const char* name, float x) {
    GameObject* zone = GameObject::Create(name);
    zone->transform()->SetPosition({x, 0, 0});
    auto* box = zone->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({0.5f, 0.5f, 0.5f});
    return zone->AddComponent<ContactLog>();
  };
  ContactLog* first = makeZone("First", -0.2f);
  ContactLog* second = makeZone("Second", 0.2f);
  GameObject* ball = Ball("Ball", {0, 2.0f, 0});
  GameObject* other = Ball("Other", {5.0f, 1.0f, 0});
  Body(other)->SetUseGravity(false);

  int objectsDuringDispatch = -1;
  GameObject* added = nullptr;
  bool boxSeenDuringDispatch = true;
  auto handler = [&](const std::string& what, Collider*) {
    if (what != "TriggerEnter" || added) return;
    EXPECT_TRUE(world.isDispatching());
    ball->SetActive(false);
    added = GameObject::Create("Added");
    added->transform()->SetPosition({0, -1.0f, 0});
    added->AddComponent<BoxCollider>();
    Body(other)->SetVelocity({0, 0, 3.0f});
    objectsDuringDispatch = world.stats().collisionObjects;
    boxSeenDuringDispatch = world.Raycast({0, -3.0f, 0}, Vector3::up(), 2.5f);  // the new box is not there yet
  };
  first->onEvent = handler;
  second->onEvent = handler;
  Steps(1);
  int objectsBefore = world.stats().collisionObjects;
  Steps(60);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(first->Count("TriggerEnter") + second->Count("TriggerEnter"), 1);
  EXPECT_EQ(first->Count("TriggerExit") + second->Count("TriggerExit"), 0);
  EXPECT_EQ(objectsDuringDispatch, objectsBefore);
  EXPECT_FALSE(boxSeenDuringDispatch);
  EXPECT_FALSE(world.isDispatching());
  // After dispatch: the ball is gone from the world, the box is in it, the velocity took effect.
  EXPECT_EQ(world.stats().collisionObjects, objectsBefore - 1 + 1);
  EXPECT_TRUE(world.Raycast({0, -3.0f, 0}, Vector3::up(), 2.5f));
  EXPECT_GT(other->transform()->position().z, 0.5f);
}

TEST_F(PhysicsTest, ExceptionsInCallbacksAreLoggedAndTheOtherSideStillHears) {
  struct Thrower : Component {
    void OnCollisionEnter(const Collision&) override { throw std::runtime_error("boom"); }
  };
  GameObject* table = Table(0.0f);
  table->AddComponent<Thrower>();
  GameObject* ball = Ball("Ball", {0, 0.3f, 0});
  auto* log = ball->AddComponent<ContactLog>();
  LogCapture capture;
  Steps(30);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Exception in Table.OnCollisionEnter: boom"));
  EXPECT_EQ(log->Count("CollisionEnter", "Table"), 1);
}

TEST_F(PhysicsTest, HandlerMayDestroyItsOwnObjectAtOnce) {
  Table(0.0f);
  GameObject* ball = Ball("Ball", {0, 0.3f, 0});
  struct SelfDestruct : Component {
    int calls = 0;
    void OnCollisionEnter(const Collision&) override {
      ++calls;
      DestroyImmediate(gameObject());
    }
  };
  auto* first = ball->AddComponent<SelfDestruct>();
  auto* later = ball->AddComponent<ContactLog>();  // after the one that destroys the object
  Handle<SelfDestruct> handle(first);
  (void)later;
  Steps(30);
  EXPECT_FALSE(handle);
  EXPECT_EQ(world.stats().touchingPairs, 0);
  Steps(5);
}

TEST_F(PhysicsTest, DestroyedColliderNeverHearsAgain) {
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetIsTrigger(true);
  box->SetSize({2, 2, 2});
  // Both balls enter in the same step; whichever the zone hears of first has the other one's
  // collider destroyed, and the destroyed one must hear nothing, nor be heard of.
  GameObject* a = Ball("A", {-0.3f, 1.5f, 0});
  GameObject* b = Ball("B", {0.3f, 1.5f, 0});
  for (GameObject* ball : {a, b}) Body(ball)->SetVelocity({0, -10.0f, 0});
  auto* logA = a->AddComponent<ContactLog>();
  auto* logB = b->AddComponent<ContactLog>();
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* destroyed = nullptr;
  zoneLog->onEvent = [&](const std::string& what, Collider* other) {
    if (what != "TriggerEnter" || destroyed) return;
    destroyed = other->gameObject() == a ? b : a;
    Destroy(destroyed->GetComponent<SphereCollider>());
  };
  Steps(6);
  ASSERT_NE(destroyed, nullptr);
  const std::string survivor = destroyed == a ? "B" : "A";
  EXPECT_EQ(zoneLog->Count("TriggerEnter"), 1);
  EXPECT_EQ(zoneLog->Count("TriggerEnter", survivor), 1);
  ContactLog* destroyedLog = destroyed == a ? logA : logB;
  ContactLog* survivorLog = destroyed == a ? logB : logA;
  EXPECT_TRUE(destroyedLog->entries.empty());
  EXPECT_EQ(survivorLog->Count("TriggerEnter", "Zone"), 1);
  EXPECT_EQ(destroyed->GetComponent<SphereCollider>(), nullptr);
  Steps(40);
  EXPECT_TRUE(destroyedLog->entries.empty());
}

// ---------------------------------------------------------------------------------------------
// Materials

TEST(PhysicMaterialTest, CombineUsesTheHigherPriorityMode) {
  using M = PhysicMaterialCombine;
  struct Case {
    M a, b;
    float expected;  // for values 0.2 and 0.6
  };
  const Case cases[] = {
      {M::Average, M::Average, 0.4f},  {M::Average, M::Minimum, 0.2f}, {M::Minimum, M::Multiply, 0.12f},
      {M::Multiply, M::Maximum, 0.6f}, {M::Maximum, M::Average, 0.6f}, {M::Minimum, M::Average, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.a) << "/" << static_cast<int>(c.b));
    EXPECT_NEAR(PhysicMaterial::Combine(0.2f, c.a, 0.6f, c.b), c.expected, 1e-6f);
    EXPECT_NEAR(PhysicMaterial::Combine(0.6f, c.b, 0.2f, c.a), c.expected, 1e-6f);
  }
  PhysicMaterial bouncy;
  bouncy.bounciness = 2.0f;  // clamped
  bouncy.bounceCombine = M::Maximum;
  EXPECT_EQ(PhysicMaterial::CombinedBounciness(&bouncy, nullptr), 1.0f);
  EXPECT_EQ(PhysicMaterial::CombinedBounciness(nullptr, nullptr), 0.0f);
  EXPECT_NEAR(PhysicMaterial::CombinedFriction(nullptr, nullptr), 0.6f, 1e-6f);
}

TEST_F(PhysicsTest, MaterialCombineDecidesTheBounce) {
  // A bouncy ball on a dead table: averaged it bounces a little, with Minimum not at all.
  auto rebound = [&](PhysicMaterialCombine mode) {
    GameObject* table = Table(0.0f, {4, 1, 4}, 0.0f);
    GameObject* ball = Ball("Ball", {0, 1.1f, 0}, 0.1f, 0.8f);
    ball->GetComponent<SphereCollider>()->sharedMaterial()->bounceCombine = mode;
    auto* log = ball->AddComponent<ContactLog>();
    float peak = 0;
    for (int i = 0; i < 120; ++i) {
      Steps(1);
      if (log->Count("CollisionEnter") == 1) peak = std::max(peak, ball->transform()->position().y - 0.1f);
    }
    DestroyImmediate(ball);
    DestroyImmediate(table);
    return peak;
  };
  EXPECT_NEAR(rebound(PhysicMaterialCombine::Average), 0.4f * 0.4f, 0.04f);
  EXPECT_LT(rebound(PhysicMaterialCombine::Minimum), 0.01f);
  EXPECT_NEAR(rebound(PhysicMaterialCombine::Maximum), 0.64f, 0.06f);
}

}  // namespace

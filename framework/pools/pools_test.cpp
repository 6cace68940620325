/*
 * Checks the scene-wide pool, reached through static calls, and the generic pool of one component
 * type, which a test owns as an object. The fixture registers templates made by code, and g_made
 * counts their builds, so a test can tell a reused copy from a new one. Step advances the fake
 * clock and runs a frame, which delayed recycling and the removal of destroyed objects wait for.
 * Many expected counts follow from one rule: a spawn from an empty queue makes three copies and
 * hands out one of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/di/di_container.h"
#include "framework/pools/generic_pool_manager.h"
#include "framework/pools/scene_pool_manager.h"

namespace {

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;
using Vennik::PoolManager::GenericPoolManager;
using Vennik::PoolManager::PoolableObject;
using Vennik::PoolManager::ScenePoolManager;

// Bound in a container by one test, which compares its address, not its value.
struct Tuning {
  int value = 7;
};

// A pooled component that notes whether the container reached it.
class Spark : public Engine::Component, public Engine::Injectable<Spark> {
 public:
  // Called by injection; after plain instantiation the pointer stays null.
  void Construct(Tuning& t) { tuning = &t; }
  Tuning* tuning = nullptr;
};

// A global, because the templates are plain functions without state of their own; SetUp resets it
// for each test.
int g_made = 0;

GameObject* MakeSpark(Transform* parent) {
  ++g_made;
  GameObject* go = GameObject::Create("Spark", parent);
  go->AddComponent<Spark>();
  return go;
}

// A template whose pooled component sits on a child of its root, with a part of its own.
GameObject* MakeNestedSpark(Transform* parent) {
  ++g_made;
  GameObject* root = GameObject::Create("Holder", parent);
  GameObject* child = GameObject::Create("Spark", root->transform());
  child->AddComponent<Spark>();
  GameObject::Create("Glow", child->transform());
  return root;
}

class PoolsTest : public ::testing::Test {
 protected:
  // The clock is declared before the runtime because members are initialised in this order and the
  // runtime takes the pointer.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});

  void SetUp() override {
    g_made = 0;
    runtime->Templates().Register("Templates/Spark", MakeSpark);
    // Same function under a second path: queues go by path, so copies of the two do not mix.
    runtime->Templates().Register("Templates/Other", MakeSpark);
    runtime->Templates().Register("Templates/NestedSpark", MakeNestedSpark);
  }
  void Step(double seconds = 0.1) {
    clock->Advance(seconds);
    runtime->Frame();
  }
};

// ---- scene pool --------------------------------------------------------------------------------

TEST_F(PoolsTest, SceneSpawnOfAnUnlistedTemplateGrowsByThreeAndHandsOutInactiveCopies) {
  std::set<GameObject*> seen;
  // The first spawn finds no copy and makes three. The next two use those up, and the fourth makes
  // three more: 6 made, 4 handed out, 2 idle.
  const int madeAfter[] = {3, 3, 3, 6};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GameObject* copy = ScenePoolManager::Spawn("Templates/Spark");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(g_made, madeAfter[i]);
    EXPECT_TRUE(seen.insert(copy).second);
  }
  EXPECT_EQ(ScenePoolManager::Instance()->AvailableCount("Templates/Spark"), 2);
  EXPECT_EQ(ScenePoolManager::Instance()->BusyCount(), 4);
}

TEST_F(PoolsTest, SceneSpawnFormsPlaceTheCopyByLocalValues) {
  GameObject* parentObject = GameObject::Create("Parent");
  Transform* parent = parentObject->transform();
  // Away from the origin, local and world positions differ: a local x of 1 would be a world x of
  // 11.
  parent->SetPosition({10, 0, 0});
  const Quaternion turn = Quaternion::Euler({0, 90, 0});
  struct Case {
    const char* name;
    GameObject* (*spawn)(Transform*, Quaternion);
    bool underParent;
    Vector3 position, scale;
    bool turned;
  };
  const Case cases[] = {
      {"template",
       [](Transform*, Quaternion) { return ScenePoolManager::Spawn("Templates/Spark"); },
       false,
       {},
       Vector3::one(),
       false},
      {"parent",
       [](Transform* p, Quaternion) { return ScenePoolManager::Spawn("Templates/Spark", p); },
       true,
       {},
       Vector3::one(),
       false},
      {"position",
       [](Transform*, Quaternion) {
         return ScenePoolManager::Spawn("Templates/Spark", Vector3{1, 2, 3});
       },
       false,
       {1, 2, 3},
       Vector3::one(),
       false},
      {"position scale",
       [](Transform*, Quaternion) {
         return ScenePoolManager::Spawn("Templates/Spark", Vector3{1, 2, 3}, Vector3{2, 2, 2});
       },
       false,
       {1, 2, 3},
       {2, 2, 2},
       false},
      {"parent position",
       [](Transform* p, Quaternion) {
         return ScenePoolManager::Spawn("Templates/Spark", p, Vector3{1, 2, 3});
       },
       true,
       {1, 2, 3},
       Vector3::one(),
       false},
      {"position rotation",
       [](Transform*, Quaternion q) {
         return ScenePoolManager::Spawn("Templates/Spark", Vector3{1, 2, 3}, q);
       },
       false,
       {1, 2, 3},
       Vector3::one(),
       true},
      {"full",
       [](Transform* p, Quaternion q) {
         return ScenePoolManager::Spawn("Templates/Spark", p, Vector3{1, 2, 3}, q, Vector3{3, 3, 3});
       },
       true,
       {1, 2, 3},
       {3, 3, 3},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* copy = c.spawn(parent, turn);
    ASSERT_NE(copy, nullptr);
    // Without a parent the copy goes to the scene's root, not under the pool as in
    // GenericPoolManager.
    EXPECT_EQ(copy->transform()->parent(), c.underParent ? parent : nullptr);
    EXPECT_EQ(copy->transform()->localPosition(), c.position);
    EXPECT_EQ(copy->transform()->localScale(), c.scale);
    Quaternion expected = c.turned ? turn : Quaternion::identity();
    EXPECT_NEAR(Quaternion::Angle(copy->transform()->localRotation(), expected), 0.0f, 1e-3f);
  }
}

TEST_F(PoolsTest, SceneRecycleQueuesHandedOutCopiesOnceAndOnlyThose) {
  ScenePoolManager* pool = ScenePoolManager::Instance();
  GameObject* copy = ScenePoolManager::Spawn("Templates/Spark");
  copy->SetActive(true);
  ScenePoolManager::Recycle(copy);
  // The second call must not queue the copy again: 3 made, 1 taken, 1 returned gives 3 idle, not
  // 4.
  ScenePoolManager::Recycle(copy);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(copy->transform()->parent(), pool->transform());
  EXPECT_EQ(pool->AvailableCount("Templates/Spark"), 3);

  GameObject* stranger = GameObject::Create("Stranger");
  // An object the pool did not hand out is still hidden and moved under the pool, but it enters no
  // queue.
  ScenePoolManager::Recycle(stranger);
  ScenePoolManager::Recycle(nullptr);
  EXPECT_FALSE(stranger->activeSelf());
  EXPECT_EQ(stranger->transform()->parent(), pool->transform());
  EXPECT_EQ(pool->AvailableCount("Templates/Spark"), 3);
  EXPECT_EQ(pool->BusyCount(), 0);
}

TEST_F(PoolsTest, SceneRecycleWithADelayWaitsRealTimeAndZeroMeansTheNextFrame) {
  ScenePoolManager* pool = ScenePoolManager::Instance();
  GameObject* now = ScenePoolManager::Spawn("Templates/Spark");
  GameObject* later = ScenePoolManager::Spawn("Templates/Spark");
  ScenePoolManager::Recycle(now, 0.0f);
  ScenePoolManager::Recycle(later, 0.5f);
  EXPECT_EQ(pool->BusyCount(), 2);
  Step(0.1);
  EXPECT_EQ(pool->BusyCount(), 1);
  // 0.4 s have passed after this step and 0.6 s after the next, on either side of the 0.5 s delay.
  Step(0.3);
  EXPECT_EQ(pool->BusyCount(), 1);
  Step(0.2);
  EXPECT_EQ(pool->BusyCount(), 0);
  EXPECT_EQ(pool->AvailableCount("Templates/Spark"), 3);
}

TEST_F(PoolsTest, SceneStartFillsListedEntriesSharingAQueuePerTemplate) {
  auto container = std::make_shared<Engine::DiContainer>(nullptr, "Game");
  container->Bind<Tuning>().AsSingle();
  container->Build();
  GameObject* go = GameObject::Create("Pools");
  // The host stays inactive until PoolableObjects is set, so the pool starts with its entries in
  // place.
  go->SetActive(false);
  auto* pool = container->InstantiateComponent<ScenePoolManager>(go);
  pool->PoolableObjects = {{"a", "Templates/Spark", 2}, {"b", "Templates/Spark", 1}, {"c", "Templates/Other", 0}};
  go->SetActive(true);
  Step();
  EXPECT_EQ(ScenePoolManager::Instance(), pool);
  // The entries a and b name the same path, so their 2 and 1 copies share one queue of 3.
  EXPECT_EQ(pool->AvailableCount("Templates/Spark"), 3);
  EXPECT_EQ(pool->AvailableCount("Templates/Other"), 0);
  GameObject* copy = ScenePoolManager::Spawn("Templates/Spark");
  ASSERT_NE(copy, nullptr);
  // Getting the same Tuning address as the container resolves shows that the copy was injected.
  EXPECT_EQ(copy->GetComponent<Spark>()->tuning, &container->Resolve<Tuning>());
  EXPECT_EQ(g_made, 3);
}

TEST_F(PoolsTest, SceneCopiesDestroyedElsewhereAreNeverHandedOutAgain) {
  ScenePoolManager* pool = ScenePoolManager::Instance();
  pool->CreatePool("Templates/Spark", 2);
  // The list takes both pointers before the loop runs, so destroying a child cannot shift an
  // index.
  for (GameObject* child : {pool->transform()->GetChild(0)->gameObject(), pool->transform()->GetChild(1)->gameObject()})
    Engine::Destroy(child);
  Step();
  GameObject* copy = ScenePoolManager::Spawn("Templates/Spark");
  ASSERT_NE(copy, nullptr);
  // 2 were made and destroyed, then the empty queue grew by 3; one of those is out and 2 are idle.
  EXPECT_EQ(g_made, 5);
  EXPECT_EQ(pool->AvailableCount("Templates/Spark"), 2);
  Engine::Destroy(copy);
  Step();
  EXPECT_EQ(pool->BusyCount(), 0);
}

// ---- generic pool --------------------------------------------------------------------------------

TEST_F(PoolsTest, GenericCapacityCountsIdleCopiesAndGrowsByThree) {
  GameObject* home = GameObject::Create("Home");
  GenericPoolManager<Spark> pool("Templates/Spark", 5, home->transform());
  EXPECT_EQ(pool.Capacity(), 5);
  // Five copies cover five spawns. The sixth makes three and takes one, leaving 2, with 5 + 3 = 8
  // made in all.
  const int capacityAfter[] = {4, 3, 2, 1, 0, 2};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Spark* item = pool.Spawn();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->gameObject()->activeSelf());
    EXPECT_EQ(item->transform()->parent(), home->transform());  // the default parent is the pool's
    EXPECT_EQ(pool.Capacity(), capacityAfter[i]);
  }
  EXPECT_EQ(g_made, 8);
  // Plain instantiation: no injection.
  EXPECT_EQ(pool.Spawn()->tuning, nullptr);
}

TEST_F(PoolsTest, GenericCopiesOfANestedComponentAreTheComponentsObjectAndWaitInactive) {
  GameObject* home = GameObject::Create("Home");
  GameObject* elsewhere = GameObject::Create("Elsewhere");
  GenericPoolManager<Spark> pool("Templates/NestedSpark", 2, home->transform());
  // The destroyed template roots are gone once a frame has run, so the children are counted after
  // one.
  Step();
  // Only the copies wait under the pool's parent: no template root is left behind.
  ASSERT_EQ(home->transform()->childCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(home->transform()->GetChild(i)->gameObject()->name(), "Spark");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Spark* item = pool.Spawn(elsewhere->transform());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->gameObject()->activeSelf()) << "handed out inactive";
    EXPECT_FALSE(item->gameObject()->activeInHierarchy());
    EXPECT_EQ(item->transform()->parent(), elsewhere->transform());
    EXPECT_NE(item->transform()->Find("Glow"), nullptr) << "the component's object comes with its children";
  }
  Step();
  // The third spawn found the queue empty and made three copies; it and the fourth took two, so
  // one is left here.
  EXPECT_EQ(home->transform()->childCount(), 1) << "only the idle copy grown by the fourth spawn";
}

TEST_F(PoolsTest, GenericRecycleQueuesOnceAndDelayedRecycleWaits) {
  GameObject* home = GameObject::Create("Home");
  GameObject* elsewhere = GameObject::Create("Elsewhere");
  GenericPoolManager<Spark> pool("Templates/Spark", 1, home->transform());
  Spark* item = pool.Spawn(elsewhere->transform(), Vector3{0, 1, 0});
  EXPECT_EQ(item->transform()->parent(), elsewhere->transform());
  EXPECT_EQ(item->transform()->localPosition(), (Vector3{0, 1, 0}));
  item->gameObject()->SetActive(true);
  pool.Recycle(item);
  // Already back, so this call finds no busy entry and the count stays at 1.
  pool.Recycle(item);
  EXPECT_FALSE(item->gameObject()->activeSelf());
  EXPECT_EQ(item->transform()->parent(), home->transform());
  EXPECT_EQ(pool.Capacity(), 1);

  item = pool.Spawn();
  pool.Recycle(item, 0.0f);
  EXPECT_EQ(pool.Capacity(), 0);
  Step();
  EXPECT_EQ(pool.Capacity(), 1);
}

TEST_F(PoolsTest, GenericDelayedRecycleOutlivedByNothingIsHarmless) {
  GameObject* home = GameObject::Create("Home");
  Spark* item = nullptr;
  {
    // The pool dies with this block, before the 0.1 s are over. Its copy lives on under home,
    // because the pool holds handles and does not own the objects.
    GenericPoolManager<Spark> pool("Templates/Spark", 1, home->transform());
    item = pool.Spawn();
    // Set active so that a recycle, which hides the copy, would show in the check below.
    item->gameObject()->SetActive(true);
    pool.Recycle(item, 0.1f);
  }
  Step(0.2);
  EXPECT_TRUE(item->gameObject()->activeSelf());  // the pool is gone: nothing recycles it

  GenericPoolManager<Spark> pool("Templates/Spark", 1, home->transform());
  Spark* doomed = pool.Spawn();
  pool.Recycle(doomed, 0.1f);
  // Here the copy goes and the pool stays: the delayed call finds an empty handle and queues
  // nothing.
  Engine::Destroy(doomed->gameObject());
  Step(0.2);
  EXPECT_EQ(pool.Capacity(), 0);
  EXPECT_EQ(pool.BusyCount(), 0);
}

}  // namespace

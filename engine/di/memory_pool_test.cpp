/*
 * Checks pools bound through a DiContainer, then how the container instantiates templates and
 * components. Each test starts with a new runtime and a container holding only Tuning, adds its
 * bindings, calls Build, which fills the pools, and then drives what it resolves. Results are read
 * from the hook names a pool records, from captured log errors, and from a journal that components
 * write through a global pointer set only while a test runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"

using namespace Engine;

namespace {

struct Tuning {
  float radius = 0.3f;
};

// Null outside a running test, which turns Note into a no-op.
std::vector<std::string>* g_journal = nullptr;
void Note(const std::string& line) {
  if (g_journal) g_journal->push_back(line);
}

// A pooled view that records when it was injected relative to its engine callbacks.
class Marble : public Component, public Injectable<Marble> {
 public:
  void Construct(Tuning& tuning) {
    // Written before tuning is stored, so the journal shows whether injection came ahead of Awake.
    Note(std::string("Construct awoken=") + (awoken() ? "yes" : "no"));
    this->tuning = &tuning;
  }
  void Awake() override { Note(std::string("Awake injected=") + (tuning ? "yes" : "no")); }
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
  Tuning* tuning = nullptr;
  int enables = 0;
  int disables = 0;
};

class MarblePool : public MemoryPool<Marble> {
 public:
  // Build makes three marbles, so a fourth Spawn without a Despawn has to create one.
  static constexpr int Size = 3;
  static constexpr const char* GroupName = "Pool-Marble";
  using Inject = Deps<Tuning>;
  explicit MarblePool(Tuning& t) : tuning(t) {}
  std::vector<std::string> hooks;
  Tuning& tuning;
  Marble* lastSpawned = nullptr;

 protected:
  void OnCreated(Marble& m) override {
    // The base hook deactivates the marble; without this call it would wait in the pool active.
    MemoryPool::OnCreated(m);
    m.transform()->SetLocalScale(Vector3::one() * tuning.radius);
    hooks.push_back("created");
  }
  void OnSpawned(Marble& m) override {
    MemoryPool::OnSpawned(m);
    lastSpawned = &m;
    hooks.push_back("spawned");
  }
  void OnDespawned(Marble& m) override {
    MemoryPool::OnDespawned(m);
    hooks.push_back("despawned");
  }
};

// A second pool that shares the group object of the first.
class SparkPool : public MemoryPool<Marble> {};

// The child makes the template a tree rather than a single object. It hangs below the marble, so
// it does not add to the child counts the tests take of a group or parent.
GameObject* MakeMarble(Transform* parent) {
  GameObject* go = GameObject::Create("Marble", parent);
  go->AddComponent<Marble>();
  GameObject::Create("Shine", go->transform());
  return go;
}

// Members are destroyed in reverse order, so the fixture lets go of the container before the
// runtime, and the journal outlives both.
class PoolTest : public ::testing::Test {
 protected:
  std::vector<std::string> journal;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  void SetUp() override {
    g_journal = &journal;
    rt.Templates().Register("Templates/Marble", MakeMarble);
    // One shared instance lets the tests prove injection by comparing addresses with
    // Resolve<Tuning>().
    c->Bind<Tuning>().AsSingle();
  }
  // Cleared before the journal member is destroyed, so anything that logs during teardown does not
  // write to a dead vector.
  void TearDown() override { g_journal = nullptr; }
  // By the time this returns, the pool has already recorded three "created" hooks; a test
  // interested only in later hooks clears them first.
  MarblePool& BindMarbles() {
    c->BindMemoryPool<Marble, MarblePool>()
        .WithInitialSize(MarblePool::Size)
        .FromTemplate("Templates/Marble")
        .UnderGroup(MarblePool::GroupName);
    c->Build();
    return c->Resolve<MarblePool>();
  }
};

TEST_F(PoolTest, FilledUpFrontUnderItsGroupWithInjectedInactiveObjects) {
  MarblePool& pool = BindMarbles();
  EXPECT_EQ(pool.NumTotal(), 3);
  EXPECT_EQ(pool.NumInactive(), 3);
  // Filling up front puts new marbles straight on the idle list, so no "despawned" entry appears.
  EXPECT_EQ(pool.hooks, (std::vector<std::string>{"created", "created", "created"}));
  Transform* group = pool.Group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->gameObject()->name(), "Pool-Marble");
  EXPECT_EQ(group->parent(), nullptr) << "a root object of the scene";
  ASSERT_EQ(group->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    GameObject* item = group->GetChild(i)->gameObject();
    EXPECT_FALSE(item->activeSelf());
    EXPECT_NEAR(item->transform()->localScale().x, 0.3f, 1e-6f);
    EXPECT_EQ(item->GetComponent<Marble>()->tuning, &c->Resolve<Tuning>());
  }
  // Construct ran before the object woke up, and it woke up injected.
  EXPECT_EQ(journal[0], "Construct awoken=no");
  EXPECT_EQ(journal[1], "Awake injected=yes");
}

TEST_F(PoolTest, SpawnAndDespawnRunTheHooksAndTheDefaultHandling) {
  MarblePool& pool = BindMarbles();
  pool.hooks.clear();
  Marble* m = pool.Spawn();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pool.lastSpawned, m);
  EXPECT_TRUE(m->gameObject()->activeSelf());
  EXPECT_EQ(pool.NumActive(), 1);
  EXPECT_EQ(pool.NumInactive(), 2);

  GameObject* elsewhere = GameObject::Create("Elsewhere");
  // Spawn leaves a marble where it is, under the group. Moving it away is what makes the default
  // OnDespawned take its reparenting branch.
  m->transform()->SetParent(elsewhere->transform());
  pool.Despawn(m);
  EXPECT_FALSE(m->gameObject()->activeSelf());
  EXPECT_EQ(m->transform()->parent(), pool.Group()) << "back under the group";
  EXPECT_EQ(pool.hooks, (std::vector<std::string>{"spawned", "despawned"}));
  EXPECT_EQ(pool.NumActive(), 0);
  EXPECT_EQ(pool.NumTotal(), 3);
  // Two other marbles are idle as well, but Despawn appends to the idle list and Spawn takes from
  // its end, so the last one returned goes out first.
  EXPECT_EQ(pool.Spawn(), m) << "the idle object is handed out again";
}

TEST_F(PoolTest, GrowsWithoutLimitWhenNothingIsIdle) {
  MarblePool& pool = BindMarbles();
  std::vector<Marble*> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(pool.Spawn());
  for (Marble* m : taken) ASSERT_NE(m, nullptr);
  EXPECT_EQ(pool.NumTotal(), 10);
  EXPECT_EQ(pool.NumActive(), 10);
  // Three were created by Build and seven by Spawn once the idle list ran out.
  EXPECT_EQ(std::count(pool.hooks.begin(), pool.hooks.end(), "created"), 10);
  for (Marble* m : taken) {
    EXPECT_TRUE(m->gameObject()->activeInHierarchy());
    EXPECT_EQ(m->tuning, &c->Resolve<Tuning>()) << "grown objects are injected too";
  }
}

TEST_F(PoolTest, ReturningWhatThePoolDidNotHandOutIsAnError) {
  MarblePool& pool = BindMarbles();
  Marble* m = pool.Spawn();
  pool.Despawn(m);
  LogCapture log;
  // The marble is no longer on the active list but is found on the idle one, which selects the
  // first message. Despawn returns before changing either list, so the marble is not queued twice.
  pool.Despawn(m);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "that is already in the pool"));
  Marble* stranger = GameObject::Create("Stranger")->AddComponent<Marble>();
  pool.Despawn(stranger);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "that the pool did not hand out"));
  EXPECT_EQ(pool.NumTotal(), 3);
  // A rejected object never reaches OnDespawned, so it is not deactivated.
  EXPECT_TRUE(stranger->gameObject()->activeSelf());
}

TEST_F(PoolTest, DestroyedObjectsLeaveThePool) {
  MarblePool& pool = BindMarbles();
  Marble* active = pool.Spawn();
  DestroyImmediate(active->gameObject());
  // The spawned marble is already gone, so whichever child comes first is an idle one.
  DestroyImmediate(pool.Group()->GetChild(0)->gameObject());
  EXPECT_EQ(pool.NumActive(), 0);
  // Dead handles may still sit in the lists, but the counts skip them: three made, two destroyed,
  // one left.
  EXPECT_EQ(pool.NumInactive(), 1);
  EXPECT_NE(pool.Spawn(), nullptr);
  // The first Spawn used up the only live idle marble, so this one creates another, giving a total
  // of two.
  EXPECT_NE(pool.Spawn(), nullptr);
  EXPECT_EQ(pool.NumTotal(), 2);
}

TEST_F(PoolTest, PoolsNamingOneGroupShareItsObject) {
  c->BindMemoryPool<Marble, MarblePool>().WithInitialSize(2).FromTemplate("Templates/Marble").UnderGroup("Shared");
  c->BindMemoryPool<Marble, SparkPool>()
      .WithInitialSize(1)
      .FromTemplate([](Transform* p) { return MakeMarble(p); })
      .UnderGroup("Shared");
  c->Build();
  Transform* group = c->Resolve<MarblePool>().Group();
  EXPECT_EQ(c->Resolve<SparkPool>().Group(), group);
  EXPECT_EQ(group->childCount(), 3);
  int named = 0;
  // The comparison adds one for each root with that name; a group per pool would give two.
  for (GameObject* root : rt.Scenes().GetActiveScene()->GetRootGameObjects()) named += root->name() == "Shared";
  EXPECT_EQ(named, 1);
}

TEST_F(PoolTest, ATemplateWithoutTheComponentIsLogged) {
  rt.Templates().Register("Templates/Empty", [](Transform* parent) { return GameObject::Create("Empty", parent); });
  c->BindMemoryPool<Marble, MarblePool>().WithInitialSize(1).FromTemplate("Templates/Empty").UnderGroup("G");
  // Must exist before Build, because filling the pool is what logs the errors.
  LogCapture log;
  c->Build();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "The template 'Templates/Empty' has no Marble component."));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "could not make a Marble"));
  // The failed creation ends the filling early, yet the pool itself still resolves, empty.
  EXPECT_EQ(c->Resolve<MarblePool>().NumTotal(), 0);
}

// ---- instantiation through the container ---------------------------------------------------------

class Gauge : public Component {
 public:
  using Inject = Deps<Tuning>;
  explicit Gauge(Tuning& t) : tuning(&t) {}
  // Tuning also arrives through the constructor; the counter shows that Construct runs as well,
  // exactly once.
  void Construct(Tuning&) { ++constructs; }
  Tuning* tuning;
  int constructs = 0;
};

TEST_F(PoolTest, InstantiatedTreesAreInjectedAndPlaced) {
  c->Build();
  GameObject* parent = GameObject::Create("Parent");
  GameObject* made = c->InstantiateTemplate("Templates/Marble", parent->transform());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->transform()->parent(), parent->transform());
  EXPECT_TRUE(made->activeInHierarchy());
  EXPECT_EQ(made->GetComponent<Marble>()->tuning, &c->Resolve<Tuning>());
  // Compares the whole journal, so it has to come before the next marble is instantiated and adds
  // its own entries.
  EXPECT_EQ(journal, (std::vector<std::string>{"Construct awoken=no", "Awake injected=yes"}));
  EXPECT_EQ(parent->transform()->childCount(), 1) << "the holder is gone";

  Marble* root = c->InstantiateTemplateForComponent<Marble>(TemplateFactory(MakeMarble));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->transform()->parent(), nullptr);

  Gauge* gauge = c->InstantiateComponent<Gauge>(parent);
  EXPECT_EQ(gauge->tuning, &c->Resolve<Tuning>());
  EXPECT_EQ(gauge->constructs, 1);

  LogCapture log;
  EXPECT_EQ(c->InstantiateTemplate("Templates/Missing"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Templates/Missing"));
}

TEST_F(PoolTest, AnInjectableBoundUnderABaseTypeIsInjectedAsItself) {
  Marble* loose = GameObject::Create("Loose")->AddComponent<Marble>();
  // The cast hides the Marble type from the binding, so injection has to be found from the object
  // itself.
  c->Bind<Component>().FromInstance(static_cast<Component*>(loose));
  c->Build();
  EXPECT_EQ(loose->tuning, &c->Resolve<Tuning>());
}

TEST_F(PoolTest, WithAContextRootsAndGroupsGoToTheContextsScene) {
  Scene* active = rt.Scenes().CreateScene("Main");
  Scene* other = rt.Scenes().CreateScene("Game");
  ASSERT_EQ(rt.Scenes().GetActiveScene(), active);
  // Made active only while the context object is created, so that it lands in this scene.
  // Switching back afterwards means a group or root found here got here through the context, not
  // through the active scene.
  rt.Scenes().SetActiveScene(other);
  GameObject* inGame = GameObject::Create("SceneContext");
  rt.Scenes().SetActiveScene(active);
  c->SetContextTransform(inGame->transform());
  c->BindMemoryPool<Marble, MarblePool>().WithInitialSize(1).FromTemplate("Templates/Marble").UnderGroup("Pool-Marble");
  c->Build();
  EXPECT_EQ(c->Resolve<MarblePool>().Group()->gameObject()->scene(), other);
  EXPECT_EQ(c->Resolve<MarblePool>().Group()->parent(), nullptr);
  GameObject* made = c->InstantiateTemplate("Templates/Marble");
  EXPECT_EQ(made->scene(), other);
  EXPECT_EQ(made->transform()->parent(), nullptr);
}

}  // namespace

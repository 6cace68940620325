/*
 * Exercises the engine core through a real Runtime whose FakeClock moves only when a test advances
 * it, so frame counts and times are exact. Components write their callbacks into a Journal, and
 * tests compare its lines to prove which callbacks ran and in what order. Structural calls such as
 * Create, SetActive and DestroyImmediate are checked right after the call, deferred work after one
 * or more frames. Later tests cover services, culture, random numbers, cross-thread posting,
 * per-class callback detection, list changes during a visit, main-thread checks and UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/utf8.h"

using namespace Engine;

namespace {

// Records every callback into a shared journal as "<object>.<callback>".
struct Journal {
  // Kept in call order with repeats, so comparing the whole vector proves both the order and the
  // absence of extra callbacks.
  std::vector<std::string> lines;
  void Add(const std::string& s) { lines.push_back(s); }
  bool Has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
  // Position of the first match, or -1 when the line was not recorded.
  int IndexOf(const std::string& s) const {
    auto it = std::find(lines.begin(), lines.end(), s);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
  }
  int Count(const std::string& s) const { return static_cast<int>(std::count(lines.begin(), lines.end(), s)); }
};

// Holds a bare pointer to the journal, which must therefore outlive the component. Its lines use
// the object's name at the time of the call, so "A.Start" comes from the object named A.
class Recorder : public Component {
 public:
  explicit Recorder(Journal* j) : _j(j) {}
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override { Log("Update"); }
  // Counted rather than logged: the number of fixed steps in a frame depends on elapsed time, and
  // logging them would make exact journal comparisons depend on it.
  void FixedUpdate() override { ++fixedSteps; }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
  int fixedSteps = 0;

 private:
  void Log(const char* what) { _j->Add(name() + "." + what); }
  Journal* _j;
};

class Thrower : public Component {
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

// Has no tie to Component, so finding it through GetComponent or holding it in a Handle works only
// if the engine can get from a component to an unrelated base class.
struct IDamageable {
  virtual ~IDamageable() = default;
  virtual int Points() const = 0;
};
class Health : public Component, public IDamageable {
 public:
  int Points() const override { return 3; }
};

class CoreTest : public ::testing::Test {
 protected:
  Journal j;  // outlives the runtime: teardown callbacks still write to it
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Declared last, so it is built from a clock that already exists and is destroyed first, while
  // the journal is still there for the teardown callbacks.
  Runtime rt{RuntimeOptions{clock}};
  // The clock moves before each frame, so every frame sees dt seconds pass. Sixty frames at the
  // default step make one second.
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
};

// No frame runs before the first check, which proves that AddComponent itself calls Awake and
// OnEnable. The single frame after it then has to deliver Start, Update and LateUpdate in that
// order.
TEST_F(CoreTest, AwakeAndOnEnableRunAtOnceAndStartBeforeFirstUpdate) {
  auto* go = GameObject::Create("A");
  go->AddComponent<Recorder>(&j);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
  Frames(1);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"}));
}

// The object is switched off before the component is added, so even Awake has to wait. Going on,
// off and on again gives one Awake, two OnEnable and one OnDisable. Start then runs once, although
// the object was enabled twice before it.
TEST_F(CoreTest, InactiveObjectAwakesOnFirstActivation) {
  auto* go = GameObject::Create("B");
  go->SetActive(false);
  go->AddComponent<Recorder>(&j);
  Frames(2);
  EXPECT_TRUE(j.lines.empty());
  go->SetActive(true);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"B.Awake", "B.OnEnable"}));
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(j.Count("B.Awake"), 1);
  EXPECT_EQ(j.Count("B.OnEnable"), 2);
  EXPECT_EQ(j.Count("B.OnDisable"), 1);
  Frames(1);
  EXPECT_EQ(j.Count("B.Start"), 1);
}

// The child's own switch stays on throughout; only the parent's state keeps it inactive.
// Activating the parent must therefore reach down and awaken components that were added while the
// branch was off.
TEST_F(CoreTest, ChildOfInactiveParentActivatesWithParent) {
  auto* parent = GameObject::Create("P");
  parent->SetActive(false);
  auto* child = GameObject::Create("C", parent->transform());
  child->AddComponent<Recorder>(&j);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_TRUE(j.Has("C.Awake"));
}

// Destroy is called from inside an Update, and the target is inspected straight afterwards in the
// same callback. Its name and child must still be there, while both handles must be empty once
// that frame has ended.
TEST_F(CoreTest, DeferredDestroyKeepsObjectUntilEndOfFrame) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C", parent->transform());
  auto* rec = child->AddComponent<Recorder>(&j);
  Handle<GameObject> hp(parent);
  Handle<Recorder> hr(rec);
  Frames(1);

  struct Killer : Component {
    GameObject* target = nullptr;
    bool sawIntact = false;
    void Update() override {
      // The first frame runs with no target, so the kill happens in a later frame, after the test
      // has set one.
      if (!target) return;
      Destroy(target);
      sawIntact = target->transform()->childCount() == 1 && target->name() == "P";
      // Cleared so that the next Update doesn't touch an object that is gone by then.
      target = nullptr;
    }
  };
  auto* killer = GameObject::Create("K")->AddComponent<Killer>();
  Frames(1);  // the killer starts
  killer->target = parent;
  EXPECT_TRUE(hp);
  Frames(1);
  EXPECT_TRUE(killer->sawIntact);
  EXPECT_FALSE(hp);
  EXPECT_FALSE(hr);
  EXPECT_TRUE(j.Has("C.OnDisable"));
  EXPECT_TRUE(j.Has("C.OnDestroy"));
  // The child went with its parent, which leaves the killer's object as the only root.
  EXPECT_EQ(rt.Scenes().GetActiveScene()->GetRootGameObjects().size(), 1u);
}

// Between Destroy and the end of the frame a component is in a middle state: its handle still
// holds, but queries skip it and it gets no Update. DestroyImmediate has no such state, so the
// handle is empty as soon as it returns.
TEST_F(CoreTest, DestroyImmediateAndComponentDestroy) {
  auto* go = GameObject::Create("D");
  auto* rec = go->AddComponent<Recorder>(&j);
  Handle<Recorder> h(rec);
  Destroy(rec);
  EXPECT_TRUE(h);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr) << "a component being destroyed is not found by queries";
  Frames(1);
  EXPECT_FALSE(h);
  EXPECT_FALSE(j.Has("D.Update"));
  Handle<GameObject> hg(go);
  DestroyImmediate(go);
  EXPECT_FALSE(hg);
}

TEST_F(CoreTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
  LogCapture log;
  // Created before the recorder, so its Update throws first. The recorder's Update can only appear
  // if the frame carried on past the exception.
  GameObject::Create("T")->AddComponent<Thrower>();
  GameObject::Create("R")->AddComponent<Recorder>(&j);
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in T.Update: boom"));
  EXPECT_TRUE(j.Has("R.Update"));
}

// The tree is root > a > b and root > hidden, with Health on b and on the inactive hidden. A
// search from root therefore finds one by default and two when inactive objects are included.
TEST_F(CoreTest, ComponentQueries) {
  auto* root = GameObject::Create("root");
  auto* a = GameObject::Create("a", root->transform());
  auto* b = GameObject::Create("b", a->transform());
  auto* hidden = GameObject::Create("hidden", root->transform());
  b->AddComponent<Health>();
  auto* hiddenHealth = hidden->AddComponent<Health>();
  hidden->SetActive(false);

  EXPECT_EQ(root->GetComponent<Health>(), nullptr);
  EXPECT_NE(root->GetComponentInChildren<Health>(), nullptr);
  EXPECT_EQ(root->GetComponentsInChildren<Health>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Health>(true).size(), 2u);
  EXPECT_EQ(b->GetComponentInParent<Health>(), b->GetComponent<Health>());
  // The inactive rule applies to the starting object as well, so hidden doesn't find its own
  // component unless asked to include inactive ones.
  EXPECT_EQ(hidden->GetComponentInChildren<Health>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInChildren<Health>(true), hiddenHealth);
  IDamageable* asInterface = b->GetComponent<IDamageable>();
  ASSERT_NE(asInterface, nullptr);
  EXPECT_EQ(asInterface->Points(), 3);
  // The handle is made from the interface pointer, yet it must go empty when the component behind
  // it is destroyed.
  Handle<IDamageable> weak(asInterface);
  EXPECT_TRUE(weak);
  DestroyImmediate(b);
  EXPECT_FALSE(weak);
}

// Scene order decides first, not which scene is active: "first" lies in the initial scene, the
// other roots in the second. Inactive objects are passed over, so switching "deep" off makes the
// search fall through to "later".
TEST_F(CoreTest, FindFirstObjectOfTypeOrder) {
  Scene* second = rt.Scenes().CreateScene("second");
  auto* first = GameObject::Create("first");  // in the active (first) scene
  rt.Scenes().SetActiveScene(second);
  auto* later = GameObject::Create("later");
  auto* inactive = GameObject::Create("inactive");
  inactive->SetActive(false);
  inactive->AddComponent<Health>();
  later->AddComponent<Health>();
  EXPECT_EQ(FindFirstObjectOfType<Health>()->gameObject(), later);
  auto* deep = GameObject::Create("deep", first->transform());
  deep->AddComponent<Health>();
  EXPECT_EQ(FindFirstObjectOfType<Health>()->gameObject(), deep) << "earlier scene wins";
  deep->SetActive(false);
  EXPECT_EQ(FindFirstObjectOfType<Health>()->gameObject(), later);
}

// A quarter turn about y takes the local offset (0, 0, 1) to (1, 0, 0), the scale doubles it to
// (2, 0, 0), and the parent's (1, 2, 3) is added, giving (3, 2, 3).
TEST_F(CoreTest, TransformWorldPoseAndReparenting) {
  auto* parent = GameObject::Create("parent");
  parent->transform()->SetPosition({1, 2, 3});
  parent->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  parent->transform()->SetLocalScale({2, 2, 2});
  auto* child = GameObject::Create("child", parent->transform());
  child->transform()->SetLocalPosition({0, 0, 1});
  Vector3 p = child->transform()->position();
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);  // forward of a parent turned 90 degrees is +x, scaled by 2
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  Vector3 f = child->transform()->forward();
  EXPECT_NEAR(f.x, 1.0f, 1e-5f);
  EXPECT_NEAR(f.z, 0.0f, 1e-5f);

  // With true the world pose is kept, so with no parent left the local values become the former
  // world values: x 3, scale 2 and a yaw of 90.
  child->transform()->SetParent(nullptr, true);
  Vector3 kept = child->transform()->position();
  EXPECT_NEAR(kept.x, 3.0f, 1e-5f);
  EXPECT_NEAR(child->transform()->localScale().x, 2.0f, 1e-5f);
  EXPECT_NEAR(child->transform()->eulerAngles().y, 90.0f, 1e-3f);

  // With false the local numbers stay as they are and the world pose changes, so local x is still
  // 3 under the turned and scaled parent.
  child->transform()->SetParent(parent->transform(), false);
  EXPECT_NEAR(child->transform()->localPosition().x, 3.0f, 1e-5f) << "local pose kept";
  EXPECT_EQ(parent->transform()->GetChild(0), child->transform());

  LogCapture log;
  // The child already hangs below this parent, so accepting the call would close a loop. The
  // request is logged and the parent stays a root.
  parent->transform()->SetParent(child->transform());
  EXPECT_EQ(parent->transform()->parent(), nullptr) << "a cycle is refused";
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(CoreTest, TheWorldPoseOfOneWalkIsExactlyWhatTheSingleReadsGive) {
  // Physics reads poses through the one walk and the game through the single reads; a last-bit
  // difference between them would change where bodies stand.
  Transform* t = nullptr;
  // Turns about several axes and uneven scales, one of them negative, so that doing the same
  // arithmetic in another order is likely to show.
  const float turns[][3] = {{10, 35, -20}, {-70, 5, 15}, {0, -125, 40}, {33, 0, 90}};
  const Vector3 scales[] = {{1.5f, 0.75f, 2}, {0.3f, 1.1f, 0.9f}, {2.5f, 2.5f, 0.4f}, {1, -1.25f, 1}};
  for (int depth = 0; depth < 4; ++depth) {
    auto* o = GameObject::Create("link " + std::to_string(depth), t);
    // Each new object becomes the parent of the next, so the checks cover chains of one to four
    // links.
    t = o->transform();
    t->SetLocalPosition({0.1f + static_cast<float>(depth), -0.37f * static_cast<float>(depth), 1.3f});
    t->SetLocalRotation(Quaternion::Euler(turns[depth][0], turns[depth][1], turns[depth][2]));
    t->SetLocalScale(scales[depth]);

    const Transform::WorldPose world = t->worldPose();
    // Compared for equality and not within a tolerance, since the two ways of reading must agree
    // to the last bit.
    EXPECT_EQ(world.position, t->position()) << depth;
    EXPECT_EQ(world.rotation, t->rotation()) << depth;
    EXPECT_EQ(world.scale, t->lossyScale()) << depth;
    const Vector3 local{0.25f, -1.5f, 0.8f};
    EXPECT_EQ(t->TransformPoint(local), world.position + world.rotation * Vector3::Scale(world.scale, local)) << depth;
  }
}

// Structure and transforms are tracked apart: moving a leaf changes only the transform version,
// while activity, components and parenting change the structure stamp. Changes are made below the
// root and read at the root, so they have to travel up the tree.
TEST_F(CoreTest, TreeStampsAndVersionsMoveOnlyForTheTreeThatChanged) {
  auto* a = GameObject::Create("a");
  auto* leaf = GameObject::Create("leaf", GameObject::Create("mid", a->transform())->transform());
  auto* b = GameObject::Create("b");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool aStructure, aTransforms, bStructure;
  };
  // The cases run in order on the same objects and build on each other. The leaf is still inactive
  // when it moves from a to b, and that move must change the stamps of both trees but not a's
  // transform version.
  const Case cases[] = {
      {"a leaf moves",
       [&] {
         leaf->transform()->SetLocalPosition({1, 0, 0});
       },
       false, true, false},
      {"a leaf is deactivated", [&] { leaf->SetActive(false); }, true, false, false},
      {"a component is added below a", [&] { leaf->AddComponent<Health>(); }, true, false, false},
      {"an object is made under b", [&] { GameObject::Create("x", b->transform()); }, false, false, true},
      {"a leaf moves from a to b", [&] { leaf->transform()->SetParent(b->transform()); }, true, false, true},
      {"a root elsewhere is made", [&] { GameObject::Create("elsewhere"); }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew before each change, so a case is judged by its own effect and not by those before
    // it.
    uint64_t aTree = a->treeStamp(), aVersion = a->transform()->treeVersion(), bTree = b->treeStamp();
    c.change();
    EXPECT_EQ(a->treeStamp() != aTree, c.aStructure);
    EXPECT_EQ(a->transform()->treeVersion() != aVersion, c.aTransforms);
    EXPECT_EQ(b->treeStamp() != bTree, c.bStructure);
  }
}

TEST_F(CoreTest, TrackedTransformsAreListedOnceWhenTheyChange) {
  std::vector<Transform*> changed;
  // Empties the list first, so that changes left from earlier work can't show up in the checks
  // below.
  Transform::TakeChanged(changed);
  auto* root = GameObject::Create("root");
  auto* body = GameObject::Create("body", root->transform());
  auto* loose = GameObject::Create("loose");
  body->transform()->SetTracked();
  EXPECT_TRUE(root->transform()->tracked()) << "ancestors are tracked with it";
  auto take = [&] {
    Transform::TakeChanged(changed);
    return changed;
  };
  body->transform()->SetLocalPosition({1, 0, 0});
  body->transform()->SetLocalRotation(Quaternion::Euler(0, 10, 0));
  root->transform()->SetLocalScale({2, 2, 2});
  loose->transform()->SetLocalPosition({1, 0, 0});
  // The body changed twice but is listed once, at the place of its first change, ahead of the
  // root. The loose object moved too, but nobody tracks it.
  EXPECT_EQ(take(), (std::vector<Transform*>{body->transform(), root->transform()}));
  EXPECT_TRUE(take().empty());
  // A layer is not part of the pose, yet changing it lists the transform as well.
  body->SetLayer(3);
  EXPECT_EQ(take(), (std::vector<Transform*>{body->transform()}));
  // Under an untracked parent: the parent is tracked from then on.
  body->transform()->SetParent(loose->transform());
  // Discards what the new parenting itself listed, so the next check sees only the move that
  // follows.
  take();
  loose->transform()->SetLocalPosition({2, 0, 0});
  // Only the transform that was set is listed; its child's world pose moves too, but the child
  // doesn't appear.
  EXPECT_EQ(take(), (std::vector<Transform*>{loose->transform()}));
  // A listed transform that is destroyed leaves the list.
  body->transform()->SetLocalPosition({3, 0, 0});
  // Destroying the parent takes the listed body with it. An entry left behind would be a pointer
  // to a destroyed transform.
  DestroyImmediate(loose);
  Frames(1);
  EXPECT_TRUE(take().empty());
}

// Rotations are compared, not the angle triples, because different triples can describe the same
// rotation: 350 and -10 degrees are the same turn.
TEST_F(CoreTest, EulerAnglesRoundTrip) {
  struct Case {
    Vector3 euler;
  };
  for (Case c : {Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{45, 0, 0}}, Case{{350, 5, 180}}}) {
    Quaternion q = Quaternion::Euler(c.euler);
    Quaternion back = Quaternion::Euler(q.eulerAngles());
    EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << c.euler;
  }
}

// Ten real seconds at scale 1.75 are 17.5 scaled seconds. The expected 87.5 steps per real second
// are therefore 50 per scaled second, a step of 0.02. The tolerance of 0.2 per second allows two
// steps over the whole run, for the remainder at either end.
TEST_F(CoreTest, FixedStepsFollowScaledTime) {
  auto* rec = GameObject::Create("F")->AddComponent<Recorder>(&j);
  Frames(1);
  int before = rec->fixedSteps;
  rt.TimeData().timeScale = 1.75;
  Frames(600);  // ten real seconds
  EXPECT_NEAR((rec->fixedSteps - before) / 10.0, 87.5, 0.2);
  EXPECT_NEAR(rt.TimeData().time, 1.0 / 60.0 + 17.5, 1e-6);

  rt.TimeData().timeScale = 0;
  before = rec->fixedSteps;
  Frames(60);
  EXPECT_EQ(rec->fixedSteps, before) << "no steps while time is stopped";
  // Real time ignores the scale: the first frame, then ten seconds, then one more while scaled
  // time stood still.
  EXPECT_NEAR(rt.TimeData().realtimeSinceStartup, 11.0 + 1.0 / 60.0, 1e-6);
}

// Builder, setup hook, loaded event, started hook and completion all write to one journal, so the
// final comparison fixes their whole order. Objects awake while the scene is being built, before
// the setup hooks run, and their Start comes after the load has completed.
TEST_F(CoreTest, SceneLoadOrderIsObservable) {
  class StartProbe : public Component {
   public:
    explicit StartProbe(Journal* jj) : _jj(jj) {}
    void Awake() override { _jj->Add("object.Awake"); }
    void Start() override { _jj->Add("object.Start"); }
    Journal* _jj;
  };
  rt.Scenes().RegisterScene("Game", [&](Scene& s) {
    j.Add("build " + s.name());
    GameObject::Create("thing")->AddComponent<StartProbe>(&j);
  });
  auto setup = rt.Scenes().AddSetupHook([&](Scene& s) { j.Add("installers " + s.name()); });
  auto loaded = rt.Scenes().OnSceneLoaded([&](Scene& s) { j.Add("loaded " + s.name()); });
  auto started = rt.Scenes().AddStartedHook([&](Scene& s) { j.Add("initialize " + s.name()); });
  auto op = rt.Scenes().LoadSceneAsync("Game");
  ASSERT_TRUE(op);
  // Read before any frame has run: the load must not finish inside the call, otherwise a
  // completion callback added afterwards could be too late.
  bool completedInCall = op->isDone();
  op->OnCompleted([&](AsyncOperation&) { j.Add("completed"); });
  EXPECT_FALSE(completedInCall);
  Frames(1);
  ASSERT_TRUE(op->isDone());
  Frames(1);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"build Game", "object.Awake", "installers Game", "loaded Game",
                                               "initialize Game", "completed", "object.Start"}));
  Scene* game = rt.Scenes().GetSceneByName("Game");
  ASSERT_NE(game, nullptr);
  // The builder names no scene when it creates the object, so new objects must land in the scene
  // being built.
  EXPECT_EQ(game->GetRootGameObjects().front()->scene(), game);
}

TEST_F(CoreTest, SceneUnloadDestroysItsObjectsButNotPersistentOnes) {
  rt.Scenes().RegisterScene("Level", [&](Scene&) {
    GameObject::Create("level object")->AddComponent<Recorder>(&j);
    auto* keeper = GameObject::Create("keeper");
    // Moves the object to the persistent scene while its level is still being built, so the later
    // unload has to leave it alone.
    DontDestroyOnLoad(keeper);
  });
  std::vector<std::string> unloaded;
  auto unloadedListener = rt.Scenes().OnSceneUnloaded([&](const std::string& n) { unloaded.push_back(n); });
  rt.Scenes().LoadSceneAsync("Level");
  Frames(2);
  Scene* level = rt.Scenes().GetSceneByName("Level");
  ASSERT_NE(level, nullptr);
  // One frame is enough for the unload to finish, notify with the scene's name, destroy the
  // level's own object and make the scene impossible to find.
  auto op = rt.Scenes().UnloadSceneAsync(level);
  ASSERT_TRUE(op);
  Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(unloaded, std::vector<std::string>{"Level"});
  EXPECT_TRUE(j.Has("level object.OnDestroy"));
  EXPECT_EQ(rt.Scenes().GetSceneByName("Level"), nullptr);
  EXPECT_EQ(rt.Scenes().PersistentScene().GetRootGameObjects().size(), 1u);

  LogCapture log;
  // A name that was not registered gives null and a logged error, not an operation that never
  // completes.
  EXPECT_EQ(rt.Scenes().LoadSceneAsync("Nope"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Nope"));
}

TEST_F(CoreTest, TagsAndLayers) {
  rt.Tags().DefineTag("Ball");
  rt.Tags().DefineLayer(8, "Table");
  auto* go = GameObject::Create("x");
  go->SetTag("Ball");
  EXPECT_TRUE(go->CompareTag("Ball"));
  {
    LogCapture log;
    // An undefined tag is refused with one error and the object keeps the tag it had.
    go->SetTag("Unknown");
    EXPECT_EQ(go->tag(), "Ball");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  }
  EXPECT_EQ(LayerMask::NameToLayer("Table"), 8);
  // This test doesn't define "UI", so the runtime must bring that layer with it.
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::NameToLayer("missing"), -1);
  // Names that don't exist add no bit: layers 8 and 5 give 256 + 32 = 288, and "missing" must not
  // shift by its -1.
  EXPECT_EQ(LayerMask::GetMask({"Table", "UI", "missing"}), (1 << 8) | (1 << 5));
  EXPECT_EQ(LayerMask::LayerToName(8), "Table");
}

// Each call runs the registered builder again, so two instances share no objects. An unknown path
// gives null and an error that names the path.
TEST_F(CoreTest, TemplatesBuildFreshTrees) {
  rt.Templates().Register("Prefabs/Cup", [](Transform* parent) {
    auto* cup = GameObject::Create("Cup", parent);
    GameObject::Create("Rim", cup->transform());
    return cup;
  });
  auto* a = Instantiate("Prefabs/Cup");
  auto* b = Instantiate("Prefabs/Cup");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->transform()->childCount(), 1);
  LogCapture log;
  EXPECT_EQ(Instantiate("Prefabs/Missing"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Prefabs/Missing"));
}

TEST_F(CoreTest, ApplicationPauseAndQuitReachComponentsAndListeners) {
  struct App : Component {
    std::vector<std::string> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    void OnApplicationQuit() override { seen.push_back("quit"); }
  };
  auto* c = GameObject::Create("app")->AddComponent<App>();
  int quits = 0;
  auto quitListener = Application::AddQuitListener([&] { ++quits; });
  rt.SetApplicationPaused(true);
  // The state doesn't change here, so nothing may be sent. The second Quit below is likewise
  // swallowed, leaving one quit for the component and one for the listener.
  rt.SetApplicationPaused(true);
  rt.SetApplicationPaused(false);
  Application::Quit();
  Application::Quit();
  EXPECT_EQ(c->seen, (std::vector<std::string>{"pause", "resume", "quit"}));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(rt.QuitRequested());
}

// Each runtime notification: a listener removed by an earlier one during the notification is not
// called, one added during it waits for the next, one that throws is logged and the rest still run.
TEST_F(CoreTest, RuntimeNotificationsFollowTheEventRuleForListenersChangedWhileTheyRun) {
  // Hides the different listener signatures behind a plain function, so the same checks run
  // against every notification in the table.
  struct Case {
    const char* name;
    std::function<Subscription(std::function<void()>)> listen;
    std::function<void(int round)> raise;
  };
  // Each raise must cause a real change. The pause case therefore turns paused on in round 0 and
  // off in round 1, because repeating a value sends nothing.
  const std::vector<Case> cases = {
      {"component destroyed",
       [&](std::function<void()> fn) { return rt.OnComponentDestroyed([fn](Component&) { fn(); }); },
       [&](int round) { DestroyImmediate(GameObject::Create("gone " + std::to_string(round))); }},
      {"hierarchy deactivated",
       [&](std::function<void()> fn) { return rt.OnHierarchyDeactivated([fn](GameObject&) { fn(); }); },
       [&](int round) { GameObject::Create("off " + std::to_string(round))->SetActive(false); }},
      {"application paused", [&](std::function<void()> fn) { return rt.OnApplicationPaused([fn](bool) { fn(); }); },
       [&](int round) { rt.SetApplicationPaused(round % 2 == 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    // Declared before the first listener, whose body refers to both by reference while the
    // notification runs.
    Subscription second, added;
    Subscription first = c.listen([&] {
      calls.push_back("first");
      second.Reset();
      // Added once only; without the test, the first listener would replace it in each round.
      if (!added.Active()) added = c.listen([&] { calls.push_back("added"); });
    });
    second = c.listen([&] { calls.push_back("second"); });
    Subscription throwing = c.listen([] { throw std::runtime_error("listener failed"); });
    Subscription last = c.listen([&] { calls.push_back("last"); });
    LogCapture capture;
    c.raise(0);
    // "second" was removed before its turn and "added" came too late for this round. "last" proves
    // that the throwing listener before it stopped nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "listener failed"));
    calls.clear();
    c.raise(1);
    // The late listener joins from the second round on, behind those that were there before it.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last", "added"}));
  }
}

namespace {
// Counts constructions and destructions over all runtimes in static members, which is why the test
// sets them to zero first.
struct Counted {
  explicit Counted(Runtime& r) : runtime(&r) { ++made; }
  ~Counted() { ++ended; }
  Runtime* runtime;
  static inline int made = 0, ended = 0;
};
// Reads another service while the runtime ends its services.
struct ReadsAtTeardown {
  explicit ReadsAtTeardown(Runtime& r) : runtime(r) {}
  ~ReadsAtTeardown() {
    // Tells a destructor that ran and saw null apart from one that didn't run, since
    // seenAtTeardown is null from the start.
    ended = true;
    seenAtTeardown = runtime.TryService<Counted>();
  }
  Runtime& runtime;
  static inline bool ended = false;
  static inline const void* seenAtTeardown = nullptr;
};
struct Unused {
  explicit Unused(Runtime&) {}
};
}  // namespace

// Services are built by the first Service call and handed back by later ones, while TryService
// only looks and builds nothing. The inner block ends the first runtime, so the destructor's
// effects can be checked and a second runtime can show that it starts empty.
TEST(RuntimeServicesTest, OnePerRuntimeMadeOnFirstUseAndEndedWithIt) {
  Counted::made = Counted::ended = 0;
  {
    Runtime rt;
    EXPECT_EQ(rt.TryService<Counted>(), nullptr);
    Counted& first = rt.Service<Counted>();
    EXPECT_EQ(&rt.Service<Counted>(), &first);
    EXPECT_EQ(rt.TryService<Counted>(), &first);
    EXPECT_EQ(first.runtime, &rt);
    EXPECT_EQ(rt.TryService<Unused>(), nullptr);  // a type never asked for
    rt.Service<ReadsAtTeardown>();
    EXPECT_EQ(Counted::made, 1);
  }
  EXPECT_EQ(Counted::ended, 1);
  ASSERT_TRUE(ReadsAtTeardown::ended);
  EXPECT_EQ(ReadsAtTeardown::seenAtTeardown, nullptr);  // services are forgotten before they end
  Runtime next;
  EXPECT_EQ(next.TryService<Counted>(), nullptr);  // the next runtime starts without it
  EXPECT_EQ(next.Service<Counted>().runtime, &next);
  // One for each runtime; the many lookups in between made no more.
  EXPECT_EQ(Counted::made, 2);
}

// An empty LC_ALL is passed over like a missing one, while a filled one beats LANG. "C" together
// with "C.UTF-8" names no culture and falls back to "en-US". Encoding and "@euro" suffixes are
// both cut off.
TEST(Culture, FromEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* expected;
  };
  for (Case c : {Case{"", "de_DE.UTF-8", "de-DE"}, Case{"en_US.UTF-8", "de_DE.UTF-8", "en-US"},
                 Case{"C", "C.UTF-8", "en-US"}, Case{"", "", "en-US"}, Case{"", "fr_FR@euro", "fr-FR"}}) {
    setenv("LC_ALL", c.lcAll, 1);
    // This variable is read between the other two, so a value from the machine running the test
    // could decide the result.
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(CultureFromEnvironment(), c.expected) << c.lcAll << "/" << c.lang;
  }
  unsetenv("LC_ALL");
}

// The same seed must repeat the same twenty numbers. Integer ranges leave out their upper end, so
// Range(3, 10) gives 3 to 9, while float ranges may return both ends.
TEST(RandomSource, SeededRangesStayInBounds) {
  Random::InitState(42);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 10));
  Random::InitState(42);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 10), first[static_cast<size_t>(i)]);
  // Shows that the highest allowed value does turn up, so the range isn't cut one too short.
  bool sawNine = false;
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(3, 10);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 10);
    sawNine |= v == 9;
    float f = Random::Range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
    float u = Random::value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  EXPECT_TRUE(sawNine);
  // An empty or reversed range returns its first argument.
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
}

TEST(MainThreadDispatcherTest, WorkPostedFromAnotherThreadRunsInTheFrame) {
  auto clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  bool onMain = false;
  // The dispatcher is taken on the main thread and captured by value, so the worker doesn't have
  // to ask the runtime for it.
  std::thread worker([&, d = rt.Dispatcher()] { d->Post([&] { onMain = rt.IsMainThread(); }); });
  worker.join();
  // The worker has ended by now, so this proves that posting only queues the work and doesn't run
  // it on the caller's thread.
  EXPECT_FALSE(onMain);
  clock->Advance(0.016);
  rt.Frame();
  EXPECT_TRUE(onMain);
}

// ---- which components the frame visits --------------------------------------------------------

struct Quiet : Component {};
struct OnlyUpdates : Component {
  void Update() override {}
};
// Naming Update through this class gives a member pointer of OnlyUpdates, not of Component, so the
// inherited override is still detected.
struct InheritsUpdate : OnlyUpdates {};
struct FixedAndLate : Component {
  void FixedUpdate() override {}
  void LateUpdate() override {}
};
// From outside the class the private name may not be usable in the detection, which must then
// assume an override rather than leave the component without updates.
class HiddenUpdate : public Component {
 private:
  void Update() override {}
};

// A component whose override goes undetected would silently get no frame calls, so each case lists
// the bits that must be set apart from those that must be clear. Bits in neither list are left
// open.
TEST(FrameCallbacksTest, ReadFromWhatTheClassOverrides) {
  constexpr uint8_t kAll = kUpdateCallback | kFixedUpdateCallback | kLateUpdateCallback;
  struct Case {
    const char* name;
    uint8_t found;
    uint8_t visited;     // must be set
    uint8_t notVisited;  // must be clear
  };
  const Case cases[] = {
      {"overrides none", Detail::FrameCallbacksOf<Quiet>(), 0, kAll},
      {"overrides Update", Detail::FrameCallbacksOf<OnlyUpdates>(), kUpdateCallback,
       kFixedUpdateCallback | kLateUpdateCallback},
      {"inherits an override", Detail::FrameCallbacksOf<InheritsUpdate>(), kUpdateCallback,
       kFixedUpdateCallback | kLateUpdateCallback},
      {"overrides FixedUpdate and LateUpdate", Detail::FrameCallbacksOf<FixedAndLate>(),
       kFixedUpdateCallback | kLateUpdateCallback, kUpdateCallback},
      // Whether or not the compiler lets the private name be taken, the override is never skipped.
      {"private override", Detail::FrameCallbacksOf<HiddenUpdate>(), kUpdateCallback, 0},
      {"the recorder", Detail::FrameCallbacksOf<Recorder>(), kAll, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found & c.visited, c.visited);
    EXPECT_EQ(c.found & c.notVisited, 0);
  }
}

// Calls a function from its Update, once.
struct OnUpdate : Component {
  std::function<void(OnUpdate&)> action;
  Journal* journal = nullptr;
  void Update() override {
    if (journal) journal->Add(name() + ".Update");
    // The action is moved out of the member before it runs. That makes it run once, and it keeps
    // the function alive when the action destroys this very component; nothing here touches the
    // component afterwards.
    if (auto a = std::exchange(action, nullptr)) a(*this);
  }
};

// Each object mixes a class without callbacks, one with all of them and one without Update. The
// updates must still follow the order of creation from a to d.
TEST_F(CoreTest, UpdatesRunInCreationOrderAcrossClassesThatSkipSome) {
  for (const char* n : {"a", "b", "c", "d"}) {
    GameObject* go = GameObject::Create(n);
    go->AddComponent<Quiet>();
    go->AddComponent<Recorder>(&j);
    go->AddComponent<FixedAndLate>();
  }
  Frames(1);
  std::vector<std::string> updates;
  for (auto& line : j.lines)
    if (line.find(".Update") != std::string::npos) updates.push_back(line);
  EXPECT_EQ(updates, (std::vector<std::string>{"a.Update", "b.Update", "c.Update", "d.Update"}));
}

// An action changes the set of components while the frame is walking through it. The object made
// later must be updated exactly once in that frame, or not at all if it was the one destroyed, so
// neither a skipped nor a repeated entry goes unnoticed.
TEST_F(CoreTest, DestructionDuringTheUpdateVisitIsSafe) {
  struct Case {
    const char* name;
    std::function<void(OnUpdate&, GameObject& later)> action;
    int laterUpdates;  // of the object made after the acting one, in the same frame
  };
  const Case cases[] = {
      {"destroys its own object at once", [](OnUpdate& self, GameObject&) { DestroyImmediate(self.gameObject()); }, 1},
      {"destroys itself at once", [](OnUpdate& self, GameObject&) { DestroyImmediate(&self); }, 1},
      {"destroys a later object at once", [](OnUpdate&, GameObject& later) { DestroyImmediate(&later); }, 0},
      {"adds a component to a later object",
       [](OnUpdate&, GameObject& later) { later.AddComponent<OnUpdate>()->journal = nullptr; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    j.lines.clear();
    auto* actor = GameObject::Create("actor")->AddComponent<OnUpdate>();
    GameObject* later = GameObject::Create("later");
    later->AddComponent<OnUpdate>()->journal = &j;
    Frames(1);  // Start
    j.lines.clear();
    // Set only after the start frame, so the action falls into the one frame whose updates are
    // counted.
    actor->action = [&c, later](OnUpdate& self) { c.action(self, *later); };
    Frames(1);
    EXPECT_EQ(j.Count("later.Update"), c.laterUpdates);
    // One more frame walks the lists after the change, where an entry left over from the destroyed
    // component would be met.
    Frames(1);
    // Clears the world for the next case. Destroy waits for the end of the frame, so the list of
    // roots isn't altered while this loop walks it.
    for (Scene* scene : rt.Scenes().LoadedScenes())
      for (auto& root : scene->roots()) Destroy(root.get());
    Frames(1);
  }
}

// Two thirds of the objects are destroyed in one go, which leaves many gaps in the component
// lists. Closing them must lose no survivor, repeat none and keep the order of creation.
TEST_F(CoreTest, ManyDestroyedComponentsLeaveTheSurvivorsUpdating) {
  std::vector<GameObject*> objects;
  for (int i = 0; i < 300; ++i) {
    GameObject* go = GameObject::Create("o" + std::to_string(i));
    go->AddComponent<OnUpdate>()->journal = &j;
    objects.push_back(go);
  }
  Frames(1);
  for (int i = 0; i < 300; ++i)
    if (i % 3 != 0) Destroy(objects[static_cast<size_t>(i)]);
  Frames(1);  // destroyed at the end of this frame; the lists are squeezed after it
  j.lines.clear();
  GameObject::Create("newcomer")->AddComponent<OnUpdate>()->journal = &j;
  Frames(2);
  // The indices divisible by 3 from 0 to 297 are 100 survivors; with the newcomer that is 101
  // updates a frame, 202 in two frames.
  EXPECT_EQ(j.lines.size(), 2u * 101u) << "100 survivors and the newcomer, twice";
  EXPECT_EQ(j.Count("o0.Update"), 2);
  EXPECT_EQ(j.Count("o297.Update"), 2);
  EXPECT_EQ(j.Count("o1.Update"), 0);
  EXPECT_EQ(j.Count("newcomer.Update"), 2);
  EXPECT_EQ(j.lines.back(), "newcomer.Update") << "still after the older ones";
}

// The first frame has count 0 and runs both hooks. In the second, the first hook removes the other
// one, adds a new one and removes itself, so only "first" is recorded. The third frame runs
// "added" alone, which gives the four entries expected below.
TEST_F(CoreTest, HooksAddedOrRemovedDuringTheirPhase) {
  std::vector<std::string> ran;
  int second = 0, added = 0;
  int first = rt.AddHook(FramePhase::Update, [&] {
    ran.push_back("first");
    if (rt.TimeData().frameCount == 1) {
      rt.RemoveHook(second);  // a later hook of the same phase: not called any more
      added = rt.AddHook(FramePhase::Update, [&] { ran.push_back("added"); });
      rt.RemoveHook(first);  // itself, while running
    }
  });
  second = rt.AddHook(FramePhase::Update, [&] { ran.push_back("second"); });
  Frames(3);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first", "added"}));
  rt.RemoveHook(added);
  Frames(1);
  EXPECT_EQ(ran.size(), 4u);
}

// ---- main-thread checks -----------------------------------------------------------------------

#ifndef NDEBUG
TEST(MainThreadCheckDeathTest, EngineEntryPointsStopOffTheMainThread) {
  // The threadsafe style starts the test program afresh for each death check instead of carrying
  // on from a bare fork, which suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* entry;
    std::function<void(Runtime&, GameObject&)> call;
  };
  const Case cases[] = {
      {"Runtime::Frame", [](Runtime& rt, GameObject&) { rt.Frame(); }},
      {"GameObject::Create", [](Runtime&, GameObject&) { GameObject::Create("x"); }},
      {"AddComponent", [](Runtime&, GameObject& go) { go.AddComponent<Quiet>(); }},
      {"MainThreadDispatcher::Drain", [](Runtime& rt, GameObject&) { rt.Dispatcher()->Drain(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The runtime is built inside the checked statement, so the process that is expected to die
    // owns it, and the thread that built it is its main thread. The message must begin with the
    // name of the entry point called from the worker.
    EXPECT_DEATH(
        {
          Runtime rt{RuntimeOptions{std::make_shared<FakeClock>()}};
          GameObject* go = GameObject::Create("main");
          std::thread worker([&] { c.call(rt, *go); });
          worker.join();
        },
        std::string(c.entry) + " was called off the main thread");
  }
}
#endif

TEST(Utf8, OnlyWellFormedTextIsValid) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // Accepted and refused texts sit close to the limits of the encoding, such as the highest scalar
  // and the first value past it. The text with a NUL byte is given its length of 3, because a
  // plain character pointer would end at the NUL and test only "a".
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "Player 1", true},
      {"two, three and four bytes", "\u00fc\u20ac\U0001F600", true},
      {"the highest scalar", "\xF4\x8F\xBF\xBF", true},
      {"a NUL byte", std::string("a\0b", 3), true},
      {"stray continuation", "\x80", false},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut off at the end", "ok\xE2\x82", false},
      {"a lead byte where a continuation belongs", "\xE2\x28\xA1", false},
      {"no lead byte above F4", "\xF5\x80\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.name;
}

}  // namespace

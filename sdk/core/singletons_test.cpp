/*
 * Covers the SDK's two kinds of singleton, plain objects and components on game objects, and two
 * components built on the latter. The plain ones are tested with and without a runtime, since that
 * decides who owns the instance and when it ends. The component tests use the SDK fixture, whose
 * runtime supplies scenes, frames and pause events. Life cycles are checked with counters and
 * journals that constructors, destructors and fakes write to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"
#include "platform/social/social_sdk.h"
#include "sdk/core/auto_singleton.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/routine_runner.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk/core/social_sdk_initializer.h"

using Orv::Components::AutoSingleton;
using Orv::Components::AutoSingletonComponent;
using Orv::Components::RoutineRunner;
using Orv::Components::SocialSdkInitializer;

namespace {

// Atomic because the constructor may run on any of several racing threads.
std::atomic<int> g_constructed{0};

// The private constructor with the friend declaration leaves creation to AutoSingleton, so the
// counter shows exactly how often it made an instance.
class Counted : public AutoSingleton<Counted> {
 public:
  int value = 0;

 private:
  friend class AutoSingleton<Counted>;
  Counted() { ++g_constructed; }
};

TEST(AutoSingleton, OneInstanceMadeOnFirstRead) {
  // Removes an instance another test may have left in the process, and only then is the counter
  // set to zero.
  Counted::ResetInstance();
  g_constructed = 0;
  EXPECT_FALSE(Counted::HasInstance());
  Counted& first = Counted::Instance();
  first.value = 5;
  EXPECT_EQ(&Counted::Instance(), &first);
  EXPECT_EQ(Counted::Instance().value, 5);
  EXPECT_EQ(g_constructed.load(), 1);
}

TEST(AutoSingleton, ThreadsReadingFirstShareOneInstance) {
  Counted::ResetInstance();
  g_constructed = 0;
  std::vector<Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock; the joins below come before
  // any slot is read.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &Counted::Instance(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  // Equal pointers alone would not reveal an extra object that was made and thrown away; the count
  // of one does.
  EXPECT_EQ(g_constructed.load(), 1);
}

// Two singleton types that note when they are made and when they go.
std::vector<std::string> g_lifeJournal;
// The number makes every N a type of its own, with its own instance, and appears in the journal
// lines.
template <int N>
class Noted : public AutoSingleton<Noted<N>> {
 public:
  ~Noted() { g_lifeJournal.push_back("gone " + std::to_string(N)); }

 private:
  friend class AutoSingleton<Noted<N>>;
  Noted() { g_lifeJournal.push_back("made " + std::to_string(N)); }
};

// Type 1 is made before type 2, so the end of the runtime must write "gone 2" before "gone 1". A
// second runtime on the same clock then has to start without either instance.
TEST(AutoSingleton, EachRuntimeOwnsItsInstancesAndEndsThemNewestFirst) {
  Noted<1>::ResetInstance();
  Noted<2>::ResetInstance();
  g_lifeJournal.clear();
  auto clock = std::make_shared<Engine::FakeClock>();
  Noted<1>* firstRun = nullptr;
  {
    Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
    firstRun = &Noted<1>::Instance();
    EXPECT_EQ(&Noted<1>::Instance(), firstRun);
    // Read first on a worker: still this runtime's.
    std::thread([] { Noted<2>::Instance(); }).join();
    EXPECT_TRUE(Noted<2>::HasInstance());
  }
  EXPECT_EQ(g_lifeJournal, (std::vector<std::string>{"made 1", "made 2", "gone 2", "gone 1"}));
  EXPECT_FALSE(Noted<1>::HasInstance());
  g_lifeJournal.clear();
  {
    Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
    EXPECT_FALSE(Noted<1>::HasInstance()) << "a new runtime starts without one";
    Noted<1>::Instance();
    EXPECT_EQ(g_lifeJournal, (std::vector<std::string>{"made 1"}));
  }
  EXPECT_EQ(g_lifeJournal, (std::vector<std::string>{"made 1", "gone 1"}));
}

// Follows ownership through the journal: the loose instance writes the first "made 3", the
// runtime's own the second, and the loose one then goes. The end of the runtime adds the last
// "gone 3", four lines in all.
TEST(AutoSingleton, WithoutARuntimeTheInstanceIsTheProcessesUntilARuntimeReadsIt) {
  Noted<3>::ResetInstance();
  g_lifeJournal.clear();
  Noted<3>& loose = Noted<3>::Instance();
  EXPECT_EQ(&Noted<3>::Instance(), &loose);
  EXPECT_EQ(g_lifeJournal, (std::vector<std::string>{"made 3"}));
  {
    Engine::Runtime runtime{Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()}};
    Noted<3>::Instance();  // the runtime's own; the loose one goes
    EXPECT_EQ(g_lifeJournal, (std::vector<std::string>{"made 3", "made 3", "gone 3"}));
  }
  EXPECT_EQ(g_lifeJournal.back(), "gone 3");
  EXPECT_EQ(g_lifeJournal.size(), 4u);
}

// Counts its own Awake runs on top of the base step, so tests can tell that creation ran once,
// whether or not the component became the registered one.
class Widget : public AutoSingletonComponent<Widget> {
 public:
  void Awake() override {
    AutoSingletonComponent<Widget>::Awake();
    ++awakes;
  }
  int awakes = 0;
};

class ComponentSingletonTest : public Orv::Testing::SdkTest {};

TEST_F(ComponentSingletonTest, MadeOnAnObjectNamedAfterTheType) {
  Widget* widget = Widget::Instance();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->gameObject()->name(), "_Orv_Widget");
  EXPECT_EQ(Widget::Instance(), widget);
  EXPECT_EQ(widget->awakes, 1);
  EXPECT_TRUE(widget->IsRegistered());
}

TEST_F(ComponentSingletonTest, ASecondComponentStaysUnregistered) {
  auto* object = Engine::GameObject::Create("Holder");
  // Added by hand, not through Instance, yet it becomes the singleton because it is the first of
  // its type.
  Widget* first = object->AddComponent<Widget>();
  Widget* second = Engine::GameObject::Create("Other")->AddComponent<Widget>();
  EXPECT_EQ(Widget::Instance(), first);
  EXPECT_FALSE(second->IsRegistered());
  EXPECT_EQ(second->awakes, 1);  // its own creation step still ran
  // The surplus component is left alive; being second only costs it the registration.
  EXPECT_FALSE(second->IsDestroyPending());
}

TEST_F(ComponentSingletonTest, ReplacedAfterItsObjectIsDestroyed) {
  Widget* first = Widget::Instance();
  Engine::Destroy(first->gameObject());
  // Lets a frame pass so that the destruction is carried out before the singleton is asked for
  // again.
  Frame();
  Widget* second = Widget::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsRegistered());
  EXPECT_EQ(second->gameObject()->name(), "_Orv_Widget");
}

TEST_F(ComponentSingletonTest, ForgottenAtQuitAndAbsentOutsidePlay) {
  Widget* first = Widget::Instance();
  runtime->RequestQuit();
  EXPECT_EQ(Widget::Registered(), nullptr);
  // The runtime still exists after the quit request, so a read makes a new component instead of
  // returning the forgotten one.
  EXPECT_NE(Widget::Instance(), first);
  // Ends the runtime early; the fixture's TearDown allows for this.
  runtime.reset();
  EXPECT_EQ(Widget::Instance(), nullptr);  // no runtime, not playing
}

// Counts before it yields, so the first step already gives 1. The counter is passed as a shared
// pointer by value, so the routine keeps it alive for as long as it is suspended.
Engine::Routine CountFrames(std::shared_ptr<int> frames) {
  while (true) {
    ++*frames;
    co_yield Engine::NextFrame;
  }
}

TEST_F(ComponentSingletonTest, RoutineRunnerBeginsAndEnds) {
  auto frames = std::make_shared<int>(0);
  RoutineRunner* runner = RoutineRunner::Instance();
  ASSERT_NE(runner, nullptr);
  auto handle = runner->Begin(CountFrames(frames));
  EXPECT_EQ(*frames, 1);  // the first step runs inside Begin
  Frame();
  Frame();
  // One step inside Begin and one for each of the two frames.
  EXPECT_EQ(*frames, 3);
  runner->End(handle);
  Frame();
  EXPECT_EQ(*frames, 3);
  EXPECT_FALSE(handle.IsRunning());
  runner->End(Engine::RoutineHandle());  // null: nothing happens
  runner->End(handle);                   // stopped: nothing happens
  // The runner lives across scene loads.
  EXPECT_EQ(runner->gameObject()->scene(), &runtime->Scenes().PersistentScene());
}

// The start completes on a frame, not inside Init, so DidInit is still false right after the call.
// The first activation comes from the completed start, the second from the resume; pausing adds
// none.
TEST_F(ComponentSingletonTest, SocialSdkStartsAndActivatesOnResume) {
  auto& sdk = Platform::SocialSdk::Current();
  SocialSdkInitializer* initializer = SocialSdkInitializer::Instance();
  initializer->Init();
  EXPECT_FALSE(initializer->DidInit());
  Frame();
  EXPECT_TRUE(initializer->DidInit());
  EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"SetLimitEventUsage(false)", "Init", "ActivateApp"}));
  runtime->SetApplicationPaused(true);
  EXPECT_EQ(sdk.CountOf("ActivateApp"), 1);  // nothing on pausing
  runtime->SetApplicationPaused(false);
  EXPECT_EQ(sdk.CountOf("ActivateApp"), 2);
}

// The failed start leaves DidInit false, and the pause handler returns at once in that state.
// Hence a full pause and resume still shows one Init and no activation.
TEST_F(ComponentSingletonTest, AFailedSocialSdkStartIsNotRetriedOnResume) {
  auto& sdk = Platform::SocialSdk::Current();
  sdk.SetInitSucceeds(false);
  Engine::LogCapture capture;
  SocialSdkInitializer* initializer = SocialSdkInitializer::Instance();
  initializer->Init();
  Frame();
  EXPECT_FALSE(initializer->DidInit());
  EXPECT_TRUE(
      capture.Contains(Engine::LogLevel::Error, "[ERROR]Orv/InitCallback: Failed to initialise the social SDK"));
  runtime->SetApplicationPaused(true);
  runtime->SetApplicationPaused(false);
  Frame();
  EXPECT_EQ(sdk.CountOf("Init"), 1);
  EXPECT_EQ(sdk.CountOf("ActivateApp"), 0);
}

// Lets a test trigger the component's assertions with chosen inputs: a pointer that may be null
// and a condition.
class Checked : public Orv::Components::OrvComponent {
 public:
  void Check(const void* field, bool ready) {
    AssertNotNull(field, "_panel");
    EditorAssert(ready, "not ready");
  }
};

TEST_F(ComponentSingletonTest, AssertionsGoToTheDebugConsoleWhenItExists) {
  auto* checked = Engine::GameObject::Create("Checked")->AddComponent<Checked>();
  checked->Check(nullptr, false);  // no console yet: nothing to record, nothing thrown
  auto& services = Platform::DebugServiceManager::Current();
  services.RegisterServices();
  auto* console = services.GetConsoleService();
  // Only its address matters, as a pointer that is not null.
  int field = 0;
  checked->Check(&field, true);
  checked->Check(nullptr, false);
  // The list holds just the two failures of the last call, in order: the call before the console
  // existed and the passing call left nothing.
  EXPECT_EQ(console->FailedAssertions(), (std::vector<std::string>{"Checked: _panel is null", "Checked: not ready"}));
}

}  // namespace

/*
 * Exercises the popup manager, its screens, backgrounds and animation strategies on a fake clock.
 * PopupTest builds a runtime with a canvas, a manager and a container, and Define maps small
 * screen types to templates. Those screens and the manager's events write to one shared log, and
 * the tests compare its order. A screen picks its strategy from a global when it first becomes
 * active: the fixture installs an instant one, and tests that need real animation clear it before
 * opening. Step and Run then move time forward frame by frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/background_item.h"
#include "framework/popups/popup_manager.h"
#include "framework/popups/sample_popups.h"
#include "framework/popups/screen_templates.h"
#include "framework/tweens/tween_sequence.h"

namespace Vennik::PopupSystem::Scripts {
namespace {

using Engine::FakeClock;
using Engine::GameObject;
using Engine::Handle;
using Engine::Runtime;
using Engine::Vector3;
using Engine::UI::CanvasGroup;
using Engine::UI::Image;
using Engine::UI::RectTransform;

// Points at the running fixture's log. It is null outside a test, and Log then drops the line.
std::vector<std::string>* g_log = nullptr;
// Called once for each screen that starts, so no two screens share a strategy object. When empty,
// the screen keeps the strategy that Init gave it.
std::function<std::shared_ptr<IAnimationStrategy>()> g_strategy;
void Log(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

// Writes each hook to the shared log as it runs. Self is the concrete screen, which gives Popup
// its type and supplies kName for the tag, so A logs "A.Init".
template <class Self>
class TestScreen : public Popup<Self> {
 public:
  void Init() override {
    Popup<Self>::Init();
    Log(Tag("Init"));
  }
  // The screen's start-up code: picks its strategy like the game's screens do.
  void Awake() override {
    // Runs at the first activation, after Init, so the strategy picked here replaces the one set
    // there.
    Log(Tag("Awake"));
    if (g_strategy) this->SetAnimationStrategy(g_strategy());
  }
  void OnDisable() override { Log(Tag("Deactivated")); }
  // Runs inside the OnOpened hook, before the manager's OnOpened event, so a test can read the
  // state at that moment.
  std::function<void()> onOpenedHook;

 protected:
  void OnOpenBegan() override { Log(Tag("OnOpenBegan")); }
  void OnOpened() override {
    Log(Tag("OnOpened"));
    if (onOpenedHook) onOpenedHook();
  }
  void OnCloseBegan() override { Log(Tag("OnCloseBegan")); }
  void OnClosed() override {
    // Logged before the base call, which runs the close listeners, so a listener's line follows
    // this one.
    Log(Tag("OnClosed"));
    Popup<Self>::OnClosed();
  }

 private:
  static std::string Tag(const char* hook) { return std::string(Self::kName) + "." + hook; }
};

struct A : TestScreen<A> {
  static constexpr const char* kName = "A";
};
struct B : TestScreen<B> {
  static constexpr const char* kName = "B";
};
struct C : TestScreen<C> {
  static constexpr const char* kName = "C";
};
// The names of these three carry no priority by themselves; a test gives it through Define. Normal
// also serves as the disabling screen in the stack table.
struct Low : TestScreen<Low> {
  static constexpr const char* kName = "Low";
};
struct Normal : TestScreen<Normal> {
  static constexpr const char* kName = "Normal";
};
struct High : TestScreen<High> {
  static constexpr const char* kName = "High";
};
struct Unregistered : TestScreen<Unregistered> {
  static constexpr const char* kName = "Unregistered";
};
// A screen derived from another: Get<A> must not find it.
struct DerivedA : A {};

class PopupTest : public ::testing::Test {
 protected:
  PopupTest() : clock(std::make_shared<FakeClock>()), runtime(Engine::RuntimeOptions{clock}) {
    g_log = &log;
    // With instant animations a popup without a background opens and closes inside the call, so
    // tests about order need no frames.
    g_strategy = [] { return std::make_shared<InstantPopupAnimation>(); };
    runtime.Scenes().CreateScene("Game");
    canvasObject = Engine::UI::CreateUIObject("Canvas");
    canvasObject->AddComponent<Engine::UI::Canvas>();
    GameObject* managerObject = Engine::UI::CreateUIObject("PopupManager", canvasObject->transform());
    manager = managerObject->AddComponent<PopupManager>();
    // Placed beside the manager, not under it, so a test can destroy the manager while a popup is
    // open in the container.
    GameObject* container = Engine::UI::CreateUIObject("Container", canvasObject->transform());
    auto* rect = RectTransform::Of(container);
    // Anchors at opposite corners with a zero size delta stretch the container over the whole
    // canvas.
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetSizeDelta({0, 0});
    manager->SetContainer(container->transform());
    runtime.Templates().Register("Popups/Background", [](Engine::Transform* parent) {
      GameObject* go = Engine::UI::CreateUIObject("Background", parent);
      auto* r = RectTransform::Of(go);
      r->SetAnchors({0, 0}, {1, 1});
      r->SetSizeDelta({0, 0});
      // Starts fully transparent, so an alpha seen later comes from the background's own fade.
      go->AddComponent<Image>()->SetColor({0, 0, 0, 0});
      go->AddComponent<DefaultBackground>();
      return go;
    });
    // The names are wrapped in std::string so that == compares text and not pointers. Capturing
    // the bare pointer is enough for the handler, since string literals live as long as the
    // program.
    for (const char* event : {"OnOpening", "OnOpened", "OnClosing", "OnClosed"}) {
      PopupManager::PopupEvent& e = event == std::string("OnOpening")   ? manager->OnOpening
                                    : event == std::string("OnOpened")  ? manager->OnOpened
                                    : event == std::string("OnClosing") ? manager->OnClosing
                                                                        : manager->OnClosed;
      // Looking up a type that has no name inserts an empty one, so a screen set up without Define
      // must add its name itself to be readable in the log.
      e.Add([this, event](std::type_index type) { Log(std::string(event) + " " + names[type]); });
    }
  }
  ~PopupTest() override {
    // The log is declared after the runtime and so is destroyed before it. Hooks that run while
    // the runtime shuts down must not write to it any more.
    g_log = nullptr;
    g_strategy = nullptr;
  }

  // Maps T to a template that builds it with these settings and counts the copies made under its
  // name. The settings are captured by value, so each copy starts from the same ones.
  template <class T>
  void Define(Settings settings = {}) {
    std::string path = std::string("Popups/") + T::kName;
    names[std::type_index(typeid(T))] = T::kName;
    runtime.Templates().Register(path, [this, settings](Engine::Transform* parent) {
      ++made[T::kName];
      GameObject* go = Engine::UI::CreateUIObject(T::kName, parent);
      // Smaller than the canvas, so that a click near the canvas edge reaches the background.
      RectTransform::Of(go)->SetSizeDelta({600, 800});
      go->AddComponent<Image>();
      go->AddComponent<CanvasGroup>();
      // Given while the copy is built, because the manager reads the priority before the popup is
      // ever active.
      go->AddComponent<T>()->SetBaseSettings(settings);
      return go;
    });
    manager->template RegisterTemplate<T>(path);
  }
  static Settings WithPriority(PriorityLevel level) {
    Settings s;
    s.PriorityLevel = level;
    return s;
  }

  // The clock moves first, so the frame that follows already sees the time advanced by dt.
  void Step(double dt = 0.05) {
    clock->Advance(dt);
    runtime.Frame();
  }
  void Run(double seconds, double dt = 0.05) {
    // The tolerance keeps rounding from adding a frame: ten steps of 0.1 add up to slightly less
    // than 1, and would otherwise be followed by an eleventh. A length that is no multiple of dt
    // is rounded up to whole steps, and zero runs no frame.
    for (double t = 0; t < seconds - 1e-9; t += dt) Step(dt);
  }
  // Joins the object names with spaces, top first. They read as type names because the factory
  // names each root after kName.
  std::string StackNames() const {
    std::string out;
    for (PopupBase* p : manager->Stack()) out += (out.empty() ? "" : " ") + p->name();
    return out;
  }
  std::string PendingNames() const {
    std::string out;
    for (PopupBase* p : manager->Pending()) out += (out.empty() ? "" : " ") + p->name();
    return out;
  }
  std::string Name(PopupBase* p) const { return p ? p->name() : "none"; }
  // The log lines that contain one of the fragments, in order.
  std::vector<std::string> Filtered(std::initializer_list<const char*> fragments) const {
    std::vector<std::string> out;
    for (auto& line : log) {
      for (const char* f : fragments) {
        if (line.find(f) != std::string::npos) {
          out.push_back(line);
          // A line that matches two fragments is listed once.
          break;
        }
      }
    }
    return out;
  }

  // Declared before the runtime, whose options take it in the constructor's initialiser list;
  // members are initialised in order of declaration.
  std::shared_ptr<FakeClock> clock;
  Runtime runtime;
  GameObject* canvasObject = nullptr;
  PopupManager* manager = nullptr;
  std::vector<std::string> log;
  std::map<std::string, int> made;
  std::map<std::type_index, std::string> names;
};

// ---- one popup's whole life --------------------------------------------------------------------

TEST_F(PopupTest, OrderOfCallsForOnePopupOpenedAndClosedByItself) {
  g_strategy = nullptr;  // the default strategy set by Init: 0.25 s each way
  Settings s;
  s.HasBackground = true;
  s.BackgroundTemplate = "Popups/Background";
  Define<A>(s);
  // Added after the fixture's own handler, so this line follows "OnClosed A" and shows what the
  // stack, current and previous are at that point.
  manager->OnClosed.Add([this](std::type_index) {
    Log("  stack=[" + StackNames() + "] current=" + Name(manager->CurrentPopup()) +
        " previous=" + Name(manager->PreviousPopup()));
  });
  manager->Open<A>();
  A* a = manager->Get<A>();
  ASSERT_NE(a, nullptr);
  auto* bg = dynamic_cast<DefaultBackground*>(a->Background());
  ASSERT_NE(bg, nullptr);
  // Records the background's alpha when the popup's own opening ends, which shows that the fade
  // had finished by then.
  a->onOpenedHook = [bg] { Log("  bg alpha " + std::to_string(bg->BackgroundImage()->alpha())); };
  EXPECT_FALSE(a->gameObject()->activeSelf());  // waits for the background
  // The background fades in first (0.25 s), then the popup scales up (0.25 s).
  Run(0.25);
  EXPECT_TRUE(a->gameObject()->activeSelf());
  EXPECT_NEAR(bg->BackgroundImage()->alpha(), 0.75f, 1e-4f);
  // The popup is active, but its scale-up has only begun, so its controls must stay off until the
  // next 0.25 s have passed.
  EXPECT_FALSE(a->CanvasGroup()->interactable());
  Run(0.25);
  EXPECT_TRUE(a->CanvasGroup()->interactable());
  EXPECT_EQ(a->transform()->localScale(), Vector3::one());
  // Background drawn below the popup, both in the container.
  EXPECT_EQ(a->transform()->GetSiblingIndex(), bg->transform()->GetSiblingIndex() + 1);

  // The object is destroyed before the test ends; a handle can show that, a raw pointer could not.
  Handle<A> handle(a);
  a->Close(false);
  // Added while the close is still animating, so it has to wait until the popup has left the
  // stack.
  a->CloseListener([this] { Log("listener stack=[" + StackNames() + "]"); });
  Run(0.25);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_GT(bg->BackgroundImage()->alpha(), 0.7f);  // the background fades only now
  Run(0.25);
  EXPECT_EQ(manager->CurrentPopup(), nullptr);
  // The close completed inside a frame: the popup was destroyed at that frame's end.
  EXPECT_FALSE(handle);
  // During OnClosed the log shows A as previous, but the handle stops resolving once the object is
  // destroyed.
  EXPECT_EQ(manager->PreviousPopup(), nullptr);
  const std::vector<std::string> expected = {
      "A.Init",         "OnOpening A",         "A.Awake",    "A.OnOpenBegan",
      "A.OnOpened",     "  bg alpha 0.750000", "OnOpened A", "OnClosing A",
      "A.OnCloseBegan", "A.Deactivated",       "OnClosed A", "  stack=[] current=none previous=A",
      "A.OnClosed",     "listener stack=[]",
  };
  EXPECT_EQ(log, expected);
}

// A closed popup outlives its close until the next frame ends, so listeners and the caller can
// still read it.
TEST_F(PopupTest, ClosedPopupIsDestroyedAtTheEndOfTheFrame) {
  Define<A>();
  manager->Open<A>();
  Handle<A> a(manager->Get<A>());
  bool intactInListener = false;
  // Reads the handle from inside the close: the popup must already be inactive, yet not destroyed.
  a->CloseListener([&] { intactInListener = a && !a->gameObject()->activeSelf(); });
  manager->Close<A>();  // instant strategy: the close completes at once, between frames
  EXPECT_TRUE(intactInListener);
  EXPECT_TRUE(a);
  EXPECT_TRUE(a->gameObject()->IsDestroyPending());
  Step();
  EXPECT_FALSE(a);
  EXPECT_EQ(manager->PreviousPopup(), nullptr);  // gone with its object
  manager->Open<A>();                            // a fresh copy
  EXPECT_EQ(made["A"], 2);
}

// ---- the stack ---------------------------------------------------------------------------------

struct StackCase {
  const char* name;
  std::vector<std::string> ops;  // "open X", "close X", "self X" (the screen's own Close(false))
  std::string stack;             // top first
  std::string current, previous;
  std::vector<std::string> events;  // manager events and open/close hooks, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class PopupStackTest : public PopupTest, public ::testing::WithParamInterface<StackCase> {};

// Runs a case's operations with the instant strategy, then compares the resulting stack and log. C
// closes what lies beneath it and Normal disables it, while A and B leave it alone.
TEST_P(PopupStackTest, OperationsAndTheResultingStack) {
  const StackCase& c = GetParam();
  Define<A>();
  Define<B>();
  Settings closing;
  closing.ClosePopupsUnderneath = true;
  Define<C>(closing);
  Settings disabling;
  disabling.DisablePopupsUnderneath = true;
  Define<Normal>(disabling);
  for (const auto& op : c.ops) {
    std::istringstream in(op);
    std::string verb, type;
    in >> verb >> type;
    // The tag is a null pointer that carries nothing but its static type, from which the lambda
    // recovers T; it is never dereferenced.
    auto dispatch = [&](auto* tag) {
      using T = std::remove_pointer_t<decltype(tag)>;
      if (verb == "open")
        manager->Open<T>();
      else if (verb == "close")
        manager->Close<T>();
      else if (T* p = manager->Get<T>())
        p->Close(false);
    };
    if (type == "A")
      dispatch(static_cast<A*>(nullptr));
    else if (type == "B")
      dispatch(static_cast<B*>(nullptr));
    else if (type == "C")
      dispatch(static_cast<C*>(nullptr));
    else
      dispatch(static_cast<Normal*>(nullptr));
  }
  EXPECT_EQ(StackNames(), c.stack);
  EXPECT_EQ(Name(manager->CurrentPopup()), c.current);
  EXPECT_EQ(Name(manager->PreviousPopup()), c.previous);
  // Lines such as "A.Init" and "A.Deactivated" contain neither fragment, so the table lists
  // manager events, open and close hooks and Awake.
  EXPECT_EQ(Filtered({"On", "Awake"}), c.events);
}

// No frame runs here, so a closed popup still resolves as previous. The exception is the case that
// opens C over B and A: closing B sets previous to B and empties current, then closing A copies
// that empty current into previous, which ends as "none". Awake follows "OnOpening" because the
// copy is first activated inside AnimateIn.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupStackTest,
    ::testing::Values(
        StackCase{"OpenTwiceMakesOneCopy",
                  {"open A", "open A"},
                  "A",
                  "A",
                  "none",
                  {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A"}},
        StackCase{"SecondPopupStacksOverTheFirst",
                  {"open A", "open B"},
                  "B A",
                  "B",
                  "none",
                  {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A", "OnOpening B", "B.Awake",
                   "B.OnOpenBegan", "B.OnOpened", "OnOpened B"}},
        StackCase{
            "CoveredPopupIsCurrentAgainWithoutAnimation",
            {"open A", "open B", "close B"},
            "A",
            "A",
            "B",
            {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A", "OnOpening B", "B.Awake",
             "B.OnOpenBegan", "B.OnOpened", "OnOpened B", "OnClosing B", "B.OnCloseBegan", "OnClosed B", "B.OnClosed"}},
        StackCase{"CloseOfATypeNotOnTopDoesNothing",
                  {"open A", "open B", "close A", "self A"},
                  "B A",
                  "B",
                  "none",
                  {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A", "OnOpening B", "B.Awake",
                   "B.OnOpenBegan", "B.OnOpened", "OnOpened B"}},
        StackCase{"LastCloseLeavesNoCurrent",
                  {"open A", "self A"},
                  "",
                  "none",
                  "A",
                  {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A", "OnClosing A",
                   "A.OnCloseBegan", "OnClosed A", "A.OnClosed"}},
        StackCase{"ClosePopupsUnderneathClosesTopDownBeforeOpening",
                  {"open A", "open B", "open C"},
                  "C",
                  "C",
                  "none",
                  {"OnOpening A", "A.Awake",       "A.OnOpenBegan", "A.OnOpened",     "OnOpened A",  "OnOpening B",
                   "B.Awake",     "B.OnOpenBegan", "B.OnOpened",    "OnOpened B",     "OnClosing B", "B.OnCloseBegan",
                   "OnClosed B",  "B.OnClosed",    "OnClosing A",   "A.OnCloseBegan", "OnClosed A",  "A.OnClosed",
                   "OnOpening C", "C.Awake",       "C.OnOpenBegan", "C.OnOpened",     "OnOpened C"}},
        StackCase{"DisabledPopupReturnsWithoutHooksOrEvents",
                  {"open A", "open Normal", "close Normal"},
                  "A",
                  "A",
                  "Normal",
                  {"OnOpening A", "A.Awake", "A.OnOpenBegan", "A.OnOpened", "OnOpened A", "OnOpening Normal",
                   "Normal.Awake", "Normal.OnOpenBegan", "Normal.OnOpened", "OnOpened Normal", "OnClosing Normal",
                   "Normal.OnCloseBegan", "OnClosed Normal", "Normal.OnClosed"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Opening B hides A and its background at once, and closing B replays A's opening without hooks or
// events.
TEST_F(PopupTest, DisablePopupsUnderneathDeactivatesThePopupAndItsBackground) {
  g_strategy = nullptr;
  Settings withBackground;
  withBackground.HasBackground = true;
  withBackground.BackgroundTemplate = "Popups/Background";
  Define<A>(withBackground);
  Settings disabling;
  disabling.DisablePopupsUnderneath = true;
  Define<B>(disabling);
  manager->Open<A>();
  // Covers 0.25 s of background fade and 0.25 s of scaling, so A is fully open before B covers it.
  Run(0.5);
  A* a = manager->Get<A>();
  GameObject* bg = a->Background()->gameObject();
  manager->Open<B>();
  // Both are checked before a frame has run: disabling takes effect inside Open.
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_FALSE(bg->activeSelf());
  Run(0.5);
  log.clear();
  manager->Close<B>();
  Run(0.25);  // B shrinks; it has no background to fade
  EXPECT_TRUE(bg->activeSelf());
  auto* image = bg->GetComponent<Image>();
  EXPECT_FLOAT_EQ(image->alpha(), 0.0f);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  // A comes back: background fade-in again (from 0), then the open animation again.
  Step();
  // 0.05 s of 0.25 s is 0.2 of the way, eased to 1 - 0.64 = 0.36, so the alpha is 0.75 * 0.36 =
  // 0.27.
  EXPECT_NEAR(image->alpha(), 0.75f * (1 - 0.8f * 0.8f), 1e-3f);  // out-quad at 0.2 of 0.25 s
  Run(0.5);
  EXPECT_TRUE(a->gameObject()->activeSelf());
  EXPECT_EQ(a->transform()->localScale(), Vector3::one());
  EXPECT_TRUE(a->CanvasGroup()->interactable());
  EXPECT_EQ(manager->CurrentPopup(), a);
  // Hook lines start with "A.On" and event lines end in " A". The log was cleared before B closed,
  // so a match here could come only from A's return.
  EXPECT_EQ(Filtered({"A.On", " A"}), std::vector<std::string>{});  // no hooks, no events for A
}

// The sweep under C walks a snapshot and skips popups that are already closing, so it ends
// although B stays in the stack.
TEST_F(PopupTest, ClosePopupsUnderneathWithAPopupAlreadyClosingEnds) {
  g_strategy = nullptr;
  Define<A>();
  Define<B>();
  Settings closing;
  closing.ClosePopupsUnderneath = true;
  Define<C>(closing);
  manager->Open<A>();
  manager->Open<B>();
  Run(0.3);
  manager->Close<B>();  // B animates out (0.25 s)
  Step();
  manager->Open<C>();  // A closes at once; B keeps its running close
  EXPECT_EQ(StackNames(), "C B");
  EXPECT_EQ(Name(manager->CurrentPopup()), "C");
  Run(0.3);
  // B finished below the top, so C stays current and nothing was reopened.
  EXPECT_EQ(StackNames(), "C");
  EXPECT_EQ(Name(manager->CurrentPopup()), "C");
  // A overtakes B: it closed inside the call, while B, 0.05 s into its 0.25 s, still had 0.2 s to
  // run.
  EXPECT_EQ(Filtered({"OnClosed"}), (std::vector<std::string>{"OnClosed A", "A.OnClosed", "OnClosed B", "B.OnClosed"}));
}

// ---- priorities and the pending queue ----------------------------------------------------------

TEST_F(PopupTest, LowerPriorityPopupsWaitUntilTheHigherOnesHaveClosed) {
  Define<Low>(WithPriority(PriorityLevel::Low));
  Define<Normal>(WithPriority(PriorityLevel::Normal));
  Define<High>(WithPriority(PriorityLevel::High));
  // Hides the fixture's Step() inside this test, which needs no frames because the strategy is
  // instant.
  struct Step {
    std::function<void()> op;
    std::string stack, pending;
  };
  const Step steps[] = {
      {[&] { manager->Open<High>(); }, "High", ""},
      {[&] { manager->Open<Low>(); }, "High", "Low"},
      {[&] { manager->Open<Normal>(); }, "High", "Low Normal"},
      {[&] { manager->Open<Low>(); }, "High", "Low Normal"},  // already waiting
      {[&] { manager->Close<High>(); }, "Normal", "Low"},     // the higher of the waiting ones
      {[&] { manager->Close<Normal>(); }, "Low", ""},
      {[&] { manager->Open<High>(); }, "High Low", ""},  // a higher one simply stacks
  };
  // Closing High opens Normal, the higher of the two waiting; Low is then still below the current
  // priority and stays queued until Normal closes.
  for (const auto& s : steps) {
    s.op();
    EXPECT_EQ(StackNames(), s.stack);
    EXPECT_EQ(PendingNames(), s.pending);
  }
  // Low asked first but is announced after Normal, and its repeated Open leaves no trace. The last
  // entry is a second High, a new copy stacked over Low.
  EXPECT_EQ(Filtered({"OnOpening"}),
            (std::vector<std::string>{"OnOpening High", "OnOpening Normal", "OnOpening Low", "OnOpening High"}));
}

TEST_F(PopupTest, WaitingPopupIsInactiveUnannouncedAndCanBeDropped) {
  Define<Low>(WithPriority(PriorityLevel::Low));
  Define<High>(WithPriority(PriorityLevel::High));
  manager->Open<High>();
  manager->Open<Low>();
  Low* low = manager->Get<Low>();  // reachable for set-up before it shows
  ASSERT_NE(low, nullptr);
  EXPECT_FALSE(low->gameObject()->activeSelf());
  EXPECT_EQ(manager->CurrentPopup(), manager->Get<High>());
  // Init ran when the popup was queued. Awake is absent because it waits for the first activation.
  EXPECT_EQ(Filtered({"Low"}), (std::vector<std::string>{"Low.Init"}));
  Handle<Low> handle(low);
  low->Close(false);      // never configured: ignored
  manager->Close<Low>();  // dropped from the queue
  EXPECT_EQ(PendingNames(), "");
  Step();
  EXPECT_FALSE(handle);
  // Closing High runs through the queue, so Low would open here if it were still waiting.
  manager->Close<High>();
  EXPECT_EQ(StackNames(), "");
  EXPECT_EQ(Filtered({"Low"}), (std::vector<std::string>{"Low.Init"}));
}

TEST_F(PopupTest, CloseListenerOpensTheNextScreenAfterThePopupLeftTheStack) {
  // An instant close completes inside Close(false): listeners added afterwards run at once.
  Define<A>();
  Define<B>();
  manager->Open<A>();
  A* a = manager->Get<A>();
  a->Close(false);
  // The pointer is still good after the close, because no frame has run to destroy the object.
  a->CloseListener([this] {
    Log("first listener stack=[" + StackNames() + "]");
    manager->Open<B>();
  });
  a->CloseListener([] { Log("second listener"); });
  // "OnOpening B" falls between the two listener lines: B opens inside the first listener, before
  // the second is added.
  EXPECT_EQ(Filtered({"OnClosed", "listener", "OnOpening B"}),
            (std::vector<std::string>{"OnClosed A", "A.OnClosed", "first listener stack=[]", "OnOpening B",
                                      "second listener"}));
  EXPECT_EQ(StackNames(), "B");
  // One-shot: closing the next screen runs nothing of A's.
  log.clear();
  manager->Close<B>();
  EXPECT_TRUE(Filtered({"listener"}).empty());

  // With an animated close the listener waits for the end of the close.
  g_strategy = nullptr;
  manager->Open<A>();
  Run(0.3);
  A* again = manager->Get<A>();
  again->Close(false);
  // Added after Close but before the animation ends, so unlike the instant case it must not run at
  // once.
  again->CloseListener([this] { Log("animated listener stack=[" + StackNames() + "]"); });
  EXPECT_TRUE(Filtered({"animated listener"}).empty());
  Run(0.3);
  EXPECT_EQ(Filtered({"animated listener"}), (std::vector<std::string>{"animated listener stack=[]"}));
}

// ---- closing while opening ---------------------------------------------------------------------

TEST_F(PopupTest, CloseDuringTheOpenAnimationStopsItFirst) {
  g_strategy = nullptr;
  Define<A>();
  struct Case {
    const char* name;
    double openFor;
    bool immediately;
  };
  const Case cases[] = {{"animated", 0.1, false}, {"immediate", 0.1, true}, {"before the first frame", 0.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    manager->Open<A>();
    A* a = manager->Get<A>();
    Run(c.openFor);
    // Even an immediate close leaves the object alive until a frame ends, so the pointer may still
    // be used below.
    a->Close(c.immediately);
    a->Close(false);  // already closing: nothing
    manager->Close<A>();
    // Much longer than either animation, so an end callback left over from the cut opening would
    // have run by now.
    Run(1.0);
    EXPECT_EQ(StackNames(), "");
    // "OnClos" matches both OnClosing and OnClosed. An "OnOpened" line would mean that the stopped
    // animation had still reported its end.
    auto events = Filtered({"OnOpened", "OnClos"});
    EXPECT_EQ(events, (std::vector<std::string>{"OnClosing A", "A.OnCloseBegan", "OnClosed A", "A.OnClosed"}));
    // A stopped opening must take its tween with it, not merely have its callback ignored.
    EXPECT_EQ(Engine::Tweens::ActiveCount(), 0);
  }
}

TEST_F(PopupTest, ControlsDoNotReactWhileThePopupAnimates) {
  g_strategy = nullptr;
  Define<A>();
  manager->Open<A>();
  A* a = manager->Get<A>();
  // Created under the popup, so the popup's canvas group decides whether the button reacts.
  GameObject* play = Engine::UI::CreateUIObject("Play", a->transform());
  auto* button = play->AddComponent<Engine::UI::Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  Run(0.1);
  EXPECT_FALSE(button->Click());
  // Brings the total to 0.3 s, past the 0.25 s opening; the first check at 0.1 s fell inside it.
  Run(0.2);
  EXPECT_TRUE(button->Click());
  a->Close(false);
  Step();
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(clicks, 1);
}

// ---- backgrounds -------------------------------------------------------------------------------

TEST_F(PopupTest, BackgroundClickClosesOnlyWhenClosable) {
  for (bool closable : {false, true}) {
    SCOPED_TRACE(closable);
    Settings s;
    s.HasBackground = true;
    s.BackgroundTemplate = "Popups/Background";
    s.BackgroundClosable = closable;
    // The second pass defines A again under the same path, and the closable setting must then
    // apply to the new copy.
    Define<A>(s);
    manager->Open<A>();
    // Only the background's 0.25 s fade takes time here; the popup's own animation is instant.
    Run(0.3);
    A* a = manager->Get<A>();
    ASSERT_NE(a, nullptr);
    // The popup covers the middle; the background the rest of the screen.
    EXPECT_EQ(Engine::UI::EventSystem::Current().Raycast({540, 960}), a->gameObject());
    // Centred on (540, 960), a 600 by 800 popup spans 240 to 840 across and 560 to 1360 up, so
    // (50, 50) lies outside it.
    EXPECT_TRUE(Engine::UI::EventSystem::Current().ClickAt({50, 50}));
    Run(0.3);
    EXPECT_EQ(StackNames(), closable ? "" : "A");
    if (!closable) {
      // A cleared background forgets its callback.
      BackgroundItem* bg = a->Background();
      bg->Clear();
      EXPECT_FALSE(bg->CloseCallback());
      // Leaves no A open for the next pass, where Open would find it and return without making a
      // new copy.
      manager->Close<A>();
      Run(0.3);
    }
  }
}

// Both popups must open without a background. A asks for one but names no template, while B names
// a template whose root has no background component.
TEST_F(PopupTest, BackgroundTemplateMissingOrNotABackground) {
  Settings missing;
  missing.HasBackground = true;
  Define<A>(missing);
  runtime.Templates().Register("Popups/NotABackground",
                               [](Engine::Transform* parent) { return Engine::UI::CreateUIObject("Plain", parent); });
  Settings wrong;
  wrong.HasBackground = true;
  wrong.BackgroundTemplate = "Popups/NotABackground";
  Define<B>(wrong);
  Engine::LogCapture capture;
  manager->Open<A>();
  EXPECT_EQ(manager->Get<A>()->Background(), nullptr);
  EXPECT_TRUE(manager->Get<A>()->gameObject()->activeSelf());
  manager->Open<B>();
  EXPECT_EQ(manager->Get<B>()->Background(), nullptr);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "makes no background item"));
  EXPECT_EQ(StackNames(), "B A");
}

// ---- bad input ---------------------------------------------------------------------------------

TEST_F(PopupTest, UnknownTypesAndWrongTemplatesAreLoggedAndChangeNothing) {
  Define<A>();
  runtime.Templates().Register("Popups/Wrong", [](Engine::Transform* parent) {
    GameObject* go = Engine::UI::CreateUIObject("Wrong", parent);
    go->AddComponent<DerivedA>();
    return go;
  });
  // The template makes a DerivedA, so the manager finds a popup of another type than B, logs an
  // error and destroys the copy.
  manager->RegisterTemplate<B>("Popups/Wrong");
  Engine::LogCapture capture;
  manager->Open<Unregistered>();
  manager->Open<B>();
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "no popup template for"));
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "the template 'Popups/Wrong' makes no"));
  EXPECT_EQ(StackNames(), "");
  EXPECT_EQ(manager->Get<Unregistered>(), nullptr);
  EXPECT_EQ(manager->Get<B>(), nullptr);
  // Closing a type that was never opened finds nothing on the stack or in the queue and returns.
  manager->Close<Unregistered>();
  manager->Open<A>();
  // Get uses static_cast, so treating an open A as a DerivedA would be undefined behaviour; the
  // exact type match in Find prevents it.
  EXPECT_EQ(manager->Get<DerivedA>(), nullptr);  // exact types only
  EXPECT_EQ(Utility::Get<A>(manager->Stack()), manager->Get<A>());
  EXPECT_FALSE(Utility::Any<B>(manager->Stack()));
}

TEST_F(PopupTest, ThrowingHandlersAreLoggedAndTheFrameGoesOn) {
  Define<A>();
  // Added before the counting handler, so the count below also shows that later handlers still run
  // after this one throws.
  manager->OnOpened.Add([](std::type_index) { throw std::runtime_error("handler failed"); });
  int after = 0;
  manager->OnOpened.Add([&](std::type_index) { ++after; });
  Engine::LogCapture capture;
  manager->Open<A>();
  A* a = manager->Get<A>();
  a->CloseListener([] { throw std::runtime_error("listener failed"); });
  a->CloseListener([&] { ++after; });
  manager->Close<A>();
  // One from the second OnOpened handler and one from the second close listener.
  EXPECT_EQ(after, 2);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "Exception in PopupManager.OnOpened: handler failed"));
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "Exception in A.CloseListener: listener failed"));
  EXPECT_EQ(StackNames(), "");
}

// The manager's callbacks hold handles, so one that arrives after its popup or the manager is gone
// finds nothing and returns. Each long Run gives leftover callbacks time to arrive.
TEST_F(PopupTest, CallbacksNeverReachDestroyedObjects) {
  g_strategy = nullptr;
  Settings s;
  s.HasBackground = true;
  s.BackgroundTemplate = "Popups/Background";
  Define<A>(s);
  Define<B>();
  manager->Open<A>();
  Run(0.1);
  // After 0.1 s the background is still fading in, so A is destroyed before its own animation has
  // begun.
  Engine::Destroy(manager->Get<A>()->gameObject());  // mid-animation, from outside
  Run(1.0);
  EXPECT_EQ(StackNames(), "");
  // The destroyed A must not hold B back: Open prunes dead entries before it looks at the stack.
  manager->Open<B>();
  Run(0.3);
  Engine::Destroy(manager->gameObject());  // the manager goes while B is open
  Step();
  Run(1.0);
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 0);
}

// ---- animation strategies on the clock ---------------------------------------------------------

class StrategyTest : public PopupTest {
 protected:
  // Puts a bare popup straight on the canvas, without Init or the manager, so a test drives a
  // strategy directly and sees only what the strategy itself does.
  StrategyTest() {
    GameObject* go = Engine::UI::CreateUIObject("Screen", canvasObject->transform());
    group = go->AddComponent<CanvasGroup>();
    popup = go->AddComponent<A>();
  }
  CanvasGroup* group = nullptr;
  A* popup = nullptr;
  int calls = 0;
  // Makes an end callback that adds one to calls, so a test can see both whether and when a
  // strategy reported its end.
  std::function<void()> Count() {
    return [this] { ++calls; };
  }
};

TEST_F(StrategyTest, DefaultStrategyScalesWithTheLibraryEase) {
  DefaultAnimationStrategy strategy(0.25f, 0.25f);
  strategy.PerformOpenAnimation(popup, Count());
  // The start value is set inside the call, so no frame shows the popup at full size before it
  // grows.
  EXPECT_EQ(popup->transform()->localScale(), Vector3::zero());
  // Out-quad: 1 - (1 - t)^2; 0.05 of 0.25 s gives 0.36, 0.125 gives 0.75.
  Step(0.05);
  EXPECT_NEAR(popup->transform()->localScale().x, 0.36f, 1e-4f);
  Step(0.075);
  EXPECT_NEAR(popup->transform()->localScale().y, 0.75f, 1e-4f);
  EXPECT_EQ(calls, 0);
  Step(0.125);
  EXPECT_EQ(popup->transform()->localScale(), Vector3::one());
  EXPECT_EQ(calls, 1);
  strategy.PerformCloseAnimation(popup, Count());
  Step(0.125);
  // Halfway through the close the ease has covered 0.75 of the way from one to zero, which leaves
  // 0.25.
  EXPECT_NEAR(popup->transform()->localScale().z, 0.25f, 1e-4f);
  Step(0.125);
  EXPECT_EQ(popup->transform()->localScale(), Vector3::zero());
  EXPECT_EQ(calls, 2);
}

TEST_F(StrategyTest, SubtleStrategyFadesAndScalesTogether) {
  SubtleAnimationStrategy strategy(0.3f, 0.15f);
  strategy.PerformOpenAnimation(popup, Count());
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(popup->transform()->localScale().x, 1.075f);
  struct Sample {
    double dt;
    float alpha, scale;
    int calls;
  };
  // The same out-quad curve as above, written out so that the expected values do not come from the
  // code under test.
  auto eased = [](float t) { return 1 - (1 - t) * (1 - t); };
  // The steps add up to 0.15, 0.27 and 0.3 s of 0.3 s, or 0.5, 0.9 and 1. At the half eased gives
  // 0.75, so the alpha is 0.75 and the scale 1.075 - 0.05625 = 1.01875.
  const Sample open[] = {
      {0.15, eased(0.5f), 1.075f - 0.075f * eased(0.5f), 0},
      {0.12, eased(0.9f), 1.075f - 0.075f * eased(0.9f), 0},
      {0.03, 1.0f, 1.0f, 1},
  };
  for (const auto& s : open) {
    Step(s.dt);
    EXPECT_NEAR(group->alpha(), s.alpha, 1e-4f);
    EXPECT_NEAR(popup->transform()->localScale().x, s.scale, 1e-4f);
    EXPECT_EQ(calls, s.calls);
  }
  strategy.PerformCloseAnimation(popup, Count());
  // Closing mirrors the opening in half the time. At 0.075 of 0.15 s the alpha is 1 - 0.75 = 0.25
  // and the scale 1.05625. The count starts at 1 because the opening has already reported.
  const Sample close[] = {
      {0.075, 1 - eased(0.5f), 1 + 0.075f * eased(0.5f), 1},
      {0.075, 0.0f, 1.075f, 2},
  };
  for (const auto& s : close) {
    Step(s.dt);
    EXPECT_NEAR(group->alpha(), s.alpha, 1e-4f);
    EXPECT_NEAR(popup->transform()->localScale().y, s.scale, 1e-4f);
    EXPECT_EQ(calls, s.calls);
  }
}

TEST_F(StrategyTest, InstantStrategyCallsBackAtOnce) {
  InstantPopupAnimation strategy;
  // An unusual scale, so that a write to the transform by the strategy would show in the last
  // check.
  popup->transform()->SetLocalScale({2, 2, 2});
  strategy.PerformOpenAnimation(popup, Count());
  strategy.PerformCloseAnimation(popup, Count());
  // A null callback has to be accepted; the count stays at 2.
  strategy.PerformCloseAnimation(popup, nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(popup->transform()->localScale(), (Vector3{2, 2, 2}));
}

// The strategy reports its end with the longest sequence it waits for. Short and Long are waited
// for; the one that plays on enable and the one on an inactive object are not.
TEST_F(StrategyTest, TweenStrategyWaitsForTheLongestKeptSequence) {
  using Vennik::Tween::Scripts::TweenArgs;
  using Vennik::Tween::Scripts::TweenSequence;
  using Vennik::Tween::Scripts::TweenType;
  auto step = [](float delay, float duration) {
    TweenArgs a;
    a.TweenType = TweenType::Move;
    a.Delay = delay;
    a.Duration = duration;
    a.EaseType = Engine::Ease::Linear;
    a.ToVector2 = {0, 100};
    return a;
  };
  auto child = [&](const char* name, TweenSequence::Config config) {
    GameObject* go = Engine::UI::CreateUIObject(name, popup->transform());
    return go->AddComponent<TweenSequence>(std::move(config));
  };
  TweenSequence* shortOne = child("Short", {true, false, {step(0.1f, 0.3f)}, {step(0, 0.2f)}});
  // The steps of one list run side by side, each after its own delay: opening takes the longer of
  // 0.4 + 0.5 and 0.2, so 0.9 s and not 1.1 s. Closing takes 0.6 s.
  TweenSequence* longOne = child("Long", {true, false, {step(0.4f, 0.5f), step(0, 0.2f)}, {step(0, 0.6f)}});
  // At 2 s it would hold the callback back well past 0.9 s if the strategy waited for it; the
  // hidden one below would do so for 5 s.
  TweenSequence* onEnable = child("Self", {true, true, {step(0, 2.0f)}, {step(0, 2.0f)}});
  GameObject* hidden = Engine::UI::CreateUIObject("Hidden", popup->transform());
  hidden->AddComponent<TweenSequence>(TweenSequence::Config{true, false, {step(0, 5.0f)}, {}});
  hidden->SetActive(false);
  int starts = 0;
  onEnable->OnInStarted.AddListener([&] { ++starts; });
  // Taken just before the strategy runs, so only starts that the strategy itself causes would
  // change the count.
  int startsBefore = starts;

  TweenPopupAnimation strategy;
  strategy.PerformOpenAnimation(popup, Count());
  EXPECT_EQ(starts, startsBefore);  // a sequence that plays on enable is not started
  EXPECT_FALSE(hidden->activeSelf());
  // This Run and the next stop at 0.85 and 0.95 s, on either side of the expected 0.9 s.
  Run(0.85);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(shortOne->CurrentGroup().IsActive());  // 0.4 s: done long ago
  Run(0.1);
  EXPECT_EQ(calls, 1);  // with the 0.9 s sequence
  EXPECT_FALSE(longOne->CurrentGroup().IsActive());

  strategy.PerformCloseAnimation(popup, Count());
  // Checks at 0.55 and 0.65 s bracket Long's 0.6 s; Short was done after 0.2 s.
  Run(0.55);
  EXPECT_EQ(calls, 1);
  Run(0.1);
  EXPECT_EQ(calls, 2);
  // Without kept sequences the strategy completes at once.
  shortOne->gameObject()->SetActive(false);
  longOne->gameObject()->SetActive(false);
  // What remains is the sequence that plays on enable and the hidden one, neither of which delays
  // the callback.
  strategy.PerformOpenAnimation(popup, Count());
  EXPECT_EQ(calls, 3);
}

TEST_F(StrategyTest, DefaultBackgroundRestartsFromTransparent) {
  GameObject* go = Engine::UI::CreateUIObject("Background", canvasObject->transform());
  auto* image = go->AddComponent<Image>();
  auto* bg = go->AddComponent<DefaultBackground>();
  // Begins at the opened alpha, as if shown before, so the zero after Open proves a restart. The
  // uneven colour would reveal a change to the other channels.
  image->SetColor({0.2f, 0.3f, 0.4f, 0.75f});
  int closes = 0, opened = 0;
  bg->Open([&] { ++closes; }, [&] { ++opened; });
  EXPECT_FLOAT_EQ(image->alpha(), 0.0f);
  Step(0.125);
  // Half the time is 0.75 of the way on the out-quad curve, so the alpha is 0.75 * 0.75 = 0.5625.
  EXPECT_NEAR(image->alpha(), 0.75f * 0.75f, 1e-4f);
  Step(0.125);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(image->color(), (Engine::Color{0.2f, 0.3f, 0.4f, 0.75f}));  // only the alpha moved
  Engine::UI::EventSystem::Current().Click(go);
  EXPECT_EQ(closes, 1);
  int closed = 0;
  bg->Close([&] { ++closed; });
  Step(0.25);
  EXPECT_EQ(closed, 1);
  EXPECT_FLOAT_EQ(image->alpha(), 0.0f);
  Engine::UI::EventSystem::Current().Click(go);  // cleared: the click does nothing
  EXPECT_EQ(closes, 1);
}

// ---- screen catalogue --------------------------------------------------------------------------

template <class T>
Engine::TemplateFactory ScreenFactory(std::map<std::string, int>* made, std::string tag) {
  return [made, tag](Engine::Transform* parent) {
    // Counts by tag and not by type, so two factories for the same screen can be told apart.
    ++(*made)[tag];
    GameObject* go = Engine::UI::CreateUIObject(T::kName, parent);
    go->AddComponent<CanvasGroup>();
    go->AddComponent<T>();
    return go;
  };
}

TEST_F(PopupTest, ScreensRegisterThroughOneCatalogue) {
  ScreenTemplates screens;
  Engine::LogCapture capture;
  EXPECT_TRUE(screens.Add<A>("Screens/A", ScreenFactory<A>(&made, "catalogue A")));
  EXPECT_TRUE(screens.Add<B>("Screens/B", ScreenFactory<B>(&made, "catalogue B")));
  EXPECT_FALSE(screens.Add<A>("Screens/A2", ScreenFactory<A>(&made, "second A"))) << "a type once";
  EXPECT_FALSE(screens.Add<C>("Screens/A", ScreenFactory<C>(&made, "C on A's path"))) << "a path once";
  EXPECT_FALSE(screens.Add<C>("Screens/C", nullptr)) << "a factory is required";
  // Exactly one error for each of the three refused additions.
  EXPECT_EQ(capture.Count(Engine::LogLevel::Error), 3u);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "\"Screens/A\" already holds A"));
  EXPECT_EQ(screens.Paths(), (std::vector<std::string>{"Screens/A", "Screens/B"}));

  // A template another part registered first is kept.
  runtime.Templates().Register("Screens/B", ScreenFactory<B>(&made, "authored B"));
  // Maps the screen types on the manager as well as registering the factories. B's path is already
  // taken, so opening B goes through the mapping but uses the factory registered above.
  screens.RegisterWith(runtime.Templates(), *manager);
  manager->Open<A>();
  Step();
  manager->Open<B>();
  Step();
  ASSERT_NE(manager->Get<A>(), nullptr);
  ASSERT_NE(manager->Get<B>(), nullptr);
  EXPECT_EQ(made["catalogue A"], 1);
  EXPECT_EQ(made["authored B"], 1);
  EXPECT_EQ(made["catalogue B"], 0);
  // Drops the three refusals, so an error counted below comes from opening C.
  capture.Clear();
  manager->Open<C>();
  Step();
  EXPECT_EQ(manager->Get<C>(), nullptr) << "refused types were never mapped";
  EXPECT_GE(capture.Count(Engine::LogLevel::Error), 1u);
}

TEST_F(PopupTest, ACopysAnchoredPartsArePlacedInTheContainersRectangle) {
  // A screen that spans its container, with a bar anchored to the top edge and a panel to the
  // lower-left corner: where they show depends on the rectangle the copy was built in.
  names[std::type_index(typeid(C))] = C::kName;
  runtime.Templates().Register("Popups/Spanning", [](Engine::Transform* parent) {
    GameObject* go = Engine::UI::CreateUIObject("Spanning", parent);
    auto* r = RectTransform::Of(go);
    r->SetAnchors({0, 0}, {1, 1});
    r->SetSizeDelta({0, 0});
    go->AddComponent<CanvasGroup>();
    go->AddComponent<C>();
    auto* bar = RectTransform::Of(Engine::UI::CreateUIObject("Bar", go->transform()));
    bar->SetAnchors({0.5f, 1}, {0.5f, 1});
    // With the pivot on its top edge, an offset of -50 puts the bar's top exactly 50 below the
    // container's top.
    bar->SetPivot({0.5f, 1});
    bar->SetSizeDelta({400, 100});
    bar->SetAnchoredPosition({0, -50});
    auto* panel = RectTransform::Of(Engine::UI::CreateUIObject("Panel", go->transform()));
    panel->SetAnchors({0, 0}, {0, 0});
    // With the pivot in its lower-left corner, the offset (20, 30) is where that corner lies from
    // the container's own.
    panel->SetPivot({0, 0});
    panel->SetSizeDelta({200, 80});
    panel->SetAnchoredPosition({20, 30});
    return go;
  });
  manager->RegisterTemplate<C>("Popups/Spanning");
  manager->Open<C>();
  Step();
  C* screen = manager->Get<C>();
  ASSERT_NE(screen, nullptr);
  // Index 0 of the result is the lower-left corner and index 2 the upper-right one.
  auto corners = [](GameObject* go) { return RectTransform::Of(go)->GetWorldCorners(); };
  auto area = corners(manager->Container()->gameObject());
  // In a container without height the edges would coincide, and the checks below would say little
  // about placement.
  ASSERT_GT(area[2].y - area[0].y, 500.0f) << "the container has a size";
  auto shown = corners(screen->gameObject());
  EXPECT_EQ(shown[0], area[0]);
  EXPECT_EQ(shown[2], area[2]);
  GameObject* bar = nullptr;
  GameObject* panel = nullptr;
  for (auto& child : screen->gameObject()->children()) {
    if (child->name() == "Bar") bar = child.get();
    if (child->name() == "Panel") panel = child.get();
  }
  ASSERT_TRUE(bar && panel);
  auto b = corners(bar);
  EXPECT_FLOAT_EQ(b[2].y, area[2].y - 50) << "the bar hangs from the top edge";
  // Compares the horizontal centres, each the mean of a left and a right edge.
  EXPECT_FLOAT_EQ((b[0].x + b[2].x) / 2, (area[0].x + area[2].x) / 2);
  auto p = corners(panel);
  EXPECT_FLOAT_EQ(p[0].x, area[0].x + 20) << "the panel sits at the lower-left corner";
  EXPECT_FLOAT_EQ(p[0].y, area[0].y + 30);
}

// ---- samples -----------------------------------------------------------------------------------

TEST_F(PopupTest, SamplePopupsLogTheirHooksAndTheControllerDrivesThemByKeys) {
  using namespace Vennik::PopupSystem::Examples;
  runtime.Templates().Register("Popups/SampleOptions", [](Engine::Transform* parent) {
    GameObject* go = Engine::UI::CreateUIObject("SampleOptions", parent);
    go->AddComponent<CanvasGroup>();
    auto* popup = go->AddComponent<SampleOptionsPopup>();
    GameObject* close = Engine::UI::CreateUIObject("Close", go->transform());
    popup->SetCloseButton(close->AddComponent<Engine::UI::Button>());
    return go;
  });
  manager->RegisterTemplate<SampleOptionsPopup>("Popups/SampleOptions");
  auto* controller = canvasObject->AddComponent<SampleUiController>();
  controller->SetPopupManager(manager);
  char key = 0;
  // The controller asks this instead of a keyboard. It captures key by reference, so changing the
  // variable changes what the next frame sees.
  controller->SetKeyQuery([&](char k) { return k == key; });
  Engine::LogCapture capture;
  key = 'Q';
  Step();
  // Released after one frame, so the controller sees Q down only once.
  key = 0;
  Run(0.4);
  auto* options = manager->Get<SampleOptionsPopup>();
  ASSERT_NE(options, nullptr);
  // Its close button (wired when the popup started) closes it.
  EXPECT_TRUE(options->gameObject()->GetComponentInChildren<Engine::UI::Button>()->Click());
  Run(0.4);
  EXPECT_EQ(manager->Get<SampleOptionsPopup>(), nullptr);
  // On opening the screen's hook comes before the manager's event. On closing the order is
  // reversed: the event is announced first and the screen's OnClosed hook comes last.
  EXPECT_EQ(capture.Lines(Engine::LogLevel::Info),
            (std::vector<std::string>{
                "[SampleOptionsPopup] => OnOpenBegan", "[SampleOptionsPopup] => OnOpened",
                "[SampleUiController] => PopupManager_OnOpened: Vennik::PopupSystem::Examples::SampleOptionsPopup",
                "[SampleOptionsPopup] => OnCloseBegan",
                "[SampleUiController] => PopupManager_OnClosed: Vennik::PopupSystem::Examples::SampleOptionsPopup",
                "[SampleOptionsPopup] => OnClosed"}));
  key = 'W';  // closing what is not open does nothing
  Step();
  EXPECT_EQ(manager->Stack().size(), 0u);
}

}  // namespace
}  // namespace Vennik::PopupSystem::Scripts

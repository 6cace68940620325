/*
 * Checks the state machine with recording states, then the drone example inside an engine runtime.
 * Each recorder writes its calls to a shared journal, along with whether the machine showed it as
 * the current state at that moment, so one line proves both the order of calls and the moment of
 * the switch. Tests steer transitions by setting the class a recorder returns from its next Tick.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "framework/states/drone_example.h"
#include "framework/states/state_machine.h"

namespace {

using namespace Vennik::Patterns::FiniteStateMachine;

// Every call of every state, in order, with what the machine showed at that moment.
struct Journal {
  std::vector<std::string> lines;
  // While this is null, or the machine has no current state, lines are written without the "cur="
  // part.
  StateMachine* machine = nullptr;
};

// The letter makes each recorder a class of its own, which the machine needs because it accepts
// one state per class.
template <char Name>
class Recorder : public BaseState {
 public:
  explicit Recorder(Journal& journal) : _journal(journal) {}
  void Enter() override { Note("enter"); }
  StateClass Tick() override {
    Note("tick");
    return next;
  }
  void FixedTick() override { Note("fixed"); }
  void Exit() override { Note("exit"); }

  // Returned by every Tick until a test changes it; nullptr stays.
  StateClass next = nullptr;

 private:
  // Writes lines such as "A.exit cur=other", which says that A's Exit ran when the machine had
  // already moved on to another state.
  void Note(const char* what) {
    std::string line = std::string(1, Name) + "." + what;
    if (_journal.machine && _journal.machine->CurrentState()) {
      line += " cur=";
      line += _journal.machine->CurrentState() == this ? "self" : "other";
    }
    _journal.lines.push_back(line);
  }
  Journal& _journal;
};
using A = Recorder<'A'>;
using B = Recorder<'B'>;
using C = Recorder<'C'>;

class StateMachineTest : public ::testing::Test {
 protected:
  // A is registered first and is therefore the start state. The journal learns of the machine only
  // after its construction, and the listener collects each state the change event reports.
  void SetUp() override {
    machine = std::make_unique<StateMachine>(std::vector<std::shared_ptr<BaseState>>{
        std::make_shared<A>(journal), std::make_shared<B>(journal), std::make_shared<C>(journal)});
    journal.machine = machine.get();
    machine->OnStateChanged.Add([this](BaseState* s) { changes.push_back(s); });
  }
  // Declared before the machine so that it is destroyed after it: the recorders owned by the
  // machine hold a reference to this journal.
  Journal journal;
  std::unique_ptr<StateMachine> machine;
  std::vector<BaseState*> changes;
};

// One Tick on a fresh machine both enters A and ticks it. No state came before, so PreviousState
// stays null, but the change event is raised for this first entry too.
TEST_F(StateMachineTest, FirstTickEntersTheFirstStateAndTicksItInTheSameCall) {
  EXPECT_EQ(machine->CurrentState(), nullptr);
  machine->Tick();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"A.enter cur=self", "A.tick cur=self"}));
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<A>());
  EXPECT_EQ(machine->PreviousState(), nullptr);
  EXPECT_EQ(changes, (std::vector<BaseState*>{&machine->GetState<A>()}));
}

TEST_F(StateMachineTest, TickFollowsTheReturnedClassExceptItsOwn) {
  struct Case {
    const char* name;
    StateClass next;
    bool changes;
  };
  const Case cases[] = {{"stay", nullptr, false}, {"own class", StateOf<A>(), false}, {"other", StateOf<B>(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called again by hand to give each case a fresh machine. The journal and changes survive from
    // the case before, so they are cleared once the first tick has entered A.
    SetUp();
    machine->Tick();
    journal.lines.clear();
    changes.clear();
    machine->GetState<A>().next = c.next;
    machine->Tick();
    if (c.changes) {
      // The new state's Tick waits for the next machine tick.
      EXPECT_EQ(journal.lines, (std::vector<std::string>{"A.tick cur=self", "A.exit cur=other", "B.enter cur=self"}));
      EXPECT_EQ(machine->CurrentState(), &machine->GetState<B>());
      EXPECT_EQ(machine->PreviousState(), &machine->GetState<A>());
      EXPECT_EQ(changes, (std::vector<BaseState*>{&machine->GetState<B>()}));
    } else {
      EXPECT_EQ(journal.lines, (std::vector<std::string>{"A.tick cur=self"}));
      EXPECT_EQ(machine->CurrentState(), &machine->GetState<A>());
      EXPECT_TRUE(changes.empty());
    }
  }
}

// A's exit sees another current state because the switch comes first. When C changes to itself,
// the exit line says "self", since old and new state are the same object, and C becomes its own
// predecessor.
TEST_F(StateMachineTest, ChangeStateExitsAfterSwitchingAndChangingToItselfReenters) {
  machine->ChangeState<A>();
  journal.lines.clear();
  machine->ChangeState<C>();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"A.exit cur=other", "C.enter cur=self"}));
  EXPECT_EQ(machine->PreviousState(), &machine->GetState<A>());
  journal.lines.clear();
  machine->ChangeState<C>();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"C.exit cur=self", "C.enter cur=self"}));
  EXPECT_EQ(machine->PreviousState(), &machine->GetState<C>());
  // One for A and two for C: re-entering the current state raises the event as well.
  EXPECT_EQ(changes.size(), 3u);
}

// Clear doesn't leave the machine without a state; it re-enters A even when A is current.
TEST_F(StateMachineTest, ClearReturnsToTheFirstStateEvenFromIt) {
  machine->Tick();
  journal.lines.clear();
  machine->Clear();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"A.exit cur=self", "A.enter cur=self"}));
  machine->ChangeState<B>();
  machine->Clear();
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<A>());
}

TEST_F(StateMachineTest, FixedTickForwardsOnlyToACurrentStateAndNeverChanges) {
  machine->FixedTick();
  EXPECT_TRUE(journal.lines.empty());
  machine->ChangeState<B>();
  // Would cause a transition if FixedTick followed it; the state must still be B afterwards.
  machine->GetState<B>().next = StateOf<C>();
  journal.lines.clear();
  machine->FixedTick();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"B.fixed cur=self"}));
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<B>());
}

// Errors reach the caller as exceptions. Lookups fail first with no states at all and then with A
// registered but B not, and a second A is refused even though it is a different object.
TEST(StateMachineErrorsTest, MisuseRaisesToTheCaller) {
  Journal journal;
  StateMachine empty;
  EXPECT_THROW(empty.Tick(), std::out_of_range);
  EXPECT_THROW(empty.Clear(), std::out_of_range);
  EXPECT_THROW(empty.GetState<A>(), std::out_of_range);
  EXPECT_THROW(empty.ChangeState<A>(), std::out_of_range);
  EXPECT_THROW(empty.AddState(nullptr), std::invalid_argument);
  empty.AddState(std::make_shared<A>(journal));
  EXPECT_THROW(empty.AddState(std::make_shared<A>(journal)), std::invalid_argument);
  EXPECT_THROW(empty.GetState<B>(), std::out_of_range);
  EXPECT_THROW(empty.ChangeState<B>(), std::out_of_range);
  // None of the failed calls may leave a state half entered.
  EXPECT_EQ(empty.CurrentState(), nullptr);
}

TEST(DroneExampleTest, StaysWanderingAndAttackLogsAndFallsBackWithoutATarget) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime(Engine::RuntimeOptions{clock});
  Engine::GameObject* go = Engine::GameObject::Create("Drone");
  auto* drone = go->AddComponent<Examples::Drone>();
  clock->Advance(0.1);
  // The first frame wakes the drone, which builds the machine, and its update ticks it into
  // WanderState.
  runtime.Frame();
  StateMachine* machine = drone->Machine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<Examples::WanderState>());

  Engine::LogCapture log;
  // Entered without a target, so the next frame's tick asks for WanderState and the exit message
  // is logged.
  machine->ChangeState<Examples::AttackState>();
  EXPECT_TRUE(log.Contains("Drone Entered to Attack State!!!"));
  clock->Advance(0.1);
  runtime.Frame();
  EXPECT_TRUE(log.Contains("Drone Exited from Attack State!!!"));
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<Examples::WanderState>());

  Engine::GameObject* target = Engine::GameObject::Create("Target");
  // With a target set, the same frame step leaves the drone in AttackState.
  drone->SetTarget(target);
  machine->ChangeState<Examples::AttackState>();
  clock->Advance(0.1);
  runtime.Frame();
  EXPECT_EQ(machine->CurrentState(), &machine->GetState<Examples::AttackState>());
}

}  // namespace

/*
 * Drives an Animator through small state graphs and checks the state it ends in, the events it
 * fires, the triggers it leaves set and the warnings it logs. A fixture builds a runtime on a fake
 * clock, a figure, a component that records its animation events, and an animator compiled from
 * JSON. Tests move time either through whole runtime frames or by calling Advance directly, which
 * gives exact control over how much time one update covers. Table-driven cases replay trigger
 * sequences on the figure graph, while other tests swap in graphs built in code. The last group
 * checks name hashes, the member named in graph errors, and loading by path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <unistd.h>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/resources/resources.h"

using namespace Engine;

namespace {

// A figure's graph: an uninterruptible throw with its release event, a drink with events at
// both ends, a drunk pose chosen by an integer, pass-out and reset from any state.
const char* kFigureJson = R"({
  "defaultState": "Idle",
  "parameters": [
    {"name": "Reset", "type": "trigger"}, {"name": "Throw", "type": "trigger"},
    {"name": "Drink", "type": "trigger"}, {"name": "PassOut", "type": "trigger"},
    {"name": "ChangeDrunkLevel", "type": "trigger"},
    {"name": "DrunkLevel", "type": "int", "default": 0}
  ],
  "states": [
    {"name": "Idle", "length": 1.0, "loop": true},
    {"name": "Throw", "length": 1.0, "interruptible": false,
     "events": [{"time": 0.5, "handler": "OnThrowTriggered"}]},
    {"name": "Drink", "length": 0.5,
     "events": [{"time": 1.0, "handler": "OnDrinkEnd"}, {"time": 0.0, "handler": "OnDrinkStart"}]},
    {"name": "Drunk", "length": 1.0, "loop": true},
    {"name": "PassOut", "length": 2.0}
  ],
  "transitions": [
    {"from": "Any State", "to": "Idle", "conditions": [{"parameter": "Reset"}], "canTransitionToSelf": false},
    {"from": "Any State", "to": "PassOut", "conditions": [{"parameter": "PassOut"}]},
    {"from": "Idle", "to": "Throw", "conditions": [{"parameter": "Throw"}]},
    {"from": "Throw", "to": "Idle", "exitTime": 1.0},
    {"from": "Idle", "to": "Drink", "conditions": [{"parameter": "Drink"}]},
    {"from": "Drink", "to": "Idle", "exitTime": 1.0},
    {"from": "Idle", "to": "Drunk", "conditions": [
      {"parameter": "ChangeDrunkLevel"}, {"parameter": "DrunkLevel", "mode": "greater", "value": 2}]},
    {"from": "Drunk", "to": "Idle", "conditions": [{"parameter": "DrunkLevel", "mode": "less", "value": 3}]}
  ]
})";

// The DataAsset is a local that ends with this call, so the returned controller must stand on its
// own; its states, events and parameters hold their strings by value. The file name is not opened:
// it labels the data, and the error tests look for it in the exception text. Parsing comes first,
// so malformed JSON throws the JSON library's own exception before the graph is looked at.
std::shared_ptr<const AnimatorController> FromJson(const std::string& text, const std::string& file = "figure.json") {
  DataAsset asset(nlohmann::json::parse(text), file);
  return AnimatorController::FromData(asset.Root());
}

// Records the events it accepts as "label:handler" in a list shared with the test, so that order
// across several receivers can be compared in one vector. Returning false for a name outside its
// set passes the event on to the next component.
struct Receiver : Component {
  std::string label = "A";
  // Not owned, and dereferenced without a check once a handled name arrives, so it must be set
  // before the animator first runs.
  std::vector<std::string>* log = nullptr;
  std::set<std::string> handles;
  // Optional extra reaction, used to set triggers, play states, throw or destroy the object from
  // inside an event.
  std::function<void(const std::string&)> also;
  bool OnAnimationEvent(const std::string& handler) override {
    if (!handles.count(handler)) return false;
    log->push_back(label + ":" + handler);
    // Runs after the entry is logged, so an event still counts when the reaction throws. The
    // reaction may also destroy this component, so no member may be touched after this call.
    if (also) also(handler);
    return true;
  }
};

// Members are initialised in declaration order and depend on it: the runtime takes the clock, and
// Make() uses both the event list and the figure. Moving the receiver above either of those would
// use them before they exist.
class AnimatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Shares the clock with the fixture, so advancing it in Run sets the time the next frame sees.
  Runtime rt{RuntimeOptions{clock}};
  std::vector<std::string> events;
  GameObject* figure = GameObject::Create("Figure");
  Receiver* receiver = Make();
  Animator* animator = figure->AddComponent<Animator>(FromJson(kFigureJson));

  // Adds a receiver that accepts the figure graph's three events plus Begin, Mid and End, which
  // the graphs built in code use. Tests that need an unhandled event replace or clear the set
  // afterwards.
  Receiver* Make() {
    auto* r = figure->AddComponent<Receiver>();
    r->log = &events;
    r->handles = {"OnThrowTriggered", "OnDrinkStart", "OnDrinkEnd", "Begin", "Mid", "End"};
    return r;
  }
  // Frames of 0.125 s (exact in binary) until `seconds` of real time have passed.
  void Run(double seconds) {
    // The small tolerance keeps the loop from adding a frame when the sum reaches the target.
    // Run(0.25) makes two frames, at t = 0 and 0.125, and stops at t = 0.25. A time that is not a
    // multiple of 0.125 is rounded up to whole frames.
    for (double t = 0; t < seconds - 1e-9; t += 0.125) {
      clock->Advance(0.125);
      rt.Frame();
    }
  }
};

// ---- trigger sequences -----------------------------------------------------------------------

struct Step {
  // Tells which fields count: a trigger uses the name alone, an integer uses name and value, a
  // wait uses the value as seconds.
  enum Kind { Trigger, Integer, Seconds } kind;
  std::string name;
  double value = 0;
};
Step Trig(std::string n) { return {Step::Trigger, std::move(n)}; }
// The integer travels in the double field and is cast back when the step is replayed; a double
// holds any 32-bit int exactly.
Step Int(std::string n, int v) { return {Step::Integer, std::move(n), static_cast<double>(v)}; }
Step Wait(double s) { return {Step::Seconds, "", s}; }

// One row of the sequence table. Events are listed without the receiver's label, which the test
// adds before comparing.
struct SequenceCase {
  const char* label;
  std::vector<Step> steps;
  const char* state;
  std::vector<std::string> events;
  std::vector<std::string> stillSet;  // triggers left waiting
};

// GoogleTest finds this overload through the namespace of SequenceCase and prints the label for a
// failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SequenceCase& c) { return os << c.label; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AnimatorSequenceTest : public AnimatorTest, public ::testing::WithParamInterface<SequenceCase> {};

// Replays the steps in order and checks only the final result. Setting a parameter spends no time,
// so nothing reacts to it until the next wait step runs frames; two parameters set in a row are
// therefore seen together.
TEST_P(AnimatorSequenceTest, EndsInStateWithEvents) {
  const SequenceCase& c = GetParam();
  for (const Step& s : c.steps) {
    switch (s.kind) {
      case Step::Trigger: animator->SetTrigger(s.name); break;
      case Step::Integer: animator->SetInteger(s.name, static_cast<int>(s.value)); break;
      case Step::Seconds: Run(s.value); break;
    }
  }
  EXPECT_EQ(animator->currentStateName(), c.state);
  std::vector<std::string> expected;
  for (auto& e : c.events) expected.push_back("A:" + e);
  EXPECT_EQ(events, expected);
  // Lists the trigger parameters of the figure graph by hand, so a trigger added to the JSON must
  // be added here to be checked. Reading a trigger as a bool shows whether it is still waiting: a
  // taken transition clears it, an untaken one leaves it set.
  for (const char* t : {"Reset", "Throw", "Drink", "PassOut", "ChangeDrunkLevel"}) {
    bool waiting = std::find(c.stillSet.begin(), c.stillSet.end(), t) != c.stillSet.end();
    EXPECT_EQ(animator->GetBool(t), waiting) << t;
  }
}

// A trigger set before a wait is taken at the start of its first frame, and that frame's time
// already counts in the new state. So Wait(0.5) after Throw gives four frames, brings the 1 s clip
// to exactly 0.5 and fires the release, as a time that is just reached counts. Wait(1.25) ends the
// throw at 1.0 and spends the last two frames in Idle. Labels become test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Figure, AnimatorSequenceTest,
    ::testing::Values(
        SequenceCase{"ThrowStartsAtOnce", {Trig("Throw"), Wait(0.25)}, "Throw", {}, {}},
        SequenceCase{"ThrowReleasesAtHalf", {Trig("Throw"), Wait(0.5)}, "Throw", {"OnThrowTriggered"}, {}},
        SequenceCase{"ThrowReturnsOnClipEnd", {Trig("Throw"), Wait(1.25)}, "Idle", {"OnThrowTriggered"}, {}},
        // Reset set before the release waits for the throw to finish, so the release still fires.
        SequenceCase{"ResetDuringThrowWaits",
                     {Trig("Throw"), Wait(0.25), Trig("Reset"), Wait(0.5)},
                     "Throw",
                     {"OnThrowTriggered"},
                     {"Reset"}},
        SequenceCase{"ResetDuringThrowTakenAtClipEnd",
                     {Trig("Throw"), Wait(0.25), Trig("Reset"), Wait(1.0)},
                     "Idle",
                     {"OnThrowTriggered"},
                     {}},
        SequenceCase{"PassOutDuringThrowWaits",
                     {Trig("Throw"), Wait(0.25), Trig("PassOut"), Wait(1.0)},
                     "PassOut",
                     {"OnThrowTriggered"},
                     {}},
        // Reset cannot re-enter Idle, so it stays set and cuts the next throw at its end.
        SequenceCase{"UnusedTriggerStaysSet", {Trig("Reset"), Wait(0.5)}, "Idle", {}, {"Reset"}},
        SequenceCase{"UnusedTriggerUsedLater",
                     {Trig("Reset"), Wait(0.5), Trig("Throw"), Wait(1.25)},
                     "Idle",
                     {"OnThrowTriggered"},
                     {}},
        SequenceCase{"DrinkFiresBothEndsOnce", {Trig("Drink"), Wait(1.0)}, "Idle", {"OnDrinkStart", "OnDrinkEnd"}, {}},
        SequenceCase{"TwoDrinksInARow",
                     {Trig("Drink"), Wait(0.75), Trig("Drink"), Wait(0.75)},
                     "Idle",
                     {"OnDrinkStart", "OnDrinkEnd", "OnDrinkStart", "OnDrinkEnd"},
                     {}},
        SequenceCase{"PassOutInterruptsDrink",
                     {Trig("Drink"), Wait(0.125), Trig("PassOut"), Wait(0.5)},
                     "PassOut",
                     {"OnDrinkStart"},
                     {}},
        SequenceCase{"IntegerBelowThresholdKeepsIdle",
                     {Int("DrunkLevel", 2), Trig("ChangeDrunkLevel"), Wait(0.25)},
                     "Idle",
                     {},
                     {"ChangeDrunkLevel"}},
        SequenceCase{"IntegerAboveThresholdChanges",
                     {Int("DrunkLevel", 3), Trig("ChangeDrunkLevel"), Wait(0.25)},
                     "Drunk",
                     {},
                     {}},
        SequenceCase{"IntegerRaisedLaterUsesWaitingTrigger",
                     {Int("DrunkLevel", 2), Trig("ChangeDrunkLevel"), Wait(0.25), Int("DrunkLevel", 4), Wait(0.125)},
                     "Drunk",
                     {},
                     {}},
        SequenceCase{"IntegerFallsBack",
                     {Int("DrunkLevel", 3), Trig("ChangeDrunkLevel"), Wait(0.25), Int("DrunkLevel", 1), Wait(0.125)},
                     "Idle",
                     {},
                     {}},
        SequenceCase{"ThrowFromDrunkIgnored",
                     {Int("DrunkLevel", 3), Trig("ChangeDrunkLevel"), Wait(0.25), Trig("Throw"), Wait(1.0)},
                     "Drunk",
                     {},
                     {"Throw"}}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- time and events -------------------------------------------------------------------------

TEST_F(AnimatorTest, ExitTimeLeavesExactlyAtClipEndAndCarriesTheRest) {
  animator->SetTrigger("Throw");
  animator->Advance(0.0f);  // the transition is taken at once, with no time spent
  EXPECT_EQ(animator->currentStateName(), "Throw");
  // Throw lasts 1 s, so 0.25 s is left over when it ends. That rest is spent in Idle, whose clip
  // is also 1 s long, giving a normalised time of 0.25 rather than 0.
  animator->Advance(1.25f);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-6f);
  EXPECT_EQ(events, std::vector<std::string>{"A:OnThrowTriggered"});
}

TEST_F(AnimatorTest, EventsFireOncePerPassWhenAFrameSkipsSeveral) {
  AnimatorGraph g;
  // The positional values are length, loop, speed, interruptible and events, in the order
  // AnimatorStateDesc declares them; inserting a field there shifts their meaning here.
  g.states.push_back({"Loop", 1.0f, true, 1.0f, true, {{0.0f, "Begin"}, {0.5f, "Mid"}, {1.0f, "End"}}});
  animator->SetController(AnimatorController::Create(g));

  // Passes 0 and 1 give all three events each and pass 2 gives only Begin. The End of one pass and
  // the Begin of the next fall on the same instant, and End must come first.
  animator->Advance(2.25f);  // passes 0, 1 and the start of 2 in one jump
  EXPECT_EQ(events, (std::vector<std::string>{"A:Begin", "A:Mid", "A:End", "A:Begin", "A:Mid", "A:End", "A:Begin"}));
  events.clear();
  // Moves from 2.25 to 2.5 and so just reaches Mid, which fires on arrival.
  animator->Advance(0.25f);
  EXPECT_EQ(events, std::vector<std::string>{"A:Mid"});
  events.clear();
  // The clip stands exactly on Mid's time. Neither an update without time nor the step on to 2.625
  // may fire it a second time.
  animator->Advance(0.0f);
  animator->Advance(0.125f);
  EXPECT_TRUE(events.empty());
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 2.625f, 1e-6f);
}

TEST_F(AnimatorTest, NonLoopingClipFiresItsEventsOnceAndHolds) {
  AnimatorGraph g;
  // The clip is 0.5 s long, so the first 5 s step runs far past its end. Both events fire in that
  // step, the second step adds none, and the normalised time goes on beyond 1 instead of stopping
  // there.
  g.states.push_back({"Once", 0.5f, false, 1.0f, true, {{0.2f, "Mid"}, {1.0f, "End"}}});
  animator->SetController(AnimatorController::Create(g));
  animator->Advance(5.0f);
  animator->Advance(5.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"A:Mid", "A:End"}));
  EXPECT_GT(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, LoopExitTimeBelowOneWaitsForTheNextPass) {
  AnimatorGraph g;
  g.parameters.push_back({"Go", AnimatorParameterType::Bool});
  g.states.push_back({"Loop", 1.0f, true});
  g.states.push_back({"Next", 1.0f, true});
  // Needs both the condition and the exit time. The condition must hold at the moment the clip
  // crosses 0.5, 1.5, 2.5 and so on; crossing one of these before the condition holds does not
  // count.
  AnimatorTransitionDesc t{"Loop", "Next", {{"Go", AnimatorConditionMode::If}}, true, 0.5f};
  g.transitions.push_back(t);
  animator->SetController(AnimatorController::Create(g));

  animator->Advance(0.75f);
  animator->SetBool("Go", true);
  animator->Advance(0.5f);  // at 1.25: this pass's 0.5 is gone
  EXPECT_EQ(animator->currentStateName(), "Loop");
  // Moves from 1.25 to 1.75. The exit is taken at 1.5, and the remaining 0.25 s is spent in Next.
  animator->Advance(0.5f);  // the next one comes at 1.5
  EXPECT_EQ(animator->currentStateName(), "Next");
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-6f);
}

// Goes through Run rather than Advance, because the time scale and update mode act on the time a
// frame hands to the animator.
TEST_F(AnimatorTest, AdvancesInGameTimeInTheAnimatorPhase) {
  animator->SetTrigger("Throw");
  Time::SetTimeScale(0.5f);
  Run(0.5);  // 0.25 s of game time
  EXPECT_EQ(animator->currentStateName(), "Throw");
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-6f);
  animator->SetSpeed(2.0f);
  // Two frames of 0.125 real seconds at scale 0.5 give 0.125 game seconds, doubled by the
  // animator's speed to 0.25. The clip moves from 0.25 to 0.5 and the release event fires, hence
  // the single event below.
  Run(0.25);  // 0.125 game s at double speed
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-6f);
  EXPECT_EQ(events.size(), 1u);

  // The time scale is still 0.5 here. In unscaled mode the 0.25 real seconds count in full, moving
  // the clip from 0.5 to 0.75; in game time it would reach only 0.625.
  animator->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
  animator->SetSpeed(1.0f);
  Run(0.25);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.75f, 1e-6f);
}

TEST_F(AnimatorTest, DisabledOrInactiveAnimatorsStandStill) {
  // Without this flag, deactivating the figure would send the animator back to Idle and the state
  // check after reactivation would fail.
  animator->SetKeepAnimatorStateOnDisable(true);
  animator->Play("PassOut");
  animator->SetEnabled(false);
  Run(0.5);
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.0f);
  animator->SetEnabled(true);
  figure->SetActive(false);
  Run(0.5);
  figure->SetActive(true);
  EXPECT_EQ(animator->currentStateName(), "PassOut");
  // The only half second that counts: PassOut is 2 s long, so 0.5 s gives 0.25. Time from either
  // standstill would show up as a larger value.
  Run(0.5);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-6f);
}

TEST_F(AnimatorTest, DisablingReturnsToTheDefaultStateUnlessKept) {
  animator->SetInteger("DrunkLevel", 3);
  animator->SetTrigger("Throw");
  Run(0.25);
  // No frame runs between the two calls, so the reset comes from the switch itself and not from an
  // update. It covers parameters as well as the state: DrunkLevel returns from 3 to its default of
  // 0.
  figure->SetActive(false);
  figure->SetActive(true);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_EQ(animator->GetInteger("DrunkLevel"), 0);
}

TEST_F(AnimatorTest, PlayJumpsAndFiresEventsFromThatTimeOn) {
  // Starts exactly on the release event's time. The start itself is included, so the event fires
  // at the next update even though that update spends no time.
  animator->Play("Throw", 0.5f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Throw"));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Base Layer.Throw"));
  animator->Advance(0.0f);
  EXPECT_EQ(events, std::vector<std::string>{"A:OnThrowTriggered"});

  LogCapture capture;
  // An unknown name is reported and leaves the current state as it was.
  animator->Play("NoSuchState");
  EXPECT_EQ(animator->currentStateName(), "Throw");
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Play found no state"));
}

TEST_F(AnimatorTest, HandlerThatSetsATriggerIsSeenAtOnce) {
  // The release event starts a drink: the throw still has to finish first.
  receiver->also = [this](const std::string& h) {
    if (h == "OnThrowTriggered") animator->SetTrigger("Drink");
  };
  animator->SetTrigger("Throw");
  // The trigger set at 0.5 has to wait, since Throw is uninterruptible and only Idle leads to
  // Drink. OnDrinkEnd is absent because the drink has reached only half of its clip.
  animator->Advance(1.25f);  // throw ends at 1.0; Idle -> Drink at once; drink 0.25 of 0.5 s
  EXPECT_EQ(animator->currentStateName(), "Drink");
  EXPECT_EQ(events, (std::vector<std::string>{"A:OnThrowTriggered", "A:OnDrinkStart"}));
}

// A state played from inside a handler ends the running update. The 0.75 s still left after the
// release at 0.5 is dropped, so PassOut stands at 0 and not partway through.
TEST_F(AnimatorTest, HandlerThatPlaysAnotherStateEndsTheUpdate) {
  receiver->also = [this](const std::string& h) {
    if (h == "OnThrowTriggered") animator->Play("PassOut");
  };
  animator->SetTrigger("Throw");
  animator->Advance(1.25f);
  EXPECT_EQ(animator->currentStateName(), "PassOut");
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.0f);
}

TEST_F(AnimatorTest, HandlerThatDestroysTheObjectAtOnceEndsTheUpdateSafely) {
  // The raw animator, receiver and figure pointers are dangling after the handler runs, so the
  // test asks this handle, which turns false once its object is destroyed.
  Handle<Animator> watch(animator);
  receiver->also = [this](const std::string&) { DestroyImmediate(figure); };
  animator->SetTrigger("Throw");
  animator->Advance(1.25f);
  EXPECT_FALSE(watch);
  EXPECT_EQ(events, std::vector<std::string>{"A:OnThrowTriggered"});
  Run(0.25);  // the system drops the dead entry
}

// Components are asked in the order they were added. The first receiver does not accept
// OnThrowTriggered, so it reaches B; both accept Extra, so A takes it and B is not asked.
TEST_F(AnimatorTest, FirstComponentThatHandlesAnEventWins) {
  auto* second = figure->AddComponent<Receiver>();
  second->label = "B";
  second->log = &events;
  second->handles = {"OnThrowTriggered", "Extra"};
  receiver->handles = {"Extra"};
  AnimatorGraph g;
  g.states.push_back({"S", 1.0f, false, 1.0f, true, {{0.1f, "OnThrowTriggered"}, {0.2f, "Extra"}}});
  animator->SetController(AnimatorController::Create(g));
  animator->Advance(1.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"B:OnThrowTriggered", "A:Extra"}));
}

// Three throws each raise an event that nobody handles, yet one warning is expected: repeats for
// the same handler name stay quiet.
TEST_F(AnimatorTest, UnhandledEventWarnsOncePerHandler) {
  receiver->handles.clear();
  LogCapture capture;
  for (int i = 0; i < 3; ++i) {
    animator->SetTrigger("Throw");
    animator->Advance(1.0f);
    animator->Advance(0.0f);
  }
  EXPECT_EQ(capture.Count(LogLevel::Warning), 1u);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Animation event 'OnThrowTriggered' on 'Figure' has no receiver"));
}

// An exception from a handler is caught and logged with the object's name, and the update goes on:
// the same Advance still finishes the throw and returns to Idle.
TEST_F(AnimatorTest, ThrowingHandlerIsLoggedAndTheGraphGoesOn) {
  receiver->also = [](const std::string&) { throw std::runtime_error("boom"); };
  LogCapture capture;
  animator->SetTrigger("Throw");
  animator->Advance(1.25f);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Exception in Figure.OnAnimationEvent: boom"));
  EXPECT_EQ(animator->currentStateName(), "Idle");
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersWarnOnceAndChangeNothing) {
  LogCapture capture;
  animator->SetTrigger("Jump");
  animator->SetTrigger("Jump");
  animator->SetInteger("Throw", 3);
  EXPECT_EQ(animator->GetInteger("Missing"), 0);
  // One warning for Jump despite two calls, one for setting an integer on the trigger Throw, and
  // one for reading Missing.
  EXPECT_EQ(capture.Count(LogLevel::Warning), 3u);
  EXPECT_TRUE(capture.Contains("parameter 'Jump' does not exist"));
  EXPECT_TRUE(capture.Contains("parameter 'Throw' is a trigger"));
  EXPECT_FALSE(animator->GetBool("Throw"));
  // Parameters can also be addressed by hash, and reach the same value as the name does.
  animator->SetInteger(Animator::StringToHash("DrunkLevel"), 4);
  EXPECT_EQ(animator->GetInteger("DrunkLevel"), 4);
}

TEST_F(AnimatorTest, CyclingGraphIsCutOffWithAWarning) {
  AnimatorGraph g;
  g.parameters.push_back({"On", AnimatorParameterType::Bool});
  g.states.push_back({"A", 1.0f, true});
  g.states.push_back({"B", 1.0f, true});
  // Bool conditions, unlike triggers, are not used up by a transition. With On true, A leads to B
  // and B back to A within one update without spending time, so the update has to stop itself for
  // this test to end.
  g.transitions.push_back({"A", "B", {{"On", AnimatorConditionMode::If}}});
  g.transitions.push_back({"B", "A", {{"On", AnimatorConditionMode::If}}});
  animator->SetController(AnimatorController::Create(g));
  animator->SetBool("On", true);
  LogCapture capture;
  animator->Advance(0.1f);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "cycles without time passing"));
}

TEST_F(AnimatorTest, ZeroLengthStateFinishesAtOnce) {
  AnimatorGraph g;
  // Length 0 together with loop is the hard case, as passes take no time and could repeat without
  // end. The state must count as one finished pass: Begin and End fire once each, and the whole
  // 0.25 s goes to Rest.
  g.states.push_back({"Flash", 0.0f, true, 1.0f, true, {{0.0f, "Begin"}, {1.0f, "End"}}});
  g.states.push_back({"Rest", 1.0f, true});
  AnimatorTransitionDesc t{"Flash", "Rest", {}, true, 1.0f};
  g.transitions.push_back(t);
  animator->SetController(AnimatorController::Create(g));
  animator->Advance(0.25f);
  EXPECT_EQ(animator->currentStateName(), "Rest");
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-6f);
  EXPECT_EQ(events, (std::vector<std::string>{"A:Begin", "A:End"}));
}

// Covers an animator that was given no controller: three different calls share a single warning,
// and the state name reads as empty.
TEST_F(AnimatorTest, WithoutControllerCallsWarnOnce) {
  auto* bare = GameObject::Create("Bare")->AddComponent<Animator>();
  LogCapture capture;
  bare->SetTrigger("Throw");
  bare->Play("Idle");
  bare->Advance(1.0f);
  EXPECT_EQ(capture.Count(LogLevel::Warning), 1u);
  EXPECT_EQ(bare->currentStateName(), "");
}

// ---- hashes and data -------------------------------------------------------------------------

TEST(StringToHashTest, IsThirtyTwoBitFnv1a) {
  // Published FNV-1a test vectors, and two names the game uses.
  static_assert(StringToHash("") == static_cast<int32_t>(0x811c9dc5u));
  EXPECT_EQ(Animator::StringToHash(""), -2128831035);
  // The value is above the largest signed 32-bit integer, so the cast turns it negative, just as
  // StringToHash does with its result.
  EXPECT_EQ(Animator::StringToHash("a"), static_cast<int32_t>(0xe40c292cu));
  EXPECT_EQ(Animator::StringToHash("foobar"), static_cast<int32_t>(0xbf9cf968u));
  // Fixed signed values guard ids that may be stored or compared elsewhere; a change to the hash
  // would fail here.
  EXPECT_EQ(Animator::StringToHash("Throw"), 540272591);
  EXPECT_EQ(Animator::StringToHash("DrunkLevel"), 6082069);
  EXPECT_NE(Animator::StringToHash("Throw"), Animator::StringToHash("throw"));
  AnimatorStateInfo info;
  // A full path is the state name prefixed with "Base Layer.", hashed as one string.
  info.fullPathHash = StringToHash("Base Layer.Idle");
  EXPECT_EQ(info.fullPathHash, -853148385);
}

// The last field is text that must occur in the error message: the path of the offending member,
// with indexes counted from 0.
struct BadGraph {
  const char* label;
  const char* json;
  const char* where;
};

class AnimatorDataErrorTest : public ::testing::TestWithParam<BadGraph> {};

TEST_P(AnimatorDataErrorTest, NamesTheFileAndTheMember) {
  try {
    FromJson(GetParam().json, "graph.json");
    // Reached only when the bad graph was accepted. An exception of another type is not caught
    // here and fails the test too.
    FAIL() << "accepted";
  } catch (const DataError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("graph.json"), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().where), std::string::npos) << what;
  }
}

// Each graph is well-formed JSON that breaks one rule. A duplicate is blamed on the later element,
// so the second state A gives states[1].name. A transition with neither condition nor exit time is
// named as a whole, since no single member is at fault. The match is a substring search, so a
// short path such as "states" also accepts a longer one.
INSTANTIATE_TEST_SUITE_P(
    Graphs, AnimatorDataErrorTest,
    ::testing::Values(
        BadGraph{"NoStates", R"({"parameters": []})", "states"},
        BadGraph{"NegativeLength", R"({"states": [{"name": "A", "length": -1}]})", "states[0].length"},
        BadGraph{"EventOutOfRange", R"({"states": [{"name": "A", "length": 1,
                  "events": [{"time": 1.5, "handler": "H"}]}]})",
                 "states[0].events[0].time"},
        BadGraph{"UnknownTarget", R"({"states": [{"name": "A", "length": 1}],
                  "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
                 "transitions[0].to"},
        BadGraph{"UnknownParameter", R"({"states": [{"name": "A", "length": 1}],
                  "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "P"}]}]})",
                 "transitions[0].conditions[0].parameter"},
        BadGraph{"ModeNotForTrigger", R"({"parameters": [{"name": "T", "type": "trigger"}],
                  "states": [{"name": "A", "length": 1}],
                  "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "T", "mode": "ifNot"}]}]})",
                 "transitions[0].conditions[0].mode"},
        BadGraph{"IntNeedsValue", R"({"parameters": [{"name": "I", "type": "int"}],
                  "states": [{"name": "A", "length": 1}],
                  "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "I", "mode": "equals"}]}]})",
                 "transitions[0].conditions[0].value"},
        BadGraph{"NoConditionNoExit", R"({"states": [{"name": "A", "length": 1}],
                  "transitions": [{"from": "A", "to": "A"}]})",
                 "transitions[0]"},
        BadGraph{"DuplicateState", R"({"states": [{"name": "A", "length": 1}, {"name": "A", "length": 2}]})",
                 "states[1].name"},
        BadGraph{"BadDefault", R"({"defaultState": "Z", "states": [{"name": "A", "length": 1}]})", "defaultState"},
        BadGraph{"BadType",
                 R"({"parameters": [{"name": "X", "type": "vector"}], "states": [{"name": "A", "length": 1}]})",
                 "parameters[0].type"}),
    [](const auto& p) { return std::string(p.param.label); });

// A graph built in code has no file to name, so the error carries section, index and member as
// separate values. The exit time makes the transition otherwise valid, leaving the unknown target
// as the only broken rule.
TEST(AnimatorControllerTest, CodeGraphErrorsSayWhere) {
  AnimatorGraph g;
  g.states.push_back({"A", 1.0f});
  g.transitions.push_back({"A", "Nowhere", {}, true, 1.0f});
  try {
    AnimatorController::Create(g);
    FAIL() << "accepted";
  } catch (const AnimatorGraphError& e) {
    EXPECT_EQ(e.section(), "transitions");
    EXPECT_EQ(e.index(), 0);
    EXPECT_EQ(e.member(), "to");
  }
}

TEST(AnimatorControllerTest, LoadsByPathFromTheAssetFolder) {
  Engine::Testing::TemporaryFolder folder("anim_assets");
  const std::filesystem::path& dir = folder.Path();
  std::filesystem::create_directories(dir / "Animators");
  // The stream is a temporary that closes at the end of this statement, so the file is fully
  // written before Load reads it.
  std::ofstream(dir / "Animators" / "Figure.json") << kFigureJson;
  Resources::SetAssetDirectory(dir.string());
  // The path is relative to the asset directory and leaves out the .json extension.
  auto controller = AnimatorController::Load("Animators/Figure");
  // Done before ASSERT_TRUE, which returns from the test on failure and would leave later tests
  // pointed at the temporary folder.
  Resources::SetAssetDirectory("");
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->states().size(), 5u);
  EXPECT_EQ(controller->states()[static_cast<size_t>(controller->defaultState())].name, "Idle");
  // Parameters keep their order from the JSON, so DrunkLevel, the sixth, has index 5.
  EXPECT_EQ(controller->FindParameter(StringToHash("DrunkLevel")), 5);
}

}  // namespace

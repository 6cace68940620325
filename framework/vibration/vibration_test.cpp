/*
 * Tests the stored switch and the forwarding of vibration requests. Each test starts with an
 * in-memory preferences store and its own recording vibrator, and compares the recorded pulses
 * with the expected ones. Both are process-wide settings, so TearDown puts them back for the tests
 * that follow.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/prefs/preferences_store.h"
#include "framework/vibration/vibration.h"

using Engine::PlayerPrefs;
using Vennik::Vibration;
using Vennik::VibrationPulse;
using Kind = VibrationPulse::Kind;

namespace {

class VibrationTest : public ::testing::Test {
 protected:
  std::shared_ptr<Vennik::RecordingVibrator> vibrator = std::make_shared<Vennik::RecordingVibrator>();
  void SetUp() override {
    PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
    Vibration::SetVibrator(vibrator);
  }
  void TearDown() override {
    Vibration::SetVibrator(nullptr);
    PlayerPrefs::SetStore(nullptr);
  }
  // The default of -1 is neither stored value, so a missing entry cannot pass for on or off.
  int Stored() const { return PlayerPrefs::GetInt(Vibration::VibrationStatusKey, -1); }
};

// The entry must be missing before IsActive, because that call creates it.
TEST_F(VibrationTest, AFreshInstallIsOnAndCreatesTheEntry) {
  EXPECT_FALSE(PlayerPrefs::HasKey(Vibration::VibrationStatusKey));
  EXPECT_TRUE(Vibration::IsActive());
  EXPECT_EQ(Stored(), 1);
  EXPECT_TRUE(vibrator->Pulses().empty()) << "reading the switch never vibrates";
}

TEST_F(VibrationTest, TheSwitchIsStoredAsOneOrZero) {
  Vibration::Enable(false);
  EXPECT_EQ(Stored(), 0);
  EXPECT_FALSE(Vibration::IsActive());
  Vibration::Enable(true);
  EXPECT_EQ(Stored(), 1);
  EXPECT_TRUE(Vibration::IsActive());
  PlayerPrefs::SetInt(Vibration::VibrationStatusKey, 0);  // as a previous run left it
  EXPECT_FALSE(Vibration::IsActive());
}

// The switch starts on with no entry, so the first Toggle stores 0 in silence and the second
// stores 1 and gives one default pulse.
TEST_F(VibrationTest, ToggleVibratesOnlyWhenTurningOn) {
  Vibration::Toggle();  // on -> off
  EXPECT_EQ(Stored(), 0);
  EXPECT_TRUE(vibrator->Pulses().empty());
  Vibration::Toggle();  // off -> on
  EXPECT_EQ(Stored(), 1);
  EXPECT_EQ(vibrator->Pulses(), (std::vector<VibrationPulse>{{Kind::Default, 0, {}, -1}}));
}

// Runs five calls with the switch on and then off. When it is on, each leaves exactly its own
// pulse; when it is off, "default" and "short" leave none and the other three still do.
TEST_F(VibrationTest, OnlyTheSwitchedCallsRespectTheSwitch) {
  struct Case {
    const char* name;
    std::function<void()> call;
    VibrationPulse pulse;
    bool respectsSwitch;
  };
  const std::vector<Case> cases = {
      {"default", [] { Vibration::Vibrate(); }, {Kind::Default, 0, {}, -1}, true},
      {"short", [] { Vibration::VibrateShort(8); }, {Kind::OneShot, 8, {}, -1}, true},
      {"pulse", [] { Vibration::Vibrate(int64_t{8}); }, {Kind::OneShot, 8, {}, -1}, false},
      {"pattern",
       [] {
         // By the interface's off and on order: no wait, 30 ms on, 60 ms off, 30 ms on, without a
         // repeat.
         Vibration::Vibrate({0, 30, 60, 30}, -1);
       },
       {Kind::Pattern, 0, {0, 30, 60, 30}, -1},
       false},
      {"cancel", [] { Vibration::Cancel(); }, {Kind::Cancel, 0, {}, -1}, false},
  };
  for (bool on : {true, false}) {
    Vibration::Enable(on);
    for (const auto& c : cases) {
      vibrator->ClearPulses();
      c.call();
      bool expectPulse = on || !c.respectsSwitch;
      if (expectPulse)
        EXPECT_EQ(vibrator->Pulses(), std::vector<VibrationPulse>{c.pulse}) << c.name << " on=" << on;
      else
        EXPECT_TRUE(vibrator->Pulses().empty()) << c.name << " on=" << on;
    }
  }
}

// The one pulse in the fallback shows that it received the call; the switch is on by default, so
// VibrateShort passes.
TEST_F(VibrationTest, TheVibratorCanBeReplacedAndRestored) {
  EXPECT_FALSE(Vibration::HasVibrator());
  vibrator->SetHasVibrator(true);
  EXPECT_TRUE(Vibration::HasVibrator());
  Vibration::SetVibrator(nullptr);
  EXPECT_FALSE(Vibration::HasVibrator());
  Vibration::VibrateShort(8);
  EXPECT_TRUE(vibrator->Pulses().empty()) << "the replaced vibrator hears nothing more";
  auto* fallback = dynamic_cast<Vennik::RecordingVibrator*>(&Vibration::Vibrator());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->Pulses().size(), 1u);
}

}  // namespace

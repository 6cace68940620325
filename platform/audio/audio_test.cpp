/*
 * Checks audio sources against a recording mixer and a fake clock, then the loading of clip lists.
 * The source tests call setters or step simulated frames, and read the result from the source or
 * from the mixer's event list. The clip tests use no fixture: one loads the default list, the
 * other writes faulty lists to a temporary folder and expects data errors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/resources/resources.h"
#include "platform/audio/audio_clips.h"
#include "platform/audio/audio_source.h"

namespace {

using namespace Platform::Audio;
using Kind = MixerEvent::Kind;

class AudioSourceTest : public ::testing::Test {
 protected:
  // Declared before the runtime, whose initialiser uses it; members are initialised in the order
  // of declaration.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  std::shared_ptr<RecordingMixer> mixer = std::make_shared<RecordingMixer>();
  AudioSource* source = nullptr;

  void SetUp() override {
    AudioSystem::SetMixer(mixer);
    source = Engine::GameObject::Create("Speaker")->AddComponent<AudioSource>();
  }
  // The mixer slot outlives the test, so null takes this test's mixer out of it again.
  void TearDown() override { AudioSystem::SetMixer(nullptr); }
  // Advances the clock first, so that the frame's Update sees the whole step.
  void Step(double seconds) {
    clock->Advance(seconds);
    runtime->Frame();
  }
  static AudioClipRef Clip(const char* name, float length) {
    return std::make_shared<AudioClip>(AudioClip{name, length});
  }
};

TEST_F(AudioSourceTest, TheMixerHearsPlaysChangesWhilePlayingAndStops) {
  source->SetVolume(0.5f);  // not playing: nothing to tell
  source->Play();           // no clip: nothing plays
  EXPECT_TRUE(mixer->Events().empty());
  source->SetClip(Clip("Sfx/Coin", 1.0f));
  source->SetLoop(true);
  source->Play();
  source->SetVolume(0.25f);
  source->SetMute(true);
  source->Stop();
  source->SetVolume(1.0f);
  const int64_t id = source->GetInstanceID();
  // The first event carries the volume of 0.5 that was set before playing, although that call sent
  // nothing itself. The change to 1.0 after Stop is missing for the same reason, which leaves four
  // events.
  std::vector<MixerEvent> expected = {{Kind::Play, id, "Sfx/Coin", 0.5f, true, false, ""},
                                      {Kind::Update, id, "Sfx/Coin", 0.25f, true, false, ""},
                                      {Kind::Update, id, "Sfx/Coin", 0.25f, true, true, ""},
                                      {Kind::Stop, id, "Sfx/Coin", 0.25f, true, true, ""}};
  EXPECT_EQ(mixer->Events(), expected);
}

TEST_F(AudioSourceTest, PlaybackEndsAtTheClipsEndUnlessLoopingAndDeactivationStops) {
  struct Case {
    bool loop;
    bool playingAfter;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.loop);
    // Setting the clip also rewinds to 0, so both rounds start from the same position.
    source->SetClip(Clip("Music/Menu", 0.5f));
    source->SetLoop(c.loop);
    source->Play();
    Step(0.3);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.3f, 1e-4f);
    // Now 0.6 s have passed in a 0.5 s clip. The looping source wraps to 0.1 s, while the other
    // stops and rewinds to 0.
    Step(0.3);
    EXPECT_EQ(source->isPlaying(), c.playingAfter);
    EXPECT_NEAR(source->time(), c.loop ? 0.1f : 0.0f, 1e-4f);
  }
  // The looping case runs last, so the source is still playing here and deactivation has something
  // to stop.
  source->gameObject()->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, SettersKeepValuesInRange) {
  source->SetClip(Clip("Music/Menu", 2.0f));
  const float nan = std::nanf("");
  struct Case {
    float in, volume, time, blend;
  };
  // One input goes to all three setters. An input of 5 becomes 1 for volume and blend but 2 for
  // the time, whose upper limit is the clip's length; NaN becomes 0 for each.
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 1.0f, 2.0f, 1.0f}, {nan, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    source->SetVolume(c.in);
    source->SetTime(c.in);
    source->SetSpatialBlend(c.in);
    EXPECT_EQ(source->volume(), c.volume);
    EXPECT_EQ(source->time(), c.time);
    EXPECT_EQ(source->spatialBlend(), c.blend);
  }
}

TEST(AudioClipsTest, TheShippedListNamesClipsWithLengths) {
  // Loads the default path from whatever asset directory is in effect, as no fixture sets one
  // here.
  AudioClips clips = AudioClips::Load();
  EXPECT_GT(clips.size(), 0u);
  AudioClipRef coin = clips.Find("Sfx/Coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_GT(coin->length, 0.0f);
  EXPECT_EQ(clips.Find("Sfx/Nothing"), nullptr);
}

TEST(AudioClipsTest, BadEntriesAreDataErrors) {
  Engine::Testing::TemporaryFolder folder("cupduel_audio");
  const std::filesystem::path& dir = folder.Path();
  // The asset directory is shared by the process, so it is put back at the end for the tests that
  // follow.
  const std::string saved = Engine::Resources::AssetDirectory();
  Engine::Resources::SetAssetDirectory(dir.string());
  // One fault per text: a negative length, an empty name, a missing name and a missing clip list.
  const char* texts[] = {R"({"Clips": [{"Name": "a", "Length": -1}]})", R"({"Clips": [{"Name": "", "Length": 1}]})",
                         R"({"Clips": [{"Length": 1}]})", R"({"Other": []})"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The temporary stream closes at the end of the statement, so the text is written out before
    // Load runs. Each round overwrites the last one's file.
    std::ofstream(dir / "Clips.json") << text;
    EXPECT_THROW(AudioClips::Load("Clips"), Engine::DataError);
  }
  Engine::Resources::SetAssetDirectory(saved);
}

}  // namespace

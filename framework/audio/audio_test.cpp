/*
 * Drives the audio manager, playlists, sound effects and their helper functions against a
 * simulated clock and a mixer that records plays, so timing can be checked without real sound or
 * waiting. A fixture builds the clock, runtime, mixer and preference store, and its Run steps time
 * and frames together while Collect turns the mixer's log into a list of timed clip starts. Tests
 * then compare that list, the state of the sources and the stored preferences with worked-out
 * values. Plays made outside Run get their time right because Run collects once before it moves
 * the clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"
#include "engine/prefs/preferences_store.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "framework/audio/audio_extension_methods.h"
#include "framework/audio/audio_manager.h"
#include "framework/audio/playlist.h"
#include "framework/audio/sample_audio_controller.h"

namespace Vennik::AudioSystem::Scripts {
namespace {

using Engine::GameObject;
using Engine::PlayerPrefs;
using Platform::Audio::AudioClip;
using Platform::Audio::MixerEvent;
using Platform::Audio::RecordingMixer;

// An eighth of a second is exact in binary, so sums of frames carry no rounding error and the
// tests can compare times such as 0.375 or 3.0 for equality.
constexpr double kDt = 0.125;

class AudioManagerTest : public ::testing::Test {
 protected:
  // Declared before the runtime because the runtime's initializer takes this pointer, and members
  // are initialized in order of declaration.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  std::shared_ptr<RecordingMixer> mixer = std::make_shared<RecordingMixer>();
  GameObject* container = nullptr;
  // The test's own time, starting at 0 and moved by the same step as the clock in Run; advancing
  // the clock anywhere else would put the two out of step.
  double now = 0.0;
  // Every play the mixer heard, with the time of the frame (or call) it happened in.
  struct Played {
    double at;
    std::string clip;
  };
  std::vector<Played> played;
  // Index of the first mixer event not yet looked at. Clearing the played list leaves it alone, so
  // plays already collected do not come back, while plays not yet collected still turn up
  // afterwards.
  size_t seen = 0;

  void SetUp() override {
    // A separate store for each test keeps the volumes and mute flags written by one test from
    // becoming the starting state of the next.
    PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
    Platform::Audio::AudioSystem::SetMixer(mixer);
    runtime->Scenes().CreateScene("Test");
    container = GameObject::Create("Audio");
  }
  void TearDown() override {
    // The runtime goes first, while the mixer and the store are still set, so anything that its
    // destruction sets off can still reach them.
    runtime.reset();
    Platform::Audio::AudioSystem::SetMixer(nullptr);
    PlayerPrefs::SetStore(nullptr);
  }
  // Stamps new plays with the current test time, so it has to run before time moves on: a play
  // collected a frame late would be recorded 0.125 s late.
  void Collect() {
    const auto& events = mixer->Events();
    for (; seen < events.size(); ++seen)
      if (events[seen].kind == MixerEvent::Kind::Play) played.push_back({now, events[seen].clip});
  }
  // Advances in whole frames, rounding a partial one up: Run(1.1) makes nine frames and ends 1.125
  // s later. The clock moves before the frame runs, so the frame and the plays it starts both see
  // the new time.
  void Run(double seconds) {
    Collect();
    // The small margin keeps a rounding error in the sum from adding an extra frame when the
    // duration is a whole number of steps.
    for (double end = now + seconds - 1e-9; now < end;) {
      clock->Advance(kDt);
      now += kDt;
      runtime->Frame();
      Collect();
    }
  }
  // Collects first, so plays made directly by a test since the last frame are included.
  std::vector<std::string> PlayedClips() {
    Collect();
    std::vector<std::string> out;
    for (auto& p : played) out.push_back(p.clip);
    return out;
  }
  static AudioClipRef Clip(const char* name, float length) {
    return std::make_shared<AudioClip>(AudioClip{name, length});
  }
  Engine::UI::Slider* NewSlider(const char* name) {
    return Engine::UI::CreateUIObject(name)->AddComponent<Engine::UI::Slider>();
  }
  Engine::UI::Toggle* NewToggle(const char* name) {
    return Engine::UI::CreateUIObject(name)->AddComponent<Engine::UI::Toggle>();
  }
};

TEST_F(AudioManagerTest, AFreshDeviceStoresFullVolumesAndReadingAMuteFlagCreatesIt) {
  AudioManager manager(container->transform());
  EXPECT_FLOAT_EQ(manager.MasterVolume(), 1.0f);
  EXPECT_FLOAT_EQ(manager.BackgroundMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(manager.SoundEffectVolume(), 1.0f);
  for (const char* key : {"MasterVolumeKey", "BackgroundMusicVolKey", "SoundEffectVolumeKey"}) {
    EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
    // The fallback of -1 differs from every valid volume, so reading 1 proves the value came from
    // the store and not from the default.
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(key, -1.0f), 1.0f) << key;
  }
  struct Flag {
    const char* key;
    bool (AudioManager::*read)() const;
  };
  // A mute key is the channel's volume key followed by MuteKey, so the music flag, for instance,
  // lives under BackgroundMusicVolKeyMuteKey.
  for (Flag flag : {Flag{"MasterVolumeKeyMuteKey", &AudioManager::IsMasterMuted},
                    Flag{"BackgroundMusicVolKeyMuteKey", &AudioManager::IsBackgroundMusicMuted},
                    Flag{"SoundEffectVolumeKeyMuteKey", &AudioManager::IsSoundEffectMuted}}) {
    // Has to be checked before the flag is read, because the read itself creates the key. It also
    // shows that constructing the manager reads no mute flag.
    EXPECT_FALSE(PlayerPrefs::HasKey(flag.key)) << flag.key;
    EXPECT_FALSE((manager.*flag.read)()) << flag.key;
    EXPECT_TRUE(PlayerPrefs::HasKey(flag.key)) << flag.key;
    EXPECT_EQ(PlayerPrefs::GetInt(flag.key, -1), 0) << flag.key;
  }
  // Only a stored 1 counts as muted.
  for (int stored : {1, 2, -1}) {
    // Written straight to the store behind the manager's back; the next read sees it, so the
    // manager keeps no cached copy of the flag.
    PlayerPrefs::SetInt("SoundEffectVolumeKeyMuteKey", stored);
    EXPECT_EQ(manager.IsSoundEffectMuted(), stored == 1) << stored;
  }
  // The initial pool: six inactive numbered sources under the container.
  ASSERT_EQ(container->transform()->childCount(), 6);
  // Names count from 1 while child indices count from 0, so child 0 is AudioSource1 and child 5 is
  // AudioSource6.
  for (int i = 0; i < 6; ++i) {
    GameObject* child = container->transform()->GetChild(i)->gameObject();
    EXPECT_EQ(child->name(), "AudioSource" + std::to_string(i + 1));
    EXPECT_FALSE(child->activeSelf());
    EXPECT_NE(child->GetComponent<AudioSource>(), nullptr);
  }
  EXPECT_EQ(manager.AvailableSourceCount(), 6);
}

TEST_F(AudioManagerTest, StoredVolumesComeBackInTheNextManager) {
  {
    AudioManager first(container->transform());
    // Three different values, so two channels stored under each other's key would show up in the
    // second manager.
    first.SetMasterVolume(0.5f);
    first.SetBackgroundMusicVolume(0.25f);
    first.SetSoundEffectVolume(0.75f);
  }
  AudioManager second(container->transform());
  EXPECT_FLOAT_EQ(second.MasterVolume(), 0.5f);
  EXPECT_FLOAT_EQ(second.BackgroundMusicVolume(), 0.25f);
  EXPECT_FLOAT_EQ(second.SoundEffectVolume(), 0.75f);
}

TEST_F(AudioManagerTest, APlaylistLoopsItsClipsWithFadesAndRaisesClipChangedBeforeTheIndexMoves) {
  AudioManager manager(container->transform());
  manager.SetMasterVolume(0.5f);
  Playlist playlist({Clip("Music/A", 1.0f), Clip("Music/B", 2.0f)}, false, 0.8f, 0.25f);
  std::vector<std::string> seenAtChange;
  // The handler notes the current clip at the moment of the change. As the event comes before the
  // index moves, that is the clip that has just ended, not the one about to start.
  playlist.OnClipChanged.Add([&] { seenAtChange.push_back(playlist.CurrentClip()->name); });

  ASSERT_EQ(manager.PlayPlaylist(&playlist), &playlist);
  AudioSource* source = playlist.AudioSource.Get();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(source->volume(), 0.0f);  // fades in from silence
  Run(0.5);
  // Playlist volume 0.8 times master 0.5 gives 0.4, with the music channel still at 1. The 0.25 s
  // fade-in is over by this time.
  EXPECT_FLOAT_EQ(source->volume(), 0.8f * 0.5f);
  // A: plays 0..1 (fade-out from 0.75), B: 1..3, then A again at 3 and B at 4.
  Run(0.375);  // t = 0.875
  EXPECT_LT(source->volume(), 0.4f);
  EXPECT_EQ(source->clip()->name, "Music/A");
  // The run stops at 5.125, while the B that started at 4 still has until 6, so no fifth play is
  // due.
  Run(4.25);  // t = 5.125
  ASSERT_EQ(played.size(), 4u);
  std::vector<double> times;
  for (auto& p : played) times.push_back(p.at);
  EXPECT_EQ(PlayedClips(), (std::vector<std::string>{"Music/A", "Music/B", "Music/A", "Music/B"}));
  EXPECT_EQ(times, (std::vector<double>{0.0, 1.0, 3.0, 4.0}));
  // Four plays but three changes: the first start raises none, and the changes at 1, 3 and 4 s
  // name A, B and A as the clips that ended.
  EXPECT_EQ(seenAtChange, (std::vector<std::string>{"Music/A", "Music/B", "Music/A"}));
  // Repetition comes from the playlist's routine starting clip after clip; a looping source would
  // repeat one clip by itself.
  EXPECT_FALSE(source->loop());
}

TEST_F(AudioManagerTest, PlayingAnActivePlaylistReturnsNoneAndLeavesItRunning) {
  AudioManager manager(container->transform());
  Playlist playlist({Clip("Music/A", 1.0f), Clip("Music/B", 1.0f)});
  ASSERT_EQ(manager.PlayPlaylist(&playlist), &playlist);
  AudioSource* source = playlist.AudioSource.Get();
  Run(0.5);
  // A restart here would log a second Music/A at 0.5 s and take another source. The list below,
  // with B following at 1 s as planned, shows that the first run went on undisturbed.
  EXPECT_EQ(manager.PlayPlaylist(&playlist), nullptr);
  EXPECT_EQ(playlist.AudioSource.Get(), source);
  EXPECT_EQ(manager.BusySourceCount(), 1);
  Run(1.0);
  EXPECT_EQ(PlayedClips(), (std::vector<std::string>{"Music/A", "Music/B"}));
}

TEST_F(AudioManagerTest, RandomOrderNeverRepeatsAClipAndASingleClipRepeatsItself) {
  // A fixed seed makes the random order the same in each run of the test.
  Engine::Random::InitState(7);
  AudioManager manager(container->transform());
  Playlist three({Clip("A", 0.5f), Clip("B", 0.5f), Clip("C", 0.5f)}, true);
  Playlist one({Clip("Solo", 0.5f)}, true);
  manager.PlayPlaylist(&three);
  Run(15.0);
  std::vector<std::string> order = PlayedClips();
  // Clips of 0.5 s over 15 s give about thirty starts; the lower bound of 25 leaves some room but
  // still makes a long enough sample for the repeat check.
  ASSERT_GE(order.size(), 25u);
  EXPECT_EQ(order.front(), "A");  // playback starts from the first clip
  for (size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]) << "at " << i;
  for (const char* name : {"A", "B", "C"}) EXPECT_NE(std::count(order.begin(), order.end(), name), 0) << name;

  manager.StopPlaylist(&three, false);
  played.clear();
  manager.PlayPlaylist(&one);
  // Starts fall at 0, 0.5, 1.0 and 1.5 s after the call, and the fifth would come at 2.0, so
  // stopping at 1.875 gives exactly four.
  Run(1.875);  // a clip every 0.5 s
  EXPECT_EQ(PlayedClips(), (std::vector<std::string>(4, "Solo")));
}

TEST_F(AudioManagerTest, AClipShorterThanTheTransitionStartsItsFadeOutAtOnce) {
  AudioManager manager(container->transform());
  Playlist playlist({Clip("Short", 0.1f), Clip("Next", 5.0f)}, false, 1.0f, 0.25f);
  manager.PlayPlaylist(&playlist);
  AudioSource* source = playlist.AudioSource.Get();
  Run(0.125);  // the fade-in is replaced by the fade-out in the first frame
  EXPECT_LT(source->volume(), 0.5f);
  Run(0.25);  // the transition in game time: the next clip begins
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[1].clip, "Next");
  // The 0.1 s length does not decide this time. The fade-out begins in the frame at 0.125 and
  // takes the full 0.25 s transition, so the next clip starts at 0.375.
  EXPECT_DOUBLE_EQ(played[1].at, 0.375);
}

TEST_F(AudioManagerTest, StoppingAPlaylistEndsItsRoutineAndRecyclesTheSourceAtOnceOrAfterTheFade) {
  for (bool withFade : {false, true}) {
    SCOPED_TRACE(withFade ? "with fade" : "at once");
    AudioManager manager(container->transform());
    Playlist playlist({Clip("A", 1.0f), Clip("B", 1.0f)}, false, 1.0f, 0.5f);
    manager.PlayPlaylist(&playlist);
    Run(0.75);
    AudioSource* source = playlist.AudioSource.Get();
    // The playlist counts as inactive at once in both cases; with a fade just the source lingers,
    // still switched on until its volume has run down.
    manager.StopPlaylist(&playlist, withFade);
    EXPECT_FALSE(manager.IsActive(&playlist));
    EXPECT_EQ(source->gameObject()->activeSelf(), withFade);
    if (withFade) {
      // The stop takes the playlist's own 0.5 s transition, so halfway through the source is
      // neither silent nor at full volume, and it is switched off after the second quarter second.
      Run(0.25);
      EXPECT_GT(source->volume(), 0.0f);
      EXPECT_LT(source->volume(), 1.0f);
      EXPECT_TRUE(source->gameObject()->activeSelf());
      Run(0.25);
    }
    EXPECT_FALSE(source->gameObject()->activeSelf());
    EXPECT_EQ(manager.BusySourceCount(), 0);
    // Recycling puts the volume back to 1 after the fade has taken it to 0, so the next user of
    // the source does not inherit silence.
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    size_t before = PlayedClips().size();
    Run(2.0);
    EXPECT_EQ(PlayedClips().size(), before);  // no further clip starts
    manager.StopPlaylist(&playlist, true);    // inactive: nothing happens
    // Both passes share the fixture, so the list is emptied before the second one counts its own
    // plays.
    played.clear();
  }
}

TEST_F(AudioManagerTest, APlaylistStoppedFromItsOwnClipChangeStartsNoFurtherClip) {
  for (bool withFade : {false, true}) {
    SCOPED_TRACE(withFade ? "with fade" : "at once");
    AudioManager manager(container->transform());
    Playlist playlist({Clip("A", 1.0f), Clip("B", 1.0f)}, false, 1.0f, 0.25f);
    // The stop arrives from inside the playlist's own routine, between one clip and the next. The
    // routine has to notice that and must not go on to start B or hold on to the source.
    playlist.OnClipChanged.Add([&] { manager.StopPlaylist(&playlist, withFade); });
    manager.PlayPlaylist(&playlist);
    // Kept in a local because the test still needs this source after the playlist has been stopped
    // and the source has gone back to the pool.
    AudioSource* source = playlist.AudioSource.Get();
    ASSERT_NE(source, nullptr);
    Run(1.1);  // A has ended and the change stopped the playlist
    EXPECT_FALSE(manager.IsActive(&playlist));
    Run(3.0);
    EXPECT_EQ(PlayedClips(), std::vector<std::string>{"A"});
    EXPECT_FALSE(source->gameObject()->activeSelf()) << "the source went back";
    EXPECT_EQ(manager.BusySourceCount(), 0);
    played.clear();
  }
}

TEST_F(AudioManagerTest, APausedPlaylistEndsItsRoutineButKeepsItsSource) {
  AudioManager manager(container->transform());
  Playlist playlist({Clip("A", 1.0f), Clip("B", 1.0f)});
  manager.PlayPlaylist(&playlist);
  // The flag takes effect when the routine comes to its next clip: A has already started, and in 3
  // s B would have been heard if the routine had gone on.
  playlist.Paused = true;
  Run(3.0);
  EXPECT_EQ(PlayedClips(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(manager.IsActive(&playlist));
  EXPECT_NE(playlist.AudioSource.Get(), nullptr);
  EXPECT_EQ(manager.BusySourceCount(), 1);
}

TEST_F(AudioManagerTest, EffectiveMuteCombinesTheMasterWithEachChannel) {
  // The first three fields say which switches to flip, the last two which sources must then be
  // silent. A muted master silences both, and a muted channel just its own, as in the third row,
  // where the music is silent and the effect is not.
  struct Case {
    bool master, music, effects;
    bool musicSilent, effectSilent;
  };
  const Case cases[] = {
      {false, false, false, false, false}, {true, false, false, true, true}, {false, true, false, true, false},
      {false, false, true, false, true},   {true, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.master << c.music << c.effects);
    AudioManager manager(container->transform());
    Playlist playlist({Clip("M", 10.0f)});
    SoundEffect effect({Clip("S", 10.0f)});
    manager.PlayPlaylist(&playlist);
    AudioSource* fx = manager.PlaySoundEffect(&effect, false);
    if (c.master) manager.ToggleMaster();
    if (c.music) manager.ToggleBackgroundMusicVolume();
    if (c.effects) manager.ToggleSoundEffectVolume();
    EXPECT_EQ(playlist.AudioSource->mute(), c.musicSilent);
    EXPECT_EQ(fx->mute(), c.effectSilent);
    // Pause silences everything; Resume gives back the effective mute.
    manager.Pause();
    EXPECT_TRUE(playlist.AudioSource->mute());
    EXPECT_TRUE(fx->mute());
    manager.Resume();
    EXPECT_EQ(playlist.AudioSource->mute(), c.musicSilent);
    EXPECT_EQ(fx->mute(), c.effectSilent);
    manager.Clear();
    // The toggles write to the store, so the flags must be dropped between rows. With the master
    // flag left over from the second row, the third row's effect would start muted although it is
    // expected to sound.
    PlayerPrefs::DeleteAll();
  }
}

TEST_F(AudioManagerTest, WithTheMasterMutedTheMusicToggleKeepsSilenceAndUnmutingTheMasterLetsItSound) {
  AudioManager manager(container->transform());
  Playlist playlist({Clip("M", 10.0f)});
  manager.PlayPlaylist(&playlist);
  AudioSource* source = playlist.AudioSource.Get();
  manager.ToggleMaster();
  EXPECT_TRUE(source->mute());
  manager.ToggleBackgroundMusicVolume();  // music muted
  // Unmuting the channel must work out the combined state again; copying the music flag alone to
  // the source would let it sound under a muted master.
  manager.ToggleBackgroundMusicVolume();  // music unmuted again, master still muted
  EXPECT_FALSE(manager.IsBackgroundMusicMuted());
  EXPECT_TRUE(source->mute());
  manager.ToggleMaster();
  EXPECT_FALSE(source->mute());
  EXPECT_EQ(PlayerPrefs::GetInt("MasterVolumeKeyMuteKey", -1), 0);
  // A clip started while the music is muted starts muted.
  manager.ToggleBackgroundMusicVolume();
  manager.StopPlaylist(&playlist, false);
  manager.PlayPlaylist(&playlist);
  EXPECT_TRUE(playlist.AudioSource->mute());
}

TEST_F(AudioManagerTest, ChannelVolumesReachPlayingSourcesAndBoundSliders) {
  AudioManager manager(container->transform());
  Playlist playlist({Clip("M", 10.0f)}, false, 0.5f);
  SoundEffect effect({Clip("S", 10.0f)}, false, 0.8f);
  manager.PlayPlaylist(&playlist);
  AudioSource* fx = manager.PlaySoundEffect(&effect, false);
  EXPECT_FLOAT_EQ(fx->volume(), 0.8f);
  // The wait matters because a running fade keeps changing the source's volume, and the exact
  // values below hold once it has finished.
  Run(0.5);  // the music's fade-in has ended
  auto* musicA = NewSlider("MusicA");
  auto* musicB = NewSlider("MusicB");
  auto* sfx = NewSlider("Sfx");
  manager.BindSliderToBackgroundMusic(musicA);
  manager.BindSliderToBackgroundMusic(musicB);
  manager.BindSliderToSoundEffect(sfx);
  EXPECT_FLOAT_EQ(musicA->value(), 1.0f);

  musicA->SetValue(0.5f);  // the player drags one music slider
  EXPECT_FLOAT_EQ(manager.BackgroundMusicVolume(), 0.5f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("BackgroundMusicVolKey", -1.0f), 0.5f);
  EXPECT_FLOAT_EQ(musicB->value(), 0.5f);  // the other follows
  // Playlist volume 0.5 times music 0.5 times master 1 gives 0.25; halving the master below brings
  // it to 0.125.
  EXPECT_FLOAT_EQ(playlist.AudioSource->volume(), 0.25f);

  manager.SetMasterVolume(0.5f);
  EXPECT_FLOAT_EQ(playlist.AudioSource->volume(), 0.125f);
  // The effect's own 0.8 times effects 1 times master 0.5. The earlier change to the music channel
  // leaves it untouched.
  EXPECT_FLOAT_EQ(fx->volume(), 0.4f);
  sfx->SetValue(0.25f);
  EXPECT_FLOAT_EQ(fx->volume(), 0.8f * 0.25f * 0.5f);
  // A music slider shows its channel's value, not the effective volume, so the change of the
  // master has not moved it.
  EXPECT_FLOAT_EQ(musicA->value(), 0.5f);

  // After Clear the controls no longer reach the manager.
  manager.Clear();
  musicA->SetValue(1.0f);
  EXPECT_FLOAT_EQ(manager.BackgroundMusicVolume(), 0.5f);
}

TEST_F(AudioManagerTest, BoundTogglesShowTheMuteStateAndABindingIsMadeOnce) {
  AudioManager manager(container->transform());
  auto* first = NewToggle("First");
  auto* second = NewToggle("Second");
  manager.ToggleSoundEffectVolume();  // muted before binding
  manager.BindToggleToSoundEffect(first);
  manager.BindToggleToSoundEffect(first);  // ignored
  manager.BindToggleToSoundEffect(second);
  // Binding copies the mute state to the toggle and not the other way round, so a toggle that was
  // off turns on here and the channel stays muted.
  EXPECT_TRUE(first->isOn());
  EXPECT_TRUE(second->isOn());

  first->SetIsOn(false);  // one flip, not two
  EXPECT_FALSE(manager.IsSoundEffectMuted());
  // A change made through one bound toggle is passed on to the others of the same channel.
  EXPECT_FALSE(second->isOn());

  auto* music = NewToggle("Music");
  manager.BindToggleToBackgroundMusic(music);
  EXPECT_FALSE(music->isOn());
  music->SetIsOn(true);
  EXPECT_TRUE(manager.IsBackgroundMusicMuted());
  EXPECT_FALSE(manager.IsSoundEffectMuted());

  auto* master = NewToggle("Master");
  manager.BindToggleToMaster(master);
  master->SetIsOn(true);
  EXPECT_TRUE(manager.IsMasterMuted());
}

TEST_F(AudioManagerTest, AnEffectRecycledAtItsEndGoesBackToThePool) {
  AudioManager manager(container->transform());
  SoundEffect effect({Clip("Sfx/Coin", 0.5f)});
  AudioSource* source = manager.PlaySoundEffect(&effect, true);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(effect.AudioSource.Get(), source);
  // Pitch and blend are moved off their defaults so that the checks at the end can tell whether
  // recycling restored them.
  AudioSourceExtensionMethods::SetPitch(source, 1.5f);
  AudioSourceExtensionMethods::SetSpatialBlend(source, 1.0f);
  EXPECT_EQ(manager.BusySourceCount(), 1);
  Run(0.5);  // the clip's length: the fade-out begins
  EXPECT_TRUE(source->gameObject()->activeSelf());
  // The 0.25 s fade follows the 0.5 s clip, so the source returns to the pool at 0.75 s rather
  // than when the clip ends.
  Run(0.25);
  EXPECT_FALSE(source->gameObject()->activeSelf());
  EXPECT_EQ(manager.BusySourceCount(), 0);
  EXPECT_EQ(manager.AvailableSourceCount(), 6);
  EXPECT_FLOAT_EQ(source->volume(), 1.0f);
  EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
  EXPECT_FLOAT_EQ(source->spatialBlend(), 0.0f);
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  EXPECT_EQ(source->transform()->parent(), container->transform());
}

TEST_F(AudioManagerTest, TheEndOfAnEarlierEffectNeverStopsALaterOneOnTheSameSource) {
  AudioManager manager(container->transform());
  SoundEffect shortOne({Clip("Short", 1.0f)});
  SoundEffect longOne({Clip("Long", 10.0f)});
  AudioSource* first = manager.PlaySoundEffect(&shortOne, true);
  // Stopped early, while the timer set for the end of its clip at 1 s is still pending; that
  // leftover timer is what this test is about.
  manager.StopSoundEffect(first, false);  // back at the end of the queue
  std::vector<SoundEffect> others(5, SoundEffect({Clip("Other", 10.0f)}));
  // Sources are taken from the front of the queue and returned to its back, so five more plays use
  // up the other five and the next one has to get the first source again.
  for (auto& other : others) manager.PlaySoundEffect(&other, false);
  AudioSource* reused = manager.PlaySoundEffect(&longOne, false);
  ASSERT_EQ(reused, first);
  Run(1.5);  // the first effect's end has passed
  EXPECT_TRUE(reused->gameObject()->activeSelf());
  EXPECT_EQ(reused->clip()->name, "Long");
  // Full volume shows that the old timer did not even begin a fade on the reused source.
  EXPECT_FLOAT_EQ(reused->volume(), 1.0f);
}

TEST_F(AudioManagerTest, AnEmptyPoolGrowsByThreeNumberedSources) {
  AudioManager manager(container->transform());
  std::vector<SoundEffect> effects(7, SoundEffect({Clip("S", 10.0f)}));
  for (auto& e : effects) ASSERT_NE(manager.PlaySoundEffect(&e, false), nullptr);
  EXPECT_EQ(manager.BusySourceCount(), 7);
  // The seventh play finds the six initial sources busy and adds three, which makes nine: seven in
  // use and two free.
  EXPECT_EQ(manager.AvailableSourceCount(), 2);
  ASSERT_EQ(container->transform()->childCount(), 9);
  EXPECT_EQ(container->transform()->GetChild(8)->gameObject()->name(), "AudioSource9");
  // The new sources are handed out in the order of their numbers, so the seventh effect gets the
  // seventh source.
  EXPECT_EQ(effects[6].AudioSource->gameObject()->name(), "AudioSource7");
}

TEST_F(AudioManagerTest, APlainClipEffectFollowsTheChannelsAndStopsOnlyWhenActive) {
  AudioManager manager(container->transform());
  manager.SetSoundEffectVolume(0.5f);
  manager.SetMasterVolume(0.5f);
  manager.ToggleSoundEffectVolume();
  AudioSource* source = manager.PlaySoundEffect(Clip("Sfx/Click", 0.2f), true);
  ASSERT_NE(source, nullptr);
  // A plain clip plays at an effect volume of 1, so the result is 1 times 0.5 for the channel
  // times 0.5 for the master.
  EXPECT_FLOAT_EQ(source->volume(), 0.25f);
  EXPECT_TRUE(source->mute());
  // The clip ends at 0.2 s, which the frame at 0.25 picks up, and the 0.25 s fade brings it to
  // 0.5, so the run is just long enough.
  Run(0.5);
  EXPECT_FALSE(source->gameObject()->activeSelf());
  // Stopping it again, or stopping a source that is not one of the manager's effects, does nothing.
  manager.StopSoundEffect(source, false);
  manager.StopSoundEffect(nullptr, false);
  // A second recycle of the same source would queue it twice and make this seven, after which two
  // effects could be given one source.
  EXPECT_EQ(manager.AvailableSourceCount(), 6);
  // Records without clips have nothing to play.
  SoundEffect empty;
  Playlist none;
  EXPECT_EQ(manager.PlaySoundEffect(&empty, false), nullptr);
  EXPECT_EQ(manager.PlayPlaylist(&none), nullptr);
  // Records without clips are turned away without holding a source, so nothing is left busy.
  EXPECT_EQ(manager.BusySourceCount(), 0);
}

TEST_F(AudioManagerTest, ClearStopsEverythingAndTheManagersEndIsSafeForPendingCallbacks) {
  // Held by pointer so that it can be destroyed in the middle of the test, with a fade running and
  // a recycle timer still pending.
  auto manager = std::make_unique<AudioManager>(container->transform());
  Playlist playlist({Clip("M", 10.0f)});
  SoundEffect effect({Clip("S", 0.5f)});
  manager->PlayPlaylist(&playlist);
  AudioSource* fx = manager->PlaySoundEffect(&effect, true);
  AudioSource* music = playlist.AudioSource.Get();
  manager->Clear();
  EXPECT_FALSE(manager->IsActive(&playlist));
  EXPECT_FALSE(music->gameObject()->activeSelf());  // at once, without a fade
  EXPECT_TRUE(fx->gameObject()->activeSelf());      // fading out
  manager.reset();
  Run(1.0);  // the recycle timer and the fade end after the manager: nothing breaks
  // The fade runs on without the manager and ends in silence. The volume stays there because no
  // manager is left to recycle the source, which would set it back to 1.
  EXPECT_LE(fx->volume(), 0.0f);
}

TEST_F(AudioManagerTest, SoundEffectClipsDrawAnotherThanThePreviousPick) {
  Engine::Random::InitState(3);
  SoundEffect fixed({Clip("One", 1.0f), Clip("Two", 1.0f)}, false);
  // Without random order the first clip comes back on every call, however often it is asked for.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fixed.Clip()->name, "One");
  SoundEffect random({Clip("One", 1.0f), Clip("Two", 1.0f), Clip("Three", 1.0f)}, true);
  std::string previous = "One";  // the first pick is never the first clip
  for (int i = 0; i < 30; ++i) {
    std::string pick = random.Clip()->name;
    EXPECT_NE(pick, previous) << i;
    previous = pick;
  }
}

TEST_F(AudioManagerTest, PlaylistIndexMovesSequentiallyAndStartClipStaysInRange) {
  Playlist playlist({Clip("A", 1.0f), Clip("B", 1.0f), Clip("C", 1.0f)});
  EXPECT_EQ(playlist.NextClip()->name, "B");
  playlist.SetStartClip(2);
  EXPECT_EQ(playlist.CurrentClip()->name, "C");
  // NextClip wraps from the last clip to the first and just looks ahead: had it moved the index
  // from 2 to 0, the MoveToNext below would end at 1 instead of 0.
  EXPECT_EQ(playlist.NextClip()->name, "A");
  playlist.MoveToNext();
  EXPECT_EQ(playlist.CurrentIndex(), 0);
  // With three clips the valid indices are 0 to 2, so -1 and 3 lie just outside on either side.
  for (int bad : {-1, 3, 100}) {
    playlist.SetStartClip(bad);
    EXPECT_EQ(playlist.CurrentIndex(), 0) << bad;
  }
  Playlist empty;
  EXPECT_EQ(empty.CurrentClip(), nullptr);
  empty.MoveToNext();  // nothing to move to
  EXPECT_EQ(empty.CurrentIndex(), 0);
}

TEST_F(AudioManagerTest, CompletionCallbacksFollowTheClipsLengthInRealTime) {
  auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  AudioSourceExtensionMethods::SetClip(source, Clip("C", 1.0f));
  runtime->TimeData().timeScale = 0.0;  // real time counts, not game time
  // Starting at -1 keeps a callback that was not called apart from one called at time 0.
  double completed = -1, before = -1;
  // The time is counted from this call at 0 s, so the 1 s clip completes at 1.0 and the callback
  // set 0.25 s ahead of the end comes at 0.75.
  AudioSourceExtensionMethods::SetOnComplete(source, [&] { completed = now; });
  AudioSourceExtensionMethods::SetBeforeComplete(source, 0.25f, [&] { before = now; });
  AudioSourceExtensionMethods::SetBeforeComplete(source, 0.5f, nullptr);  // a missing callback is skipped
  Run(1.5);
  EXPECT_DOUBLE_EQ(completed, 1.0);
  EXPECT_DOUBLE_EQ(before, 0.75);
  // A null source is accepted and handed back as null.
  EXPECT_EQ(AudioSourceExtensionMethods::SetVolume(nullptr, 1.0f), nullptr);
}

TEST_F(AudioManagerTest, ControlsTakeValuesWithOrWithoutTheirNotification) {
  for (bool notify : {false, true}) {
    auto* toggle = NewToggle("T");
    auto* slider = NewSlider("S");
    int toggled = 0, slid = 0;
    toggle->onValueChanged.AddListener([&](bool) { ++toggled; });
    slider->onValueChanged.AddListener([&](float) { ++slid; });
    AudioHelperExtensionMethods::Set(toggle, true, notify);
    AudioHelperExtensionMethods::Set(slider, 0.5f, notify);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    // The value changes in both passes; the flag decides just whether listeners hear of it, which
    // lets code bring a control in line without setting off its handlers.
    EXPECT_EQ(toggled, notify ? 1 : 0);
    EXPECT_EQ(slid, notify ? 1 : 0);
  }
  struct Case {
    bool in;
    int out;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) EXPECT_EQ(BoolExtensionMethods::ToInt(c.in), c.out);
  struct Back {
    int in;
    bool out;
  };
  // Only 1 converts to true, unlike the language's own conversion, where 2 and -1 would be true as
  // well.
  for (Back c : {Back{1, true}, Back{0, false}, Back{2, false}, Back{-1, false}})
    EXPECT_EQ(IntExtensionMethods::ToBool(c.in), c.out) << c.in;
}

TEST_F(AudioManagerTest, TheSampleControllerBindsItsControlsAndPlaysOnQAndW) {
  using Examples::SampleAudioController;
  using Examples::SamplePlaylistType;
  using Examples::SampleSoundEffectType;
  GameObject* host = GameObject::Create("SampleAudio");
  // The object stays inactive while the component is added and its controls and clips are filled
  // in, so that Start finds them in place when the object is switched on.
  host->SetActive(false);
  auto* sample = host->AddComponent<SampleAudioController>();
  auto* musicToggle = NewToggle("MusicToggle");
  auto* sfxSlider = NewSlider("SfxSlider");
  sample->BackgroundMusicToggles.emplace_back(musicToggle);
  sample->SoundEffectSliders.emplace_back(sfxSlider);
  sample->Playlists[SamplePlaylistType::Test01] = Playlist({Clip("Music/Menu", 5.0f)});
  sample->SoundEffects[SampleSoundEffectType::Test01] = SoundEffect({Clip("Sfx/Coin", 0.4f)});
  host->SetActive(true);
  Run(kDt);  // Start: the manager with the object as its container
  AudioManager* manager = sample->Manager();
  ASSERT_NE(manager, nullptr);
  // The controller's own object serves as the container, so the pool's sources appear as its
  // children.
  EXPECT_EQ(host->transform()->childCount(), AudioManager::AudioSourceInitialAmount);
  sfxSlider->SetValue(0.5f);
  EXPECT_FLOAT_EQ(manager->SoundEffectVolume(), 0.5f);
  musicToggle->SetIsOn(true);
  EXPECT_TRUE(manager->IsBackgroundMusicMuted());

  auto& input = runtime->Service<Engine::TouchInput>();
  struct Case {
    Engine::KeyCode key;
    const char* clip;
  };
  // Q plays the effect and W the playlist, while E and Y start nothing. A key is injected before
  // its frame so that the controller reads it in that frame.
  for (Case c : {Case{Engine::KeyCode::Q, "Sfx/Coin"}, Case{Engine::KeyCode::W, "Music/Menu"},
                 Case{Engine::KeyCode::E, nullptr}, Case{Engine::KeyCode::Y, nullptr}}) {
    played.clear();
    input.InjectKeyDown(c.key);
    Run(kDt);
    if (c.clip)
      EXPECT_EQ(PlayedClips(), std::vector<std::string>{c.clip});
    else
      EXPECT_TRUE(PlayedClips().empty());
  }
  EXPECT_TRUE(manager->IsActive(&sample->Playlists[SamplePlaylistType::Test01]));
  // The music was muted by the toggle before W was pressed. Mute silences the source but does not
  // stop it from playing, so the mixer still logged the clip's start.
  EXPECT_TRUE(sample->Playlists[SamplePlaylistType::Test01].AudioSource->mute());
  Run(0.5);  // the effect was recycled at its end
  // The one source still in use is the playlist's. The effect's 0.4 s clip and its 0.25 s fade
  // both fit in the time since Q was pressed.
  EXPECT_EQ(manager->BusySourceCount(), 1);
}

}  // namespace
}  // namespace Vennik::AudioSystem::Scripts

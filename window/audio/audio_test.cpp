/*
 * Checks sound from the synthesized samples and WAV files up to the mixer, the audio manager and
 * the app's audio startup. The mixer tests run on SDL's disk driver, so they need no sound card,
 * and judge what is heard from the peak of each mixed buffer. Tap records those peaks on the audio
 * thread, while the test thread changes a source and then waits for fresh buffers. The driver is
 * chosen through environment variables, which must be set before a mixer opens, and one mixer must
 * be released before the next is opened.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "framework/audio/audio_manager.h"
#include "framework/audio/playlist.h"
#include "platform/audio/audio_source.h"
#include "window/audio/clip_synth.h"
#include "window/audio/sdl_audio_mixer.h"
#include "window/audio/wav.h"

namespace {

namespace fs = std::filesystem;
using namespace Window::Audio;
using Platform::Audio::AudioClip;
using Platform::Audio::AudioSource;
using Platform::Audio::AudioSystem;

// length is in seconds; the tests compare it with WavData::Seconds().
struct AssetClip {
  std::string name;
  double length;
};

// Reads the list from the asset itself, so clips added there are covered without editing the
// tests. A missing or malformed file makes the parser throw, which fails the calling test.
std::vector<AssetClip> ShippedClips() {
  std::ifstream in(CLIP_ASSET);
  const nlohmann::json asset = nlohmann::json::parse(in);
  std::vector<AssetClip> clips;
  for (const auto& c : asset["Clips"]) clips.push_back({c["Name"].get<std::string>(), c["Length"].get<double>()});
  return clips;
}

class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    // The process id separates test programs running in parallel and the counter separates folders
    // within one: process 4711's second folder ends in _4711_2.
    _path = fs::temp_directory_path() /
            ("cupduel_window_audio_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::create_directories(_path);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload does not throw on a file system error, which matters in a
    // destructor.
    fs::remove_all(_path, ec);
  }
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

// Samples are widened to int before abs, so -32768 gives 32768, which int16_t cannot hold. An
// empty range gives 0, and the default end is clamped to the clip's size.
int Peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak;
}

double Rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  // Leaves early on an empty range, which would otherwise divide by zero.
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Rough pitch: sign changes per second over two.
double ZeroCrossingHz(const std::vector<int16_t>& s, size_t from, size_t to) {
  // A tone crosses zero twice per cycle. With 44100 samples a second, 88 crossings in 4410 samples
  // give 88 * 44100 / 2 / 4410 = 440 Hz. A zero sample counts as positive. The window must start
  // inside the clip, since its length is the divisor.
  to = std::min(to, s.size());
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  }
  return crossings * kClipSampleRate / 2.0 / static_cast<double>(to - from);
}

// Counts line ends; the tests use it as the number of warnings, so an unterminated last line would
// not count.
long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Turns milliseconds into a sample index, rounding down: 100 ms is 4410 at 44100 samples a second.
size_t Ms(double ms) { return static_cast<size_t>(ms * kClipSampleRate / 1000.0); }

// ---- the generated files ----

void ExpectSoundClip(const std::string& file, double length) {
  WavData wav;
  std::string error;
  // ASSERT leaves this helper and not the calling test, so a loop over clips goes on to the next
  // one.
  ASSERT_TRUE(ReadWav(file, &wav, &error)) << error;
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bitsPerSample, 16);
  // One millisecond of tolerance is about 44 samples, which leaves room for rounding to whole
  // samples.
  EXPECT_NEAR(wav.Seconds(), length, 0.001);
  // A clip of zero length has no samples, so the loudness checks below would fail for it.
  if (length <= 0.0) return;
  EXPECT_GT(Peak(wav.samples), 8000) << "the clip is (nearly) silent";
  EXPECT_LT(Peak(wav.samples), 32767) << "the clip reaches full scale";
  EXPECT_GT(Rms(wav.samples), 150.0);
}

TEST(ClipFilesTest, TheBuildWritesEveryClipOfTheAssetAtItsLength) {
  const std::vector<AssetClip> clips = ShippedClips();
  // With an empty list the loop would check nothing and the test would still pass.
  ASSERT_FALSE(clips.empty());
  for (const AssetClip& clip : clips) {
    SCOPED_TRACE(clip.name);
    ExpectSoundClip(ClipFile(GENERATED_CLIP_DIR, clip.name), clip.length);
  }
}

TEST(ClipFilesTest, TheGeneratorWritesAnyNamedClipAndRefusesUnsafeNames) {
  TempFolder dir;
  const fs::path asset = dir.path() / "clips.json";
  const fs::path out = dir.path() / "out";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // generator starts.
  std::ofstream(asset) << R"({"Clips": [{"Name": "Sfx/Throw", "Length": 0.35}, {"Name": "Sfx/Win", "Length": 1.2},
    {"Name": "Sfx/Lose", "Length": 1.0}, {"Name": "Music/Loop", "Length": 3.3}, {"Name": "Odd/Thing", "Length": 0.0004},
    {"Name": "Sfx/None", "Length": 0}]})";
  const std::string command = std::string(CLIP_GEN_PROGRAM) + " '" + asset.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const AssetClip expected[] = {{"Sfx/Throw", 0.35}, {"Sfx/Win", 1.2},      {"Sfx/Lose", 1.0},
                                {"Music/Loop", 3.3}, {"Odd/Thing", 0.0004}, {"Sfx/None", 0.0}};
  for (const AssetClip& clip : expected) {
    SCOPED_TRACE(clip.name);
    // Too short for the loudness checks: 0.0004 s is under 18 samples. The exact sample count is
    // compared instead.
    if (clip.length < 0.001) {
      WavData wav;
      std::string error;
      ASSERT_TRUE(ReadWav(ClipFile(out.string(), clip.name), &wav, &error)) << error;
      EXPECT_EQ(wav.samples.size(), SampleCount(clip.length));
      continue;
    }
    ExpectSoundClip(ClipFile(out.string(), clip.name), clip.length);
  }

  const char* bad[] = {R"({"Clips": [{"Name": "../escaped", "Length": 0.1}]})",
                       R"({"Clips": [{"Name": "/tmp/absolute", "Length": 0.1}]})",
                       R"({"Clips": [{"Name": "Sfx/Coin", "Length": -1}]})",
                       R"({"Clips": [{"Name": "Sfx/Coin"}]})",
                       R"({"Other": []})",
                       "not json"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // The output folder sits one level below the temporary folder, so "../escaped" would land at
    // escaped.wav beside it, which is where the check below looks.
    const fs::path inner = dir.path() / "inner";
    fs::create_directories(inner);
    std::ofstream(asset) << text;
    // The generator is expected to refuse these, so its complaints are kept out of the test log.
    const std::string quiet =
        std::string(CLIP_GEN_PROGRAM) + " '" + asset.string() + "' '" + inner.string() + "' 2>/dev/null";
    EXPECT_NE(std::system(quiet.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.wav"));
  }
}

TEST(ClipFilesTest, WavReaderRejectsBrokenFiles) {
  TempFolder dir;
  const fs::path good = dir.path() / "good.wav";
  std::string error;
  ASSERT_TRUE(WriteWav(good.string(), 22050, {1, -2, 3}, &error)) << error;
  WavData wav;
  ASSERT_TRUE(ReadWav(good.string(), &wav, &error)) << error;
  EXPECT_EQ(wav.sampleRate, 22050);
  EXPECT_EQ(wav.samples, (std::vector<int16_t>{1, -2, 3}));

  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Four ways to be broken: cut off after 30 bytes, a wrong container tag, a changed format code
  // and no WAV data at all. Byte 20 is the low byte of the format code, where 1 means PCM and 3
  // means floating point.
  const std::string broken[] = {bytes.substr(0, 30), "RIFX" + bytes.substr(4),
                                bytes.substr(0, 20) + "\x03" + bytes.substr(21), "garbage"};
  for (const std::string& b : broken) {
    const fs::path file = dir.path() / "broken.wav";
    std::ofstream(file, std::ios::binary) << b;
    EXPECT_FALSE(ReadWav(file.string(), &wav, &error));
    // The message has to name the file, so that a bad clip can be found from the error alone.
    EXPECT_NE(error.find("broken.wav"), std::string::npos) << error;
  }
  // The parent folder does not exist, and the writer has to report that instead of succeeding.
  EXPECT_FALSE(WriteWav((dir.path() / "no" / "such" / "folder.wav").string(), 44100, {}, &error));
}

// ---- what the clips sound like ----

TEST(ClipSynthTest, NamesPickTheirVoices) {
  // Besides the plain names, the table covers a word after an underscore, a name in capitals, and
  // a name with no known word, which falls back to Tone.
  const std::pair<const char*, ClipVoice> cases[] = {
      {"Music/Menu", ClipVoice::Music},       {"Music/Match", ClipVoice::Music},
      {"Sfx/ButtonClick", ClipVoice::Click},  {"Sfx/CupHit", ClipVoice::CupHit},
      {"Sfx/TableBounce", ClipVoice::Bounce}, {"Sfx/Coin", ClipVoice::Coin},
      {"Sfx/Ball_Throw", ClipVoice::Throw},   {"Sfx/Win", ClipVoice::Win},
      {"Sfx/LOSE", ClipVoice::Lose},          {"Sfx/Other", ClipVoice::Tone}};
  for (const auto& [name, voice] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VoiceFor(name), voice);
  }
}

TEST(ClipSynthTest, EachVoiceHasTheShapeOfWhatItIsNamed) {
  // Low bounce, high coin.
  const auto bounce = SynthesizeClip("Sfx/TableBounce", 0.25);
  EXPECT_LT(ZeroCrossingHz(bounce, 0, Ms(100)), 300.0);
  const auto coin = SynthesizeClip("Sfx/Coin", 0.4);
  EXPECT_GT(ZeroCrossingHz(coin, 0, Ms(60)), 800.0);
  // The coin's two blips: loud, a gap, loud again, the second higher.
  EXPECT_GT(Peak(coin, 0, Ms(30)), 8000);
  // The window lies inside the pause, clear of the first blip's tail and the second one's start,
  // so a small limit can be used.
  EXPECT_LT(Peak(coin, Ms(75), Ms(88)), 200);
  EXPECT_GT(Peak(coin, Ms(90), Ms(130)), 8000);
  // The factor asks for a clear step up: if the first blip measures 1000 Hz, the second must
  // exceed 1200 Hz.
  EXPECT_GT(ZeroCrossingHz(coin, Ms(90), Ms(150)), ZeroCrossingHz(coin, 0, Ms(60)) * 1.2);
  // A click is over almost at once.
  const auto click = SynthesizeClip("Sfx/ButtonClick", 0.18);
  EXPECT_GT(Peak(click, 0, Ms(10)), 8000);
  EXPECT_LT(Peak(click, Ms(40)), 100);
  // The plop rises in pitch.
  const auto plop = SynthesizeClip("Sfx/CupHit", 0.6);
  EXPECT_GT(Peak(plop, 0, Ms(50)), 8000);
  // Arpeggios: win goes up, lose goes down.
  const auto win = SynthesizeClip("Sfx/Win", 1.2);
  // Compares an early note with a late one. With 500 Hz early on, the late window must be above
  // 750 Hz.
  EXPECT_GT(ZeroCrossingHz(win, Ms(900), Ms(1100)), ZeroCrossingHz(win, Ms(50), Ms(250)) * 1.5);
  const auto lose = SynthesizeClip("Sfx/Lose", 1.2);
  // The same comparison downwards: 650 Hz early on requires less than 500 Hz late in the clip.
  EXPECT_LT(ZeroCrossingHz(lose, Ms(850), Ms(1050)), ZeroCrossingHz(lose, Ms(50), Ms(250)) / 1.3);
  // The whoosh is noise that swells and fades.
  const auto whoosh = SynthesizeClip("Sfx/Throw", 0.4);
  // Noise has no steady pitch to measure, so its shape is checked by energy: the middle must have
  // over four times the RMS of the first 20 ms, and of the end from 380 ms on.
  EXPECT_GT(Rms(whoosh, Ms(150), Ms(250)), 4.0 * Rms(whoosh, 0, Ms(20)));
  EXPECT_GT(Rms(whoosh, Ms(150), Ms(250)), 4.0 * Rms(whoosh, Ms(380)));
  // The same name and length always give the same clip.
  EXPECT_EQ(SynthesizeClip("Sfx/Coin", 0.4), coin);
}

TEST(ClipSynthTest, MusicLoopsWithoutASeam) {
  for (const char* name : {"Music/Menu", "Music/Match"}) {
    SCOPED_TRACE(name);
    const auto music = SynthesizeClip(name, 7.3);
    ASSERT_EQ(music.size(), SampleCount(7.3));
    // A loop jumps from the last sample to the first. With both below 300 in size, that step stays
    // under 600, small beside the 16-bit range.
    EXPECT_LT(std::abs(music.front()), 300);
    EXPECT_LT(std::abs(music.back()), 300);
    // It keeps playing all the way: no second of it is quiet.
    for (size_t s = 0; s + kClipSampleRate <= music.size(); s += kClipSampleRate)
      EXPECT_GT(Rms(music, s, s + kClipSampleRate), 800.0);
  }
  // Guards against both music names falling through to one shared tune.
  EXPECT_NE(SynthesizeClip("Music/Menu", 2.0), SynthesizeClip("Music/Match", 2.0));
}

TEST(ClipSynthTest, OnlyPlainRelativeNamesAreSafe) {
  for (const char* name : {"Sfx/Coin", "Music/Menu", "a", "a/b/c"}) EXPECT_TRUE(IsSafeClipName(name)) << name;
  // Names become paths under the clip folder, so absolute paths, dot segments and empty segments
  // are refused. So are backslashes and colons, which separate folders and mark drives on Windows.
  for (const char* name : {"", "/abs", "../up", "a/../b", "a//b", "a/", "./a", "a\\b", "c:x"}) {
    EXPECT_FALSE(IsSafeClipName(name)) << name;
  }
}

// ---- the mixer, heard through SDL's disk driver ----

class Env {
 public:
  // Keeps the name pointer without copying it, so the name must outlive the object, as the string
  // literals used here do. The old value is copied, because setenv may invalidate what getenv
  // returned.
  Env(const char* name, const std::string& value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() {
    // An unset variable and an empty one are different states; the optional lets each be put back
    // as it was.
    if (_old)
      ::setenv(_name, _old->c_str(), 1);
    else
      ::unsetenv(_name);
  }

 private:
  const char* _name;
  std::optional<std::string> _old;
};

// Peaks of the mixed buffers, as the device gets them.
class Tap {
 public:
  // SDL calls this on its audio thread with len in bytes, two per sample, with the channels
  // interleaved. The peak is worked out before locking, so a waiting test holds up the audio
  // thread as little as possible. The cast is valid for signed 16-bit output, which the fixture's
  // Open asserts.
  static void Callback(void* self, Uint8* stream, int len) {
    auto* tap = static_cast<Tap*>(self);
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    int peak = 0;
    for (int i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    std::lock_guard<std::mutex> lock(tap->_mutex);
    tap->_peaks.push_back(peak);
    tap->_bytes = len;
    tap->_changed.notify_all();
  }
  // Bytes of one mixed buffer (the device's choice, whatever was asked for).
  int BufferBytes() {
    // Waits for one buffer so that _bytes has been set. Next has released the mutex by the time it
    // returns, and locking it twice in one thread would not work.
    Next(1);
    std::lock_guard<std::mutex> lock(_mutex);
    return _bytes;
  }
  // The peaks of the `n` buffers mixed from now on (every one of them mixed after the calls made
  // before this one returned).
  std::vector<int> Next(size_t n) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Peaks are appended and not removed, so this index stays valid while waiting. With 40
    // recorded, Next(3) waits for 43 and returns entries 40 to 42.
    const size_t from = _peaks.size();
    // The time limit turns a stalled device into a test failure instead of a hang.
    const bool got = _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _peaks.size() >= from + n; });
    if (!got) ADD_FAILURE() << "the audio device stopped asking for sound";
    // After a timeout fewer than n may have arrived; clamping returns a shorter list instead of
    // reading past the end.
    return std::vector<int>(_peaks.begin() + static_cast<long>(std::min(from, _peaks.size())),
                            _peaks.begin() + static_cast<long>(std::min(from + n, _peaks.size())));
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<int> _peaks;
  int _bytes = 0;
};

// This is the size asked for. Timing in the tests uses framesPerBuffer, measured from what the
// device delivers.
constexpr int kBufferFrames = 512;

int Max(const std::vector<int>& peaks) { return peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end()); }
// An empty list counts as silent, whereas AllSounding rejects one.
bool AllSilent(const std::vector<int>& peaks) { return Max(peaks) == 0; }
bool AllSounding(const std::vector<int>& peaks) {
  return !peaks.empty() && std::all_of(peaks.begin(), peaks.end(), [](int p) { return p > 0; });
}

// Member order matters: the folder exists before the variable that names a file in it, and both
// variables are set before a test calls Open. Destruction runs in reverse, so the folder is
// removed after TearDown has let go of the mixer.
class SdlMixerTest : public ::testing::Test {
 protected:
  TempFolder folder;
  Env driver{"SDL_AUDIODRIVER", "disk"};
  Env file{"SDL_DISKAUDIOFILE", (folder.path() / "out.raw").string()};
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  std::shared_ptr<SdlAudioMixer> mixer;
  Tap tap;
  std::ostringstream warnings;
  int framesPerBuffer = 0;

  // The ASSERTs here leave only this function, which is why the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void Open(int channels = 16, std::string clipFolder = GENERATED_CLIP_DIR) {
    std::string error;
    AudioOptions options;
    options.clipFolder = std::move(clipFolder);
    options.chunkSize = kBufferFrames;
    options.channels = channels;
    mixer = SdlAudioMixer::Open(options, &error);
    ASSERT_TRUE(mixer) << error;
    int frequency = 0, outChannels = 0;
    Uint16 format = 0;
    // Asks what the device was really opened with, because Tap reads its buffers as native signed
    // 16-bit samples.
    Mix_QuerySpec(&frequency, &format, &outChannels);
    ASSERT_EQ(format, AUDIO_S16SYS);
    mixer->SetWarnings(&warnings);
    Mix_SetPostMix(&Tap::Callback, &tap);
    // Needs the callback installed on the line above, since it waits for a buffer. A stereo buffer
    // of 2048 bytes is 2048 / 2 / 2 = 512 frames. The minimum of 1 keeps Buffers from dividing by
    // zero.
    framesPerBuffer = std::max(1, tap.BufferBytes() / 2 / mixer->DeviceChannels());
    AudioSystem::SetMixer(mixer);
  }
  void TearDown() override {
    // The tap is detached first, while the device is still open, because the audio thread holds a
    // pointer to it. AudioSystem then gives up its share of the mixer before the fixture drops its
    // own. The check covers a test whose Open failed.
    if (mixer) Mix_SetPostMix(nullptr, nullptr);
    AudioSystem::SetMixer(nullptr);
    mixer.reset();
    runtime.reset();
  }
  // Each call makes a new object with its own source, so settings from one do not carry over to
  // another.
  AudioSource* Source(const std::string& clip, float length) {
    AudioSource* s = Engine::GameObject::Create("Speaker")->AddComponent<AudioSource>();
    s->SetClip(std::make_shared<AudioClip>(AudioClip{clip, length}));
    return s;
  }
  // Buffers covering about `seconds` of sound.
  size_t Buffers(double seconds) const {
    // Before Open has measured a buffer this cannot be asked.
    EXPECT_GT(framesPerBuffer, 0);
    // Rounds up so that the whole time is covered: 0.3 s at 44100 Hz with 512 frames is 25.8
    // buffers, so 26.
    return static_cast<size_t>(std::ceil(seconds * mixer->DeviceFrequency() / framesPerBuffer));
  }
};

TEST_F(SdlMixerTest, APlayingSourceIsHeardUntilItStops) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AudioSource* music = Source("Music/Menu", 92.0f);
  // Silence before Play shows that what is heard afterwards comes from this source.
  EXPECT_TRUE(AllSilent(tap.Next(3)));
  music->Play();
  EXPECT_TRUE(AllSounding(tap.Next(8)));
  EXPECT_GE(mixer->ChannelOf(*music), 0);
  music->Stop();
  // -1 means the source holds no channel.
  EXPECT_EQ(mixer->ChannelOf(*music), -1);
  EXPECT_TRUE(AllSilent(tap.Next(4)));
  // Disabling the object stops it too.
  music->Play();
  EXPECT_TRUE(AllSounding(tap.Next(3)));
  music->gameObject()->SetActive(false);
  EXPECT_TRUE(AllSilent(tap.Next(3)));
}

TEST_F(SdlMixerTest, VolumeAndMuteFollowTheSource) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AudioSource* music = Source("Music/Menu", 92.0f);
  struct Case {
    float volume;
    bool mute;
    double low, high;  // loudness against full volume
  };
  // low and high are fractions of the first case's loudness, so that case has to be the one at
  // full volume. If it peaks at 10000, volume 0.5 must land between 3999 and 6001, counting the
  // margin of one.
  const Case cases[] = {{1.0f, false, 1.0, 1.0},
                        {0.5f, false, 0.4, 0.6},
                        {0.25f, false, 0.15, 0.35},
                        {1.0f, true, 0.0, 0.0},
                        {0.0f, false, 0.0, 0.0}};
  int full = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << (c.mute ? " muted" : ""));
    music->SetVolume(c.volume);
    music->SetMute(c.mute);
    music->SetTime(0.0f);
    music->Play();  // from the start, so each case hears the same notes
    const int loudest = Max(tap.Next(Buffers(0.3)));
    if (full == 0) full = loudest;
    // Without a clearly audible reference the comparisons below would prove nothing.
    ASSERT_GT(full, 1000);
    EXPECT_GE(loudest, c.low * full - 1);
    EXPECT_LE(loudest, c.high * full + 1);
    music->Stop();
  }
  // Changes while playing are heard at once.
  music->SetVolume(1.0f);
  music->SetMute(false);
  music->Play();
  EXPECT_TRUE(AllSounding(tap.Next(3)));
  music->SetMute(true);
  EXPECT_TRUE(AllSilent(tap.Next(3)));
  music->SetMute(false);
  EXPECT_TRUE(AllSounding(tap.Next(3)));
  music->SetVolume(0.0f);
  EXPECT_TRUE(AllSilent(tap.Next(3)));
}

TEST_F(SdlMixerTest, AClipEndsAtItsLengthUnlessItLoops) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    AudioSource* coin = Source("Sfx/Coin", 0.4f);
    coin->SetLoop(loop);
    coin->Play();
    // Long enough to take in the 0.4 s clip and the start of a second round.
    std::vector<int> heard = tap.Next(Buffers(0.65));
    // Buffers wholly between 0.41 s and 0.46 s: the second round's first blip, or nothing.
    const size_t from = Buffers(0.41), to = Buffers(0.46) - 1;
    ASSERT_LT(to, heard.size());
    std::vector<int> after(heard.begin() + static_cast<long>(from), heard.begin() + static_cast<long>(to));
    // Shows that the clip was heard at first; otherwise the silence expected of the single round
    // could mean that it had not played at all.
    EXPECT_GT(Max(std::vector<int>(heard.begin(), heard.begin() + static_cast<long>(Buffers(0.05)))), 1000);
    if (loop) {
      EXPECT_GT(Max(after), 1000);
    } else {
      EXPECT_TRUE(AllSilent(after));
    }
    coin->Stop();
    EXPECT_TRUE(AllSilent(tap.Next(2)));
  }
}

TEST_F(SdlMixerTest, PlaybackStartsAtTheSourcesTime) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The click is over after a few milliseconds, so from 0.1 s on there is nothing to hear.
  AudioSource* click = Source("Sfx/ButtonClick", 0.18f);
  click->Play();
  EXPECT_GT(Max(tap.Next(Buffers(0.2))), 1000);
  click->Stop();
  click->SetTime(0.1f);
  click->Play();
  // A start from zero would let the click be heard, so silence shows that the source's time was
  // used.
  EXPECT_TRUE(AllSilent(tap.Next(Buffers(0.2))));
  click->Stop();
  // Looping from there wraps round to the click.
  click->SetLoop(true);
  click->SetTime(0.1f);
  click->Play();
  // From 0.1 s the 0.18 s clip wraps after 0.08 s, well inside the 0.2 s listened to.
  EXPECT_GT(Max(tap.Next(Buffers(0.2))), 1000);
  // Turning the loop off restarts the channel where the source is and lets the clip end.
  click->SetTime(0.1f);
  click->SetLoop(false);
  // A restart from the beginning would sound the click again, so this also checks the position
  // used.
  EXPECT_TRUE(AllSilent(tap.Next(Buffers(0.3))));
}

TEST_F(SdlMixerTest, ChannelsAreSharedOnlyWhenTheirClipHasEnded) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  AudioSource* click = Source("Sfx/ButtonClick", 0.18f);
  AudioSource* menu = Source("Music/Menu", 92.0f);
  AudioSource* match = Source("Music/Match", 118.5f);
  click->Play();
  // Remembered now, because ChannelOf(click) becomes -1 once the channel is taken over.
  const int clickChannel = mixer->ChannelOf(*click);
  tap.Next(Buffers(0.25));  // the click has ended on its own; its source has not been told
  menu->Play();
  match->Play();  // both channels taken: the ended click's channel is reused
  EXPECT_EQ(mixer->ChannelCount(), 2);
  EXPECT_EQ(mixer->ChannelOf(*match), clickChannel);
  EXPECT_EQ(mixer->ChannelOf(*click), -1);
  click->Stop();  // late: must not silence the music now on that channel
  EXPECT_EQ(Mix_Playing(mixer->ChannelOf(*match)), 1);
  EXPECT_EQ(Mix_Playing(mixer->ChannelOf(*menu)), 1);
  // With every channel busy, more are made.
  AudioSource* coin = Source("Sfx/Coin", 0.4f);
  coin->Play();
  // Three clips are now playing on a mixer opened with two channels, so it had to grow instead of
  // cutting one off.
  EXPECT_GT(mixer->ChannelCount(), 2);
  EXPECT_EQ(Mix_Playing(mixer->ChannelOf(*coin)), 1);
  // Stopping one source leaves the others playing.
  menu->Stop();
  EXPECT_EQ(Mix_Playing(mixer->ChannelOf(*match)), 1);
  match->Stop();
  coin->Stop();
  // With -1 SDL_mixer returns the number of channels playing, so 0 means that none is left over.
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SdlMixerTest, AClipThatDoesNotLoadIsNamed) {
  // The fixture's own folder serves as the clip folder, so it holds no clips except what this test
  // puts there.
  ASSERT_NO_FATAL_FAILURE(Open(16, folder.path().string()));
  fs::create_directories(folder.path() / "Sfx");
  // The file exists but is not audio, which separates a failed decode from the missing file in the
  // next case.
  std::ofstream(folder.path() / "Sfx" / "Coin.wav") << "not a sound";
  struct Case {
    const char* name;
    const char* mentions;
  };
  for (Case c :
       {Case{"Sfx/Coin", "Sfx/Coin.wav"}, Case{"Sfx/Missing", "Sfx/Missing.wav"}, Case{"../Up", "relative path"}}) {
    SCOPED_TRACE(c.name);
    std::string problem;
    {
      // A fresh problem per case: reopen against the same folder.
      Mix_SetPostMix(nullptr, nullptr);
      // Both shares of the old mixer must go before Open, since a second mixer cannot be opened
      // while one exists.
      AudioSystem::SetMixer(nullptr);
      mixer.reset();
      ASSERT_NO_FATAL_FAILURE(Open(16, folder.path().string()));
    }
    EXPECT_FALSE(mixer->LoadClip(c.name));
    // The problem has to quote the clip's name as given and also say what was wrong: the file
    // tried, or the rule that the name broke.
    EXPECT_NE(mixer->Problem().find(std::string("\"") + c.name + "\""), std::string::npos) << mixer->Problem();
    EXPECT_NE(mixer->Problem().find(c.mentions), std::string::npos) << mixer->Problem();
  }
  // A clip first played without loading: silent, one warning however often it is played.
  AudioSource* missing = Source("Sfx/Gone", 1.0f);
  missing->Play();
  missing->Stop();
  missing->Play();
  EXPECT_EQ(mixer->ChannelOf(*missing), -1);
  // The stream is shared by each reopened mixer, so a count of one also shows that the failed
  // LoadClip calls above wrote no warning.
  EXPECT_EQ(Lines(warnings.str()), 1) << warnings.str();
  EXPECT_NE(warnings.str().find("\"Sfx/Gone\""), std::string::npos);
  EXPECT_TRUE(AllSilent(tap.Next(2)));
  // The first problem stays the one reported.
  EXPECT_NE(mixer->Problem().find("\"../Up\""), std::string::npos) << mixer->Problem();
}

TEST_F(SdlMixerTest, OneMixerAtATime) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string error;
  // The fixture's mixer is still held, so a second Open has to return null with a reason.
  EXPECT_EQ(SdlAudioMixer::Open({}, &error), nullptr);
  EXPECT_NE(error.find("already open"), std::string::npos) << error;
}

// The audio manager's channels, mutes, pause and playlists, heard.
TEST_F(SdlMixerTest, TheAudioManagerIsHeard) {
  using Vennik::AudioSystem::Scripts::AudioManager;
  using Vennik::AudioSystem::Scripts::Playlist;
  ASSERT_NO_FATAL_FAILURE(Open());
  // The store is in place before the manager is built and is taken away after it is gone, so later
  // tests do not inherit it.
  Engine::PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
  runtime->Scenes().CreateScene("Test");
  // Game time moves here, in steps of 0.05 s with one frame each, so 0.5 s is about ten frames.
  // The audio device keeps its own pace, which is why the tap is still waited on separately.
  auto frames = [&](double seconds) {
    for (double t = 0.0; t < seconds; t += 0.05) {
      clock->Advance(0.05);
      runtime->Frame();
    }
  };
  {
    // The inner scope destroys the manager and the playlist while the preferences store is still
    // set.
    AudioManager manager(Engine::GameObject::Create("Audio")->transform());
    Playlist playlist({std::make_shared<AudioClip>(AudioClip{"Music/Match", 118.5f})});
    ASSERT_NE(manager.PlayPlaylist(&playlist), nullptr);
    frames(0.5);  // past the fade-in
    EXPECT_TRUE(AllSounding(tap.Next(3)));
    manager.ToggleBackgroundMusicVolume();
    EXPECT_TRUE(AllSilent(tap.Next(3)));
    manager.ToggleBackgroundMusicVolume();
    EXPECT_TRUE(AllSounding(tap.Next(3)));
    manager.Pause();
    EXPECT_TRUE(AllSilent(tap.Next(3)));
    manager.Resume();
    EXPECT_TRUE(AllSounding(tap.Next(3)));
    manager.SetMasterVolume(0.0f);
    EXPECT_TRUE(AllSilent(tap.Next(3)));
    manager.SetMasterVolume(1.0f);

    AudioSource* coin = manager.PlaySoundEffect(std::make_shared<AudioClip>(AudioClip{"Sfx/Coin", 0.4f}), false);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(Mix_Playing(mixer->ChannelOf(*coin)), 1);
    manager.ToggleSoundEffectVolume();  // the effect is muted, the music plays on
    // A volume of -1 asks for the current value without changing it. Reading the channels one by
    // one is needed here, because the music would hide the muted effect in the mixed peaks.
    EXPECT_EQ(Mix_Volume(mixer->ChannelOf(*coin), -1), 0);
    EXPECT_GT(Mix_Volume(mixer->ChannelOf(*playlist.AudioSource.Get()), -1), 0);
    manager.StopSoundEffect(coin, false);
    manager.StopPlaylist(&playlist, false);
    EXPECT_TRUE(AllSilent(tap.Next(3)));
  }
  Engine::PlayerPrefs::SetStore(nullptr);
}

// ---- starting audio for the app ----

struct StartCase {
  // The first two fields set up a case, and the last two are what StartAudio must report for it.
  const char* driver;
  bool clipsThere;
  bool silent;
  bool ok;
};

TEST(StartAudioTest, SilentWithOneWarningWithoutADeviceAndAnyBadClipIsAProblem) {
  TempFolder empty;
  // The two conditions are independent: lacking a device makes startup silent but still ok, while
  // lacking clips makes it not ok with or without a device.
  const StartCase cases[] = {{"disk", true, false, true},
                             {"disk", false, false, false},
                             {"no_such_audio_driver", true, true, true},
                             {"no_such_audio_driver", false, true, false}};
  for (const StartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << (c.clipsThere ? " with clips" : " without clips"));
    Env driver("SDL_AUDIODRIVER", c.driver);
    Env file("SDL_DISKAUDIOFILE", (empty.path() / "out.raw").string());
    AudioOptions options;
    options.clipFolder = c.clipsThere ? std::string(GENERATED_CLIP_DIR) : empty.path().string();
    std::ostringstream warnings;
    AudioStartup audio = StartAudio(options, warnings);
    ASSERT_NE(audio.mixer, nullptr);
    EXPECT_EQ(audio.silent, c.silent);
    EXPECT_EQ(audio.ok(), c.ok) << audio.problem;
    // The single warning belongs to the missing device; clip trouble is reported through problem
    // instead.
    EXPECT_EQ(Lines(warnings.str()), c.silent ? 1 : 0) << warnings.str();
    if (c.silent) {
      EXPECT_NE(warnings.str().find("without sound"), std::string::npos) << warnings.str();
    }
    if (!c.ok) {
      // Named: the first clip of the asset, and where it was looked for.
      const std::string first = ShippedClips().front().name;
      EXPECT_NE(audio.problem.find("\"" + first + "\""), std::string::npos) << audio.problem;
      EXPECT_NE(audio.problem.find(empty.path().string()), std::string::npos) << audio.problem;
    }
    auto* sdl = dynamic_cast<SdlAudioMixer*>(audio.mixer.get());
    // A silent start still supplies a mixer, but of another type, so the cast tells the two apart.
    EXPECT_EQ(sdl == nullptr, c.silent);
    if (sdl && c.ok) {
      for (const AssetClip& clip : ShippedClips()) EXPECT_TRUE(sdl->HasClip(clip.name)) << clip.name;
    }
    // Sources play through either kind of mixer.
    Engine::Runtime runtime(Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()});
    // Nothing is measured here: the calls just have to work with the silent mixer as they do with
    // the SDL one.
    AudioSystem::SetMixer(audio.mixer);
    AudioSource* s = Engine::GameObject::Create("Speaker")->AddComponent<AudioSource>();
    s->SetClip(std::make_shared<AudioClip>(AudioClip{"Sfx/Coin", 0.4f}));
    s->Play();
    s->SetVolume(0.5f);
    s->Stop();
    // Drops the global share, so the mixer can go with audio at the end of this round, before the
    // next case opens its own.
    AudioSystem::SetMixer(nullptr);
  }
}

// Everything written to stderr while `run` runs.
template <typename Run>
std::string Stderr(Run run) {
  // Redirects file descriptor 2 itself, so output written by C libraries is caught as well as the
  // program's own. run has to return normally, because the code after it is what puts stderr back.
  TempFolder dir;
  const std::string path = (dir.path() / "stderr.txt").string();
  // Text still buffered from before must reach the real stderr and not the captured file.
  std::fflush(stderr);
  const int saved = ::dup(2);
  FILE* file = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(file), 2);
  run();
  // Flushed before switching back, so that the last output of run ends up in the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(file);
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StartAudioTest, ProbingTheSystemsSoundWithoutACardSaysNothingButTheWarning) {
  Env driver("SDL_AUDIODRIVER", "alsa");
  // Declared outside the lambda so that the result outlives the capture and can be examined
  // afterwards.
  AudioStartup audio;
  std::ostringstream warnings;
  AudioOptions options;
  options.clipFolder = GENERATED_CLIP_DIR;
  const std::string said = Stderr([&] { audio = StartAudio(options, warnings); });
  // Whether a card exists depends on the machine, and with one there is no silent start to check.
  if (!audio.silent) GTEST_SKIP() << "this machine has a sound card";
  // The warning goes to its own stream, so what is captured here would be extra chatter from the
  // sound libraries.
  EXPECT_EQ(said, "");
  EXPECT_EQ(Lines(warnings.str()), 1) << warnings.str();
  EXPECT_TRUE(audio.ok()) << audio.problem;
}

TEST(StartAudioTest, AnUnreadableClipListIsAProblem) {
  TempFolder dir;
  Env driver("SDL_AUDIODRIVER", "disk");
  Env file("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").string());
  Env assets("CUPDUEL_AUDIO_CLIP_DIR", GENERATED_CLIP_DIR);
  // The variable set above decides the default folder, which the StartAudio calls below use
  // because their options name none.
  EXPECT_EQ(DefaultClipFolder(), GENERATED_CLIP_DIR);
  const std::string saved = Engine::Resources::AssetDirectory();
  // The temporary folder contains no clip list, which makes the list unreadable. The asset
  // directory is global, so it is put back straight after the call, ahead of the checks.
  Engine::Resources::SetAssetDirectory(dir.path().string());
  std::ostringstream warnings;
  AudioStartup audio = StartAudio({}, warnings);
  Engine::Resources::SetAssetDirectory(saved);
  EXPECT_FALSE(audio.ok());
  EXPECT_NE(audio.problem.find("audio clip list"), std::string::npos) << audio.problem;
  // And with the shipped list, every clip loads from the default folder.
  audio = {};
  // The assignment above releases the first startup's mixer. Without it, StartAudio would run
  // while the old mixer was still open, because the right side is evaluated before audio is
  // overwritten.
  audio = StartAudio({}, warnings);
  EXPECT_TRUE(audio.ok()) << audio.problem;
  // Both startups wrote to this stream, so the unreadable list must have been reported as a
  // problem without a warning.
  EXPECT_EQ(warnings.str(), "");
}

}  // namespace

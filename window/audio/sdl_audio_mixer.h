#pragma once
// The speakers behind the audio sources: an IAudioMixer over SDL2_mixer.
//
// Entry point for the app, once after the asset folder is set and before the first scene:
//
//   Window::Audio::AudioStartup audio = Window::Audio::StartAudio({}, std::cerr);
//   if (!audio.ok()) { std::cerr << audio.problem << "\n"; return 2; }  // a clip failed to load
//   Platform::Audio::AudioSystem::SetMixer(audio.mixer);
//   ...
//   Platform::Audio::AudioSystem::SetMixer(nullptr);  // before SDL_Quit
//
// StartAudio loads every clip of the asset "Audio/AudioClips" from the generated clip folder.
// When no audio device opens the game plays silently: StartAudio writes one warning line and
// returns a mixer that drops everything (SDL_AUDIODRIVER=dummy or disk are devices, not a missing
// one). A clip file that is missing or unreadable is a problem in either case.
//
// Each playing source has a mixer channel of its own; volume and mute map to the channel volume.
// Playback starts at the source's time; a looping source started mid-clip loops the whole clip.
// Pitch, spatial blend and the output group are not heard.

#include <SDL_mixer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"

namespace Window::Audio {

// Where the built clips are: the environment's CUPDUEL_AUDIO_CLIP_DIR, else the build's folder.
std::string DefaultClipFolder();

// Names of every clip of an audio asset (throws Engine::DataError for a bad asset).
std::vector<std::string> ClipNamesOf(const std::string& assetPath = "Audio/AudioClips");

struct AudioOptions {
  std::string clipFolder;          // empty: DefaultClipFolder()
  std::vector<std::string> clips;  // empty: every clip of "Audio/AudioClips"
  int frequency = 44100;
  int chunkSize = 1024;  // sample frames per device buffer
  int channels = 16;     // mixer channels to start with; more are added when all are taken
};

class SdlAudioMixer final : public Platform::Audio::IAudioMixer {
 public:
  // Opens the audio device. Null with *error when it does not open (or another one is open: the
  // SDL mixer is one per process).
  static std::unique_ptr<SdlAudioMixer> Open(const AudioOptions& options, std::string* error);
  ~SdlAudioMixer() override;
  SdlAudioMixer(const SdlAudioMixer&) = delete;
  SdlAudioMixer& operator=(const SdlAudioMixer&) = delete;

  // Loads a clip from the clip folder. False, with Problem() naming the clip and the file, when
  // it does not load. A clip first played without being loaded is loaded then; if that fails
  // the source stays silent, one warning line is written and Problem() tells it.
  bool LoadClip(const std::string& name);
  bool HasClip(const std::string& name) const { return _clips.count(name) != 0; }
  // The first clip that failed to load, or empty.
  const std::string& Problem() const { return _problem; }
  void SetWarnings(std::ostream* warnings) { _warnings = warnings; }

  void Play(const Platform::Audio::AudioSource& source) override;
  void Stop(const Platform::Audio::AudioSource& source) override;
  void Update(const Platform::Audio::AudioSource& source) override;

  // The mixer channel of a playing source, or -1.
  int ChannelOf(const Platform::Audio::AudioSource& source) const;
  int ChannelCount() const { return static_cast<int>(_channels.size()); }
  // Sample frames per second and output channels of the opened device.
  int DeviceFrequency() const { return _frequency; }
  int DeviceChannels() const { return _deviceChannels; }

 private:
  struct Clip {
    Mix_Chunk* chunk = nullptr;
  };
  struct Channel {
    int64_t owner = 0;  // source instance id, 0 when free
    bool loop = false;
    std::unique_ptr<Mix_Chunk> view;  // a chunk over part of a clip (or its rotation)
    std::vector<uint8_t> rotated;
  };
  SdlAudioMixer(std::string folder, int frequency, int deviceChannels, int frameBytes);
  bool Load(const std::string& name, std::string* problem);
  int TakeChannel(int64_t owner);
  void Start(int channel, const Platform::Audio::AudioSource& source, Mix_Chunk* chunk);
  void ApplyVolume(int channel, const Platform::Audio::AudioSource& source);
  void Release(int channel);
  Mix_Chunk* ChunkFor(const Platform::Audio::AudioSource& source);

  std::string _folder;
  int _frequency;
  int _deviceChannels;
  int _frameBytes;
  std::map<std::string, Clip> _clips;
  std::vector<Channel> _channels;
  std::map<int64_t, int> _channelOf;
  std::string _problem;
  std::vector<std::string> _warned;
  std::ostream* _warnings = nullptr;
};

// Without a device: every play is dropped.
class SilentAudioMixer final : public Platform::Audio::IAudioMixer {
 public:
  void Play(const Platform::Audio::AudioSource&) override {}
  void Stop(const Platform::Audio::AudioSource&) override {}
  void Update(const Platform::Audio::AudioSource&) override {}
};

struct AudioStartup {
  std::shared_ptr<Platform::Audio::IAudioMixer> mixer;  // never null
  bool silent = false;                                  // no audio device: nothing is heard
  std::string problem;                                  // a clip that failed to load, named
  bool ok() const { return problem.empty(); }
};

// Opens the device and loads the clips (see the top of this file). Writes at most one warning
// line to `warnings`, when no device opens. An unreadable clip asset is a problem too.
AudioStartup StartAudio(const AudioOptions& options, std::ostream& warnings);

}  // namespace Window::Audio

#pragma once
// Audio sources and the mixer behind them. A source holds what the platform's audio source holds
// (clip, volume, pitch, loop, mute, playback time, spatial blend, rolloff and distance, output
// group) and reports plays, stops and changes to the process's mixer. Without a sound device the
// mixer is a RecordingMixer: it records what plays and nothing sounds. A real mixer (SDL2_mixer)
// fills IAudioMixer later.
//
// Playback time advances by real time x pitch in Update; a clip that is not looping stops at its
// end.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace Platform::Audio {

struct AudioClip {
  std::string name;
  float length = 0.0f;  // seconds
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

struct AudioMixerGroup {
  std::string name;
};
using AudioMixerGroupRef = std::shared_ptr<const AudioMixerGroup>;

enum class AudioRolloffMode { Logarithmic, Linear, Custom };

class AudioSource;

// What a sound device needs to hear of the sources.
class IAudioMixer {
 public:
  virtual ~IAudioMixer() = default;
  virtual void Play(const AudioSource& source) = 0;
  virtual void Stop(const AudioSource& source) = 0;
  // Volume, mute, pitch, loop or output group of a playing source changed.
  virtual void Update(const AudioSource& source) = 0;
};

struct MixerEvent {
  enum class Kind { Play, Stop, Update };
  Kind kind = Kind::Play;
  int64_t source = 0;  // the source's instance id
  std::string clip;
  float volume = 1.0f;
  bool loop = false;
  bool mute = false;
  std::string group;
  bool operator==(const MixerEvent&) const = default;
};

class RecordingMixer : public IAudioMixer {
 public:
  void Play(const AudioSource& source) override;
  void Stop(const AudioSource& source) override;
  void Update(const AudioSource& source) override;

  const std::vector<MixerEvent>& Events() const { return _events; }
  void ClearEvents() { _events.clear(); }

 private:
  void Record(MixerEvent::Kind kind, const AudioSource& source);
  std::vector<MixerEvent> _events;
};

class AudioSystem {
 public:
  AudioSystem() = delete;
  // The mixer in use: a RecordingMixer until the app sets another. Null restores it.
  static void SetMixer(std::shared_ptr<IAudioMixer> mixer);
  static IAudioMixer& Mixer();
};

class AudioSource : public Engine::Component {
 public:
  const AudioClipRef& clip() const { return _clip; }
  void SetClip(AudioClipRef clip);
  float volume() const { return _volume; }
  // Clamped to 0..1 (non-finite values count as 0).
  void SetVolume(float volume);
  float pitch() const { return _pitch; }
  void SetPitch(float pitch);
  bool loop() const { return _loop; }
  void SetLoop(bool loop);
  bool mute() const { return _mute; }
  void SetMute(bool mute);
  // Playback position in seconds, within the clip.
  float time() const { return _time; }
  void SetTime(float seconds);
  float spatialBlend() const { return _spatialBlend; }
  void SetSpatialBlend(float blend);
  AudioRolloffMode rolloffMode() const { return _rolloff; }
  void SetRolloffMode(AudioRolloffMode mode) { _rolloff = mode; }
  float maxDistance() const { return _maxDistance; }
  void SetMaxDistance(float distance) { _maxDistance = distance; }
  const AudioMixerGroupRef& outputAudioMixerGroup() const { return _group; }
  void SetOutputAudioMixerGroup(AudioMixerGroupRef group);

  bool isPlaying() const { return _playing; }
  // Plays the clip from the current time (nothing without a clip or while inactive).
  void Play();
  void Stop();

  void Update() override;
  void OnDisable() override;

 private:
  void Changed();
  AudioClipRef _clip;
  float _volume = 1.0f;
  float _pitch = 1.0f;
  bool _loop = false;
  bool _mute = false;
  float _time = 0.0f;
  float _spatialBlend = 0.0f;
  AudioRolloffMode _rolloff = AudioRolloffMode::Logarithmic;
  float _maxDistance = 500.0f;
  AudioMixerGroupRef _group;
  bool _playing = false;
};

}  // namespace Platform::Audio

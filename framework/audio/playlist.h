#pragma once
// Editor-filled descriptions of what the audio manager plays: a looping music playlist and a
// one-shot sound effect with one or more clips.

#include <vector>

#include "engine/core/object.h"
#include "framework/extensions/multicast_action.h"
#include "platform/audio/audio_source.h"

namespace Vennik::AudioSystem::Scripts {

using Platform::Audio::AudioClipRef;
using Platform::Audio::AudioMixerGroupRef;
using Platform::Audio::AudioSource;

enum class MusicTransitionType { None, Swift, LinearFade, CrossFade };

class Playlist {
 public:
  Playlist() = default;
  Playlist(std::vector<AudioClipRef> clips, bool playRandom = false, float originalVolume = 1.0f,
           float transitionDuration = 0.25f)
      : _originalVolume(originalVolume),
        _transitionDuration(transitionDuration),
        _playRandom(playRandom),
        _audioClipList(std::move(clips)) {}

  // Raised by MoveToNext before the index changes: listeners still see the old clip.
  Extensions::MulticastAction<> OnClipChanged;
  bool Paused = false;
  // The source assigned while playing.
  Engine::Handle<::Platform::Audio::AudioSource> AudioSource;

  float OriginalVolume() const { return _originalVolume; }
  float TransitionDuration() const { return _transitionDuration; }
  MusicTransitionType TransitionType() const { return _transitionType; }
  void SetTransitionType(MusicTransitionType type) { _transitionType = type; }
  const std::vector<AudioClipRef>& Clips() const { return _audioClipList; }
  int CurrentIndex() const { return _currentAudioClipIndex; }
  // Null for an empty playlist.
  AudioClipRef CurrentClip() const;
  AudioClipRef NextClip() const;

  // Playback starts from the first clip whatever is set here (see AudioManager::PlayPlaylist).
  void SetStartClip(int index);
  void MoveToNext();

 private:
  float _originalVolume = 1.0f;
  float _transitionDuration = 0.25f;
  MusicTransitionType _transitionType = MusicTransitionType::None;
  bool _playRandom = false;
  std::vector<AudioClipRef> _audioClipList;
  int _currentAudioClipIndex = 0;
  int _previousAudioClipIndex = 0;
};

class SoundEffect {
 public:
  SoundEffect() = default;
  SoundEffect(std::vector<AudioClipRef> clips, bool playRandom = false, float originalVolume = 1.0f)
      : _originalVolume(originalVolume), _playRandom(playRandom), _audioClipList(std::move(clips)) {}

  // The source of its last play.
  Engine::Handle<::Platform::Audio::AudioSource> AudioSource;

  // With random order and more than one clip: a draw that differs from the previous pick (which
  // starts at 0); otherwise the first clip. Null without clips.
  AudioClipRef Clip();
  float OriginalVolume() const { return _originalVolume; }
  bool UseAudioMixerGroup() const { return _useAudioMixerGroup; }
  const AudioMixerGroupRef& AudioMixerGroup() const { return _audioMixerGroup; }
  void SetAudioMixerGroup(AudioMixerGroupRef group) {
    _audioMixerGroup = std::move(group);
    _useAudioMixerGroup = static_cast<bool>(_audioMixerGroup);
  }
  const std::vector<AudioClipRef>& Clips() const { return _audioClipList; }

 private:
  float _originalVolume = 1.0f;
  bool _playRandom = false;
  bool _useAudioMixerGroup = false;
  AudioMixerGroupRef _audioMixerGroup;
  std::vector<AudioClipRef> _audioClipList;
  int _currentAudioClipIndex = 0;
  int _previousAudioClipIndex = 0;
};

}  // namespace Vennik::AudioSystem::Scripts

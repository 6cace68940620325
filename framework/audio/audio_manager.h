#pragma once
// Music playlists and sound effects on a pool of audio sources under a container, with three
// volume channels (master, music, sound effects) whose volumes and mute flags are stored
// preferences, and bindings that keep UI toggles (on = muted) and sliders in step with them.
//
// Effective volume: music = playlist volume x master x music; effect = effect volume x effects x
// master. Effective mute: master muted or the channel muted.
//
// Playlists and sound effects are the caller's and must outlive their play; the manager stops
// everything (and lets go of every bound control) in Clear and when it is destroyed.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/transform.h"
#include "engine/routines/routine.h"
#include "framework/audio/playlist.h"

namespace Engine::UI {
class Toggle;
class Slider;
}  // namespace Engine::UI

namespace Vennik::AudioSystem::Scripts {

class AudioManager {
 public:
  static constexpr int AudioSourceInitialAmount = 6;
  static constexpr int AudioSourceIncreaseAmount = 3;
  static constexpr const char* MasterVolumeKey = "MasterVolumeKey";
  static constexpr const char* BackgroundMusicVolumeKey = "BackgroundMusicVolKey";
  static constexpr const char* SoundEffectVolumeKey = "SoundEffectVolumeKey";
  static constexpr const char* MuteKey = "MuteKey";
  static constexpr float SoundEffectFadeOutDuration = 0.25f;

  explicit AudioManager(Engine::Transform* audioSourceContainer);
  ~AudioManager();
  AudioManager(const AudioManager&) = delete;
  AudioManager& operator=(const AudioManager&) = delete;

  float MasterVolume() const { return _masterVolume; }
  void SetMasterVolume(float value);
  float BackgroundMusicVolume() const { return _backgroundMusicVolume; }
  void SetBackgroundMusicVolume(float value);
  float SoundEffectVolume() const { return _soundEffectVolume; }
  void SetSoundEffectVolume(float value);

  // Reading a missing flag stores it as 0 first; a flag is set only when it is stored as 1.
  bool IsMasterMuted() const;
  void SetMasterMuted(bool value);
  bool IsBackgroundMusicMuted() const;
  void SetBackgroundMusicMuted(bool value);
  bool IsSoundEffectMuted() const;
  void SetSoundEffectMuted(bool value);

  // Null when the playlist is already active (the running one is left alone) or has no clips.
  Playlist* PlayPlaylist(Playlist* playlist);
  void StopPlaylist(Playlist* playlist, bool withFade);
  bool IsActive(const Playlist* playlist) const;

  // The source now playing the effect; null when it has nothing to play. With shouldRecycle the
  // effect is stopped with a fade-out once its clip's length has passed, if it is still the one
  // playing on that source.
  AudioSource* PlaySoundEffect(SoundEffect* soundEffect, bool shouldRecycle);
  AudioSource* PlaySoundEffect(const AudioClipRef& clip, bool shouldRecycle);
  // Only sources playing one of this manager's sound effects are stopped.
  void StopSoundEffect(AudioSource* source, bool useFadeOut);

  void Pause();
  void Resume();
  void ToggleMaster();
  void ToggleBackgroundMusicVolume();
  void ToggleSoundEffectVolume();

  void BindToggleToMaster(Engine::UI::Toggle* toggle);
  void BindToggleToBackgroundMusic(Engine::UI::Toggle* toggle);
  void BindToggleToSoundEffect(Engine::UI::Toggle* toggle);
  void BindSliderToMaster(Engine::UI::Slider* slider);
  void BindSliderToBackgroundMusic(Engine::UI::Slider* slider);
  void BindSliderToSoundEffect(Engine::UI::Slider* slider);

  void Clear();

  int AvailableSourceCount() const { return static_cast<int>(_availableAudioSources.size()); }
  int BusySourceCount() const { return static_cast<int>(_busyAudioSources.size()); }

 private:
  struct ActivePlaylist {
    Playlist* playlist;
    Engine::RoutineHandle routine;
  };
  struct ActiveEffect {
    Engine::Handle<AudioSource> source;
    SoundEffect* effect;
    std::shared_ptr<SoundEffect> owned;  // records made for plain clips
    uint64_t serial;
  };
  template <class Control>
  struct Bound {
    Engine::Handle<Control> control;
    int token;
  };

  void Initialize();
  void CreateSources(int count);
  AudioSource* TakeSource();
  void RecycleSource(AudioSource* source);
  void Refresh();
  float MusicVolumeOf(const Playlist& playlist) const;
  float EffectVolumeOf(const SoundEffect& effect) const;
  bool MusicMuted() const { return IsMasterMuted() || IsBackgroundMusicMuted(); }
  bool EffectsMuted() const { return IsMasterMuted() || IsSoundEffectMuted(); }
  AudioSource* StartEffect(SoundEffect* effect, std::shared_ptr<SoundEffect> owned, const AudioClipRef& clip,
                           bool shouldRecycle);
  void FadeOutThenRecycle(AudioSource* source, float duration);
  void ApplyMutes();
  static Engine::Routine PlaylistRoutine(AudioManager* manager, Playlist* playlist);

  Engine::Handle<Engine::Transform> _audioSourceContainer;
  std::deque<Engine::Handle<AudioSource>> _availableAudioSources;
  std::vector<Engine::Handle<AudioSource>> _busyAudioSources;
  std::vector<ActivePlaylist> _activePlaylistDict;
  std::vector<ActiveEffect> _activeSoundEffectDict;
  std::vector<Bound<Engine::UI::Toggle>> _backgroundMusicBindToggles, _soundEffectBindToggles, _masterBindToggles;
  std::vector<Bound<Engine::UI::Slider>> _backgroundMusicBindSliders, _soundEffectBindSliders, _masterBindSliders;
  int _audioSourceUniqueId = 0;
  uint64_t _nextSerial = 1;
  float _masterVolume = 1.0f;
  float _backgroundMusicVolume = 1.0f;
  float _soundEffectVolume = 1.0f;
  // Callbacks that may run after the manager is gone check this first.
  std::shared_ptr<AudioManager*> _self = std::make_shared<AudioManager*>(this);
};

}  // namespace Vennik::AudioSystem::Scripts

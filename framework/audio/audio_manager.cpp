/*
 * Plays playlists and sound effects on pooled audio sources and keeps volumes and mute flags in
 * PlayerPrefs. Playing takes a source from the idle queue and lists it as active; stopping removes
 * the entry and returns the source through RecycleSource, at once or after a fade. Volume and mute
 * changes are stored first and then pushed to the active sources. Bound controls call back through
 * listeners that capture the manager, so Clear, run by the destructor, has to detach them. Effect
 * timers and fade completions hold a weak reference instead.
 */
#include "framework/audio/audio_manager.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "engine/tween/tween.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "framework/audio/audio_extension_methods.h"
#include "framework/routines/routine_manager.h"

namespace Vennik::AudioSystem::Scripts {

using Engine::Handle;
using Engine::PlayerPrefs;
using Engine::UI::Slider;
using Engine::UI::Toggle;

namespace {

// A missing flag is stored as 0 on first read, so even the const mute getters can write to the
// preferences. Only a stored 1 counts as true; a 2 would read as false.
bool ReadFlag(const std::string& key) {
  if (!PlayerPrefs::HasKey(key)) PlayerPrefs::SetInt(key, 0);
  return IntExtensionMethods::ToBool(PlayerPrefs::GetInt(key, 0));
}

void WriteFlag(const std::string& key, bool value) { PlayerPrefs::SetInt(key, BoolExtensionMethods::ToInt(value)); }

// The mute flag's key is the channel's volume key with a suffix, so each channel has its own flag
// next to its volume.
std::string MuteKeyOf(const char* channel) { return std::string(channel) + AudioManager::MuteKey; }

// The source is the tween's target, which is how Tweens::Kill and Tweens::Complete find the fade
// later. The closures go through a handle, so a source destroyed during the fade is not touched.
Engine::Tweener FadeVolume(AudioSource* source, float to, float duration) {
  Handle<AudioSource> handle(source);
  return Engine::Tweens::To<float>(
      source, [handle] { return handle ? handle->volume() : 0.0f; },
      [handle](float v) {
        if (handle) handle->SetVolume(v);
      },
      to, duration);
}

}  // namespace

AudioManager::AudioManager(Engine::Transform* audioSourceContainer) : _audioSourceContainer(audioSourceContainer) {
  Initialize();
}

AudioManager::~AudioManager() { Clear(); }

void AudioManager::Initialize() {
  CreateSources(AudioSourceInitialAmount);
  // Going through the setters also writes the default of 1 back to the preferences on a first run.
  // Nothing is bound or playing yet, so their Refresh calls have nothing to update.
  SetMasterVolume(PlayerPrefs::GetFloat(MasterVolumeKey, 1.0f));
  SetBackgroundMusicVolume(PlayerPrefs::GetFloat(BackgroundMusicVolumeKey, 1.0f));
  SetSoundEffectVolume(PlayerPrefs::GetFloat(SoundEffectVolumeKey, 1.0f));
}

// ---- channels ------------------------------------------------------------------------------------

void AudioManager::SetMasterVolume(float value) {
  // The value is stored as given, without clamping. The field must be set before Refresh, which
  // computes the volumes of the active sources from it.
  _masterVolume = value;
  PlayerPrefs::SetFloat(MasterVolumeKey, value);
  Refresh();
}
void AudioManager::SetBackgroundMusicVolume(float value) {
  _backgroundMusicVolume = value;
  PlayerPrefs::SetFloat(BackgroundMusicVolumeKey, value);
  Refresh();
}
void AudioManager::SetSoundEffectVolume(float value) {
  _soundEffectVolume = value;
  PlayerPrefs::SetFloat(SoundEffectVolumeKey, value);
  Refresh();
}

bool AudioManager::IsMasterMuted() const { return ReadFlag(MuteKeyOf(MasterVolumeKey)); }
void AudioManager::SetMasterMuted(bool value) { WriteFlag(MuteKeyOf(MasterVolumeKey), value); }
bool AudioManager::IsBackgroundMusicMuted() const { return ReadFlag(MuteKeyOf(BackgroundMusicVolumeKey)); }
void AudioManager::SetBackgroundMusicMuted(bool value) { WriteFlag(MuteKeyOf(BackgroundMusicVolumeKey), value); }
bool AudioManager::IsSoundEffectMuted() const { return ReadFlag(MuteKeyOf(SoundEffectVolumeKey)); }
void AudioManager::SetSoundEffectMuted(bool value) { WriteFlag(MuteKeyOf(SoundEffectVolumeKey), value); }

float AudioManager::MusicVolumeOf(const Playlist& playlist) const {
  // The factors multiply: an original volume of 0.8 with master and music both at 0.5 gives 0.2.
  return playlist.OriginalVolume() * _masterVolume * _backgroundMusicVolume;
}
float AudioManager::EffectVolumeOf(const SoundEffect& effect) const {
  return effect.OriginalVolume() * _soundEffectVolume * _masterVolume;
}

void AudioManager::Refresh() {
  // The sliders are set without notification. Their listeners call the channel's volume setter,
  // which calls Refresh, so notifying here would lead back into this method.
  for (auto& bound : _backgroundMusicBindSliders)
    if (bound.control) AudioHelperExtensionMethods::Set(bound.control.Get(), _backgroundMusicVolume, false);
  for (auto& bound : _soundEffectBindSliders)
    if (bound.control) AudioHelperExtensionMethods::Set(bound.control.Get(), _soundEffectVolume, false);
  // The active entries are dereferenced here, so a playlist or a caller's sound effect has to stay
  // alive for as long as it is listed.
  for (auto& active : _activePlaylistDict)
    if (AudioSource* s = active.playlist->AudioSource.Get()) s->SetVolume(MusicVolumeOf(*active.playlist));
  for (auto& active : _activeSoundEffectDict)
    if (AudioSource* s = active.source.Get()) s->SetVolume(EffectVolumeOf(*active.effect));
}

// ---- source pool -----------------------------------------------------------------------------------

void AudioManager::CreateSources(int count) {
  for (int i = 0; i < count; ++i) {
    // The id keeps counting across batches, so sources added when the pool grows get fresh names.
    Engine::GameObject* go =
        Engine::GameObject::Create("AudioSource" + std::to_string(++_audioSourceUniqueId), _audioSourceContainer.Get());
    // Idle sources stay inactive until TakeSource activates them.
    go->SetActive(false);
    go->transform()->SetLocalPosition({});
    go->transform()->SetLocalRotation(Engine::Quaternion::identity());
    go->transform()->SetLocalScale(Engine::Vector3::one());
    _availableAudioSources.push_back(Handle<AudioSource>(go->AddComponent<AudioSource>()));
  }
}

AudioSource* AudioManager::TakeSource() {
  AudioSource* source = nullptr;
  // Handles whose source has been destroyed are popped and dropped, and the loop goes on to the
  // next. When the queue runs dry a new batch is created, so the caller gets a live source.
  while (!source) {
    if (_availableAudioSources.empty()) CreateSources(AudioSourceIncreaseAmount);
    source = _availableAudioSources.front().Get();
    _availableAudioSources.pop_front();
  }
  _busyAudioSources.push_back(Handle<AudioSource>(source));
  // RecycleSource does not reset the mute, so a source last silenced by Pause or a muted channel
  // is cleared here.
  source->SetMute(false);
  source->gameObject()->SetActive(true);
  return source;
}

// Returns a source to the idle queue with its settings back at neutral values. The clip is left in
// place, since both playlists and effects set their own before playing.
void AudioManager::RecycleSource(AudioSource* source) {
  if (!source) return;
  // Running fades end before the volume is reset; otherwise a late fade step could overwrite the
  // 1.0 set below.
  Engine::Tweens::Complete(source, false);
  source->Stop();
  source->SetVolume(1.0f);
  source->SetPitch(1.0f);
  source->SetLoop(false);
  source->SetTime(0.0f);
  source->SetSpatialBlend(0.0f);
  source->SetOutputAudioMixerGroup(nullptr);
  // Whoever received the source may have moved it under another object, so it goes back under the
  // container.
  source->transform()->SetParent(_audioSourceContainer.Get(), false);
  source->transform()->SetLocalPosition({});
  source->gameObject()->SetActive(false);
  auto busy = std::find_if(_busyAudioSources.begin(), _busyAudioSources.end(),
                           [source](const Handle<AudioSource>& h) { return h.Get() == source; });
  if (busy == _busyAudioSources.end()) return;  // already idle: never queued twice
  _busyAudioSources.erase(busy);
  _availableAudioSources.push_back(Handle<AudioSource>(source));
}

void AudioManager::FadeOutThenRecycle(AudioSource* source, float duration) {
  // The completion may come after the manager is gone. It therefore holds a weak reference in
  // place of this and does nothing once that has expired. Until then the source stays in the busy
  // list and cannot be handed out again.
  std::weak_ptr<AudioManager*> self = _self;
  Handle<AudioSource> handle(source);
  FadeVolume(source, 0.0f, duration).OnComplete([self, handle] {
    auto manager = self.lock();
    if (manager && handle) (*manager)->RecycleSource(handle.Get());
  });
}

// ---- playlists --------------------------------------------------------------------------------------

bool AudioManager::IsActive(const Playlist* playlist) const {
  return std::any_of(_activePlaylistDict.begin(), _activePlaylistDict.end(),
                     [playlist](const ActivePlaylist& a) { return a.playlist == playlist; });
}

Playlist* AudioManager::PlayPlaylist(Playlist* playlist) {
  // Null also comes back for a playlist that is already active, so one playlist never holds two
  // sources or two routines.
  if (!playlist || IsActive(playlist)) return nullptr;
  if (playlist->Clips().empty()) {
    Engine::Debug::LogWarning("AudioManager: a playlist without clips has nothing to play.");
    return nullptr;
  }
  playlist->AudioSource = Handle<AudioSource>(TakeSource());
  // Listed before the routine starts, so IsActive already holds for whatever the routine runs. The
  // routine's handle is filled in afterwards by searching for the entry again, which stays correct
  // if the list has changed in between.
  _activePlaylistDict.push_back({playlist, {}});
  Engine::RoutineHandle routine = RoutineManager::StartChildRoutine(PlaylistRoutine(this, playlist));
  for (auto& active : _activePlaylistDict)
    if (active.playlist == playlist) active.routine = routine;
  return playlist;
}

// Loops through the clips until the playlist is stopped or has no source or clip left. It works on
// a plain manager pointer and so must not outlive the manager; Clear stops the active playlists
// and their routines.
Engine::Routine AudioManager::PlaylistRoutine(AudioManager* manager, Playlist* playlist) {
  playlist->SetStartClip(0);
  while (true) {
    if (playlist->Paused) co_return;
    AudioSource* source = playlist->AudioSource.Get();
    AudioClipRef clip = playlist->CurrentClip();
    if (!source || !clip) co_return;
    float transition = std::max(0.0f, playlist->TransitionDuration());
    // Mute is read anew for each clip, and so is the volume the fade below aims for.
    source->SetMute(manager->MusicMuted());
    source->SetClip(clip);
    // Silent before Play, so the clip fades in from zero instead of starting with a burst at the
    // previous volume.
    source->SetVolume(0.0f);
    FadeVolume(source, manager->MusicVolumeOf(*playlist), transition);
    source->Play();
    // The wait leaves room for the fade-out: a 180 second clip with a 2 second transition waits
    // 178 seconds and fades over the last 2. If the transition is longer than the clip, the wait
    // is raised to 0.
    co_yield Engine::WaitForSecondsRealtime{std::max(0.0f, clip->length - transition)};
    // The source may have been destroyed during the wait, so the pointer is fetched again through
    // the handle.
    source = playlist->AudioSource.Get();
    if (!source) co_return;
    FadeVolume(source, 0.0f, transition);
    co_yield Engine::WaitForSeconds{transition};
    playlist->MoveToNext();
    // A listener of the clip change may have stopped the playlist: its source is on its way back.
    if (!manager->IsActive(playlist)) co_return;
  }
}

void AudioManager::StopPlaylist(Playlist* playlist, bool withFade) {
  auto it = std::find_if(_activePlaylistDict.begin(), _activePlaylistDict.end(),
                         [playlist](const ActivePlaylist& a) { return a.playlist == playlist; });
  if (it == _activePlaylistDict.end()) return;
  // Copied out first, because erasing the entry invalidates the iterator.
  Engine::RoutineHandle routine = it->routine;
  _activePlaylistDict.erase(it);
  RoutineManager::StopChildRoutine(routine);
  AudioSource* source = playlist->AudioSource.Get();
  if (!source) return;
  if (withFade) {
    // A fade-in may still be running; left alive, it would write the same volume as the fade-out.
    Engine::Tweens::Kill(source);
    FadeOutThenRecycle(source, std::max(0.0f, playlist->TransitionDuration()));
  } else {
    RecycleSource(source);
  }
}

// ---- sound effects ----------------------------------------------------------------------------------

AudioSource* AudioManager::StartEffect(SoundEffect* effect, std::shared_ptr<SoundEffect> owned,
                                       const AudioClipRef& clip, bool shouldRecycle) {
  // Shared by both PlaySoundEffect overloads. The same effect may be active several times, each on
  // a source of its own; effect->AudioSource then refers to the latest one.
  AudioSource* source = TakeSource();
  effect->AudioSource = Handle<AudioSource>(source);
  source->SetClip(clip);
  source->SetLoop(false);
  source->SetVolume(EffectVolumeOf(*effect));
  source->SetPitch(1.0f);
  source->SetMute(EffectsMuted());
  source->Play();
  if (effect->UseAudioMixerGroup()) source->SetOutputAudioMixerGroup(effect->AudioMixerGroup());
  // Identifies this one playback. Sources are reused, so the source alone cannot tell an old
  // playback from a new one.
  uint64_t serial = _nextSerial++;
  if (shouldRecycle) {
    std::weak_ptr<AudioManager*> self = _self;
    Handle<AudioSource> handle(source);
    // Suppose a 2 second effect with serial 5 is stopped early and its source is reused under
    // serial 6. When the first timer fires, it finds the source but not serial 5, and leaves the
    // new effect playing. Without the serial it would cut that effect off.
    RoutineManager::DoAfterGivenTime(clip->length, [self, handle, serial] {
      auto manager = self.lock();
      if (!manager || !handle) return;
      auto& effects = (*manager)->_activeSoundEffectDict;
      bool same = std::any_of(effects.begin(), effects.end(), [&](const ActiveEffect& a) {
        return a.source.Get() == handle.Get() && a.serial == serial;
      });
      if (same) (*manager)->StopSoundEffect(handle.Get(), true);
    });
  }
  // For a bare clip the entry owns the effect record, so erasing the entry releases it. An effect
  // started without recycling stays listed until StopSoundEffect or Clear.
  _activeSoundEffectDict.push_back({Handle<AudioSource>(source), effect, std::move(owned), serial});
  return source;
}

AudioSource* AudioManager::PlaySoundEffect(SoundEffect* soundEffect, bool shouldRecycle) {
  if (!soundEffect) return nullptr;
  // Fetched once, so the check, the playback and the timer all use the same clip.
  AudioClipRef clip = soundEffect->Clip();
  if (!clip) {
    Engine::Debug::LogWarning("AudioManager: a sound effect without clips has nothing to play.");
    return nullptr;
  }
  // No ownership is passed: the caller keeps the effect alive while it is active.
  return StartEffect(soundEffect, nullptr, clip, shouldRecycle);
}

AudioSource* AudioManager::PlaySoundEffect(const AudioClipRef& clip, bool shouldRecycle) {
  if (!clip) return nullptr;
  // The record is the manager's; the channels' volume and mute apply as to any effect.
  auto record = std::make_shared<SoundEffect>(std::vector<AudioClipRef>{clip});
  // The raw pointer is taken before the move, since the order in which arguments are evaluated is
  // not fixed and a moved-from record would give null.
  SoundEffect* effect = record.get();
  return StartEffect(effect, std::move(record), clip, shouldRecycle);
}

void AudioManager::StopSoundEffect(AudioSource* source, bool useFadeOut) {
  if (!source || !source->gameObject()->activeInHierarchy()) return;
  auto it = std::find_if(_activeSoundEffectDict.begin(), _activeSoundEffectDict.end(),
                         [source](const ActiveEffect& a) { return a.source.Get() == source; });
  if (it == _activeSoundEffectDict.end()) return;
  // Removed before the fade, so a second stop during the fade finds no entry and returns, and
  // Refresh no longer writes to a volume that is fading out.
  _activeSoundEffectDict.erase(it);
  if (useFadeOut) {
    Engine::Tweens::Kill(source);
    FadeOutThenRecycle(source, SoundEffectFadeOutDuration);
  } else {
    RecycleSource(source);
  }
}

// ---- pause and mutes --------------------------------------------------------------------------------

void AudioManager::Pause() {
  // Only the mutes of the active sources change. Nothing is stopped and no stored flag is written,
  // so Resume can work out the right state again.
  for (auto& active : _activePlaylistDict)
    if (AudioSource* s = active.playlist->AudioSource.Get()) s->SetMute(true);
  for (auto& active : _activeSoundEffectDict)
    if (AudioSource* s = active.source.Get()) s->SetMute(true);
}

void AudioManager::ApplyMutes() {
  bool music = MusicMuted();
  bool effects = EffectsMuted();
  for (auto& active : _activePlaylistDict)
    if (AudioSource* s = active.playlist->AudioSource.Get()) s->SetMute(music);
  for (auto& active : _activeSoundEffectDict)
    if (AudioSource* s = active.source.Get()) s->SetMute(effects);
}

// Recomputes the mutes instead of clearing them, so a channel that was muted before the pause
// stays silent.
void AudioManager::Resume() { ApplyMutes(); }

void AudioManager::ToggleMaster() {
  SetMasterMuted(!IsMasterMuted());
  // Covers music and effects alike, while the two channel toggles below visit only their own list.
  ApplyMutes();
}

void AudioManager::ToggleBackgroundMusicVolume() {
  SetBackgroundMusicMuted(!IsBackgroundMusicMuted());
  bool music = MusicMuted();
  for (auto& active : _activePlaylistDict)
    if (AudioSource* s = active.playlist->AudioSource.Get()) s->SetMute(music);
  bool flag = IsBackgroundMusicMuted();
  // All toggles bound to the channel are brought to the new flag, where on means muted. Notifying
  // them would run their listeners, which call this method again and flip the flag back.
  for (auto& bound : _backgroundMusicBindToggles)
    if (bound.control) AudioHelperExtensionMethods::Set(bound.control.Get(), flag, false);
}

void AudioManager::ToggleSoundEffectVolume() {
  SetSoundEffectMuted(!IsSoundEffectMuted());
  bool effects = EffectsMuted();
  for (auto& active : _activeSoundEffectDict)
    if (AudioSource* s = active.source.Get()) s->SetMute(effects);
  // The controls show the channel's own flag, not the EffectsMuted result applied to the sources.
  bool flag = IsSoundEffectMuted();
  for (auto& bound : _soundEffectBindToggles)
    if (bound.control) AudioHelperExtensionMethods::Set(bound.control.Get(), flag, false);
}

// ---- bindings ---------------------------------------------------------------------------------------

namespace {
template <class Control, class List>
bool IsBound(const List& list, Control* control) {
  return std::any_of(list.begin(), list.end(), [control](const auto& b) { return b.control.Get() == control; });
}
}  // namespace

void AudioManager::BindToggleToMaster(Toggle* toggle) {
  if (!toggle) return;
  AudioHelperExtensionMethods::Set(toggle, IsMasterMuted(), false);
  int token = toggle->onValueChanged.AddListener([this](bool) { ToggleMaster(); });
  _masterBindToggles.push_back({Handle<Toggle>(toggle), token});
}

void AudioManager::BindToggleToBackgroundMusic(Toggle* toggle) {
  // With a second listener on the same toggle, one click would flip the flag twice and leave it as
  // it was.
  if (!toggle || IsBound(_backgroundMusicBindToggles, toggle)) return;
  // The listener ignores the toggle's value and flips the stored flag, so the toggle has to show
  // that flag from the start for the two to stay in step.
  AudioHelperExtensionMethods::Set(toggle, IsBackgroundMusicMuted(), false);
  int token = toggle->onValueChanged.AddListener([this](bool) { ToggleBackgroundMusicVolume(); });
  _backgroundMusicBindToggles.push_back({Handle<Toggle>(toggle), token});
}

void AudioManager::BindToggleToSoundEffect(Toggle* toggle) {
  if (!toggle || IsBound(_soundEffectBindToggles, toggle)) return;
  AudioHelperExtensionMethods::Set(toggle, IsSoundEffectMuted(), false);
  int token = toggle->onValueChanged.AddListener([this](bool) { ToggleSoundEffectVolume(); });
  _soundEffectBindToggles.push_back({Handle<Toggle>(toggle), token});
}

void AudioManager::BindSliderToMaster(Slider* slider) {
  if (!slider) return;
  int token = slider->onValueChanged.AddListener([this](float v) { SetMasterVolume(v); });
  _masterBindSliders.push_back({Handle<Slider>(slider), token});
}

void AudioManager::BindSliderToBackgroundMusic(Slider* slider) {
  if (!slider || IsBound(_backgroundMusicBindSliders, slider)) return;
  // Shows the current volume without notification, so binding a slider does not itself write to
  // the preferences.
  AudioHelperExtensionMethods::Set(slider, _backgroundMusicVolume, false);
  int token = slider->onValueChanged.AddListener([this](float v) { SetBackgroundMusicVolume(v); });
  _backgroundMusicBindSliders.push_back({Handle<Slider>(slider), token});
}

void AudioManager::BindSliderToSoundEffect(Slider* slider) {
  // Skipping a bound slider keeps one listener, and so one token to remove, per control.
  if (!slider || IsBound(_soundEffectBindSliders, slider)) return;
  AudioHelperExtensionMethods::Set(slider, _soundEffectVolume, false);
  int token = slider->onValueChanged.AddListener([this](float v) { SetSoundEffectVolume(v); });
  _soundEffectBindSliders.push_back({Handle<Slider>(slider), token});
}

// ---- clear ------------------------------------------------------------------------------------------

void AudioManager::Clear() {
  // Controls outlive the manager: their listeners into it go with the bindings.
  auto unbind = [](auto& list) {
    // The token from AddListener picks out the manager's listener on each control. Controls
    // destroyed in the meantime are skipped, and their entries go with the list.
    for (auto& bound : list)
      if (bound.control) bound.control->onValueChanged.RemoveListener(bound.token);
    list.clear();
  };
  unbind(_masterBindToggles);
  unbind(_backgroundMusicBindToggles);
  unbind(_soundEffectBindToggles);
  unbind(_masterBindSliders);
  unbind(_backgroundMusicBindSliders);
  unbind(_soundEffectBindSliders);

  // Collected first, because StopPlaylist erases from the list and would invalidate a loop running
  // over it.
  std::vector<Playlist*> playlists;
  for (auto& active : _activePlaylistDict) playlists.push_back(active.playlist);
  for (Playlist* playlist : playlists) StopPlaylist(playlist, false);
  // Copied for the same reason; entries whose source has been destroyed are left out.
  std::vector<AudioSource*> sources;
  for (auto& active : _activeSoundEffectDict)
    if (active.source) sources.push_back(active.source.Get());
  for (AudioSource* source : sources) StopSoundEffect(source, true);
  _activePlaylistDict.clear();
  // Drops what the loop could not: entries with a destroyed source, and those StopSoundEffect
  // passed over because the source was inactive in the hierarchy.
  _activeSoundEffectDict.clear();
}

}  // namespace Vennik::AudioSystem::Scripts

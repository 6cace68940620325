/*
 * Connects UI toggles and sliders to an audio manager and starts sample sounds from key presses.
 * Start creates the manager before binding the controls to it, and Update does nothing while no
 * manager exists, which covers the time before Start and after OnDestroy.
 */
#include "framework/audio/sample_audio_controller.h"

#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"

namespace Vennik::AudioSystem::Examples {

void SampleAudioController::Start() {
  _audioManager = std::make_unique<Scripts::AudioManager>(transform());
  for (auto& t : BackgroundMusicToggles) _audioManager->BindToggleToBackgroundMusic(t.Get());
  for (auto& t : SoundEffectToggles) _audioManager->BindToggleToSoundEffect(t.Get());
  for (auto& s : BackgroundMusicSliders) _audioManager->BindSliderToBackgroundMusic(s.Get());
  for (auto& s : SoundEffectSliders) _audioManager->BindSliderToSoundEffect(s.Get());
}

void SampleAudioController::Update() {
  if (!_audioManager) return;
  auto& input = Engine::Runtime::Current().Service<Engine::TouchInput>();
  if (input.GetKeyDown(Engine::KeyCode::Q)) {
    // Uses find because operator[] would insert an empty sound effect for a missing key.
    auto it = SoundEffects.find(SampleSoundEffectType::Test01);
    // The manager gets the address of the map's own entry; std::map keeps it stable until that
    // entry is erased.
    if (it != SoundEffects.end()) _audioManager->PlaySoundEffect(&it->second, true);
  }
  if (input.GetKeyDown(Engine::KeyCode::W)) {
    auto it = Playlists.find(SamplePlaylistType::Test01);
    if (it != Playlists.end()) _audioManager->PlayPlaylist(&it->second);
  }
}

}  // namespace Vennik::AudioSystem::Examples

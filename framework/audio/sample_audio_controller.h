#pragma once
// The audio manager in use: binds its toggles and sliders to the music and sound-effect channels;
// Q plays the Test01 sound effect (recycled at its end), W the Test01 playlist.

#include <map>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "framework/audio/audio_manager.h"

namespace Engine::UI {
class Toggle;
class Slider;
}  // namespace Engine::UI

namespace Vennik::AudioSystem::Examples {

enum class SamplePlaylistType { None, Test01, Test02, Test03, Test04, Test05 };
enum class SampleSoundEffectType { None, Test01, Test02, Test03, Test04, Test05 };

class SampleAudioController : public Engine::Component {
 public:
  // Editor data.
  std::vector<Engine::Handle<Engine::UI::Toggle>> BackgroundMusicToggles;
  std::vector<Engine::Handle<Engine::UI::Toggle>> SoundEffectToggles;
  std::vector<Engine::Handle<Engine::UI::Slider>> BackgroundMusicSliders;
  std::vector<Engine::Handle<Engine::UI::Slider>> SoundEffectSliders;
  std::map<SamplePlaylistType, Scripts::Playlist> Playlists;
  std::map<SampleSoundEffectType, Scripts::SoundEffect> SoundEffects;

  Scripts::AudioManager* Manager() const { return _audioManager.get(); }

  void Start() override;
  void Update() override;
  void OnDestroy() override { _audioManager.reset(); }

 private:
  std::unique_ptr<Scripts::AudioManager> _audioManager;
};

}  // namespace Vennik::AudioSystem::Examples

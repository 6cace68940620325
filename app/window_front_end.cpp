// The cupduel_window program's front end: the game window with its sound.

#include <iostream>

#include "app/front_end.h"
#include "platform/audio/audio_source.h"
#include "window/audio/sdl_audio_mixer.h"
#include "window/gl/game_window.h"

namespace CupDuel {

namespace {

class WindowFrontEnd final : public FrontEnd {
 public:
  explicit WindowFrontEnd(std::unique_ptr<Frontend::GameWindow> window) : _window(std::move(window)) {}
  // This body runs before `_window` is destroyed, so the mixer is detached while the window still
  // exists; after an earlier StopSound it just sets null again.
  ~WindowFrontEnd() override { StopSound(); }

  bool PumpEvents() override { return _window->PumpEvents(); }
  std::string Screenshot(const std::string& path) override { return _window->Screenshot(path); }
  void Present(bool paced) override { _window->Present(paced); }
  void StopSound() override { Platform::Audio::AudioSystem::SetMixer(nullptr); }

 private:
  std::unique_ptr<Frontend::GameWindow> _window;
};

}  // namespace

// main tests this before handing over, so the window program plays the game itself instead of
// starting itself again.
bool HasWindow() { return true; }

std::unique_ptr<FrontEnd> OpenWindow(Engine::Runtime& runtime, const CommandLine& options, bool simulated,
                                     std::string& problem) {
  Frontend::WindowOptions look;
  look.width = options.windowWidth;
  look.height = options.windowHeight;
  // Simulated frames advance a fake clock, so they need no wait for the display.
  look.vsync = !simulated;
  Frontend::WindowFailure failure;
  auto window = Frontend::GameWindow::Open(runtime, look, failure, problem);
  if (!window) return nullptr;
  // With no audio device the game plays silently after one warning.
  Window::Audio::AudioStartup audio = Window::Audio::StartAudio({}, std::cerr);
  // Returning here also destroys the local `window`: the caller never gets a window whose sound
  // failed to start.
  if (!audio.ok()) {
    problem = audio.problem;
    return nullptr;
  }
  // Installed after both checks, so neither failure return leaves a mixer set.
  Platform::Audio::AudioSystem::SetMixer(audio.mixer);
  return std::make_unique<WindowFrontEnd>(std::move(window));
}

}  // namespace CupDuel

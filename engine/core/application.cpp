/*
 * Forwards application facts and commands to the current Runtime. Plain values such as the pause
 * flag, platform and version are read from and written to that runtime's ApplicationState, so a
 * call acts on whichever runtime is current at that moment. Pause and quit listeners and the quit
 * request go to the runtime itself. Reading the culture from the environment stands apart and
 * needs no runtime.
 */
#include "engine/core/application.h"

#include <cstdlib>

#include "engine/core/runtime.h"

namespace Engine {

namespace {
ApplicationState& A() { return Runtime::Current().App(); }
}  // namespace

// The first variable that names a real culture wins; "C", "POSIX" and "C.*" name none, so the
// search moves on. "de_DE.UTF-8" is cut at the dot to "de_DE" and becomes "de-DE".
std::string CultureFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    std::string v = value;
    if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) continue;
    v = v.substr(0, v.find_first_of(".@"));
    auto us = v.find('_');
    if (us != std::string::npos) v[us] = '-';
    if (v.size() >= 2) return v;
  }
  return "en-US";
}

// TryCurrent is tested first, so with no runtime the answer is false and A() is not reached.
bool Application::isPlaying() { return Runtime::TryCurrent() && A().isPlaying; }
int Application::targetFrameRate() { return A().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { A().targetFrameRate = fps; }
bool Application::multiTouchEnabled() { return A().multiTouchEnabled; }
void Application::SetMultiTouchEnabled(bool value) { A().multiTouchEnabled = value; }
bool Application::isPaused() { return A().paused; }
bool Application::isQuitting() { return A().quitting; }
RuntimePlatform Application::platform() { return A().platform; }
bool Application::isMobilePlatform() {
  auto p = A().platform;
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
const std::string& Application::version() { return A().version; }
const std::string& Application::identifier() { return A().identifier; }
const std::string& Application::cultureName() { return A().cultureName; }
const std::string& Application::persistentDataPath() { return A().persistentDataPath; }

Subscription Application::AddPauseListener(std::function<void(bool)> listener) {
  return Runtime::Current().OnApplicationPaused(std::move(listener));
}
Subscription Application::AddQuitListener(std::function<void()> listener) {
  return Runtime::Current().OnApplicationQuit(std::move(listener));
}
void Application::Quit() { Runtime::Current().RequestQuit(); }

void Application::OpenURL(const std::string& url) {
  auto& handler = A().openUrl;
  if (handler)
    handler(url);
  else
    Debug::Log("OpenURL: " + url);
}

}  // namespace Engine

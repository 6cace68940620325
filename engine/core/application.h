#pragma once
// Application facts and callbacks (static access, like the platform's Application class).

#include <functional>
#include <string>

#include "engine/core/event.h"

namespace Engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer, LinuxEditor };

class Application {
 public:
  static bool isPlaying();
  static int targetFrameRate();  // -1: the front end's default
  static void SetTargetFrameRate(int fps);
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool value);
  static bool isPaused();
  static bool isQuitting();
  static RuntimePlatform platform();
  static bool isMobilePlatform();
  static const std::string& version();
  static const std::string& identifier();
  // Device culture such as "en-US", from the environment unless set.
  static const std::string& cultureName();
  static const std::string& persistentDataPath();
  // Callers outside scene objects (services) listen here; components get OnApplicationPause/Quit.
  static Subscription AddPauseListener(std::function<void(bool paused)> listener);
  static Subscription AddQuitListener(std::function<void()> listener);
  static void Quit();
  static void OpenURL(const std::string& url);
};

// Culture name ("en-US") from LC_ALL, LC_MESSAGES and LANG ("en_US.UTF-8"); "en-US" when none says.
std::string CultureFromEnvironment();

struct ApplicationState {
  bool isPlaying = true;
  int targetFrameRate = -1;
  bool multiTouchEnabled = true;
  bool paused = false;
  bool quitting = false;
  bool quitRequested = false;
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string version = "1.0.0";
  std::string identifier = "com.cupduel.game";
  std::string cultureName;
  std::string persistentDataPath;
  std::function<void(const std::string&)> openUrl;  // front end's handler; logged when empty
};

}  // namespace Engine

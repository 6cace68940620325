#pragma once
// The social network's SDK as the game's SDK uses it: initialisation with a completion callback,
// app activation, the limited-event-usage switch and app events. Nothing leaves the machine:
// every call is recorded, and the initialisation completes in a later frame with the outcome a
// test scripted (success by default).

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Engine {
class Runtime;
}

namespace Platform {

class SocialSdk {
 public:
  explicit SocialSdk(Engine::Runtime& runtime);
  // The current runtime's social SDK.
  static SocialSdk& Current();

  void SetLimitEventUsage(bool limited);
  bool LimitEventUsage() const { return _limitEventUsage; }
  // Calls onInitComplete once, in a later frame; IsInitialized() tells the outcome by then.
  void Init(std::function<void()> onInitComplete);
  bool IsInitialized() const { return _initialized; }
  void ActivateApp();
  void LogAppEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {});

  // Script: whether later initialisations succeed.
  void SetInitSucceeds(bool succeeds) { _initSucceeds = succeeds; }

  // Every call in order: "SetLimitEventUsage(false)", "Init", "ActivateApp", "LogAppEvent(name)".
  const std::vector<std::string>& Calls() const { return _calls; }
  int CountOf(const std::string& call) const;

 private:
  bool _limitEventUsage = false;
  bool _initialized = false;
  bool _initSucceeds = true;
  std::vector<std::string> _calls;
};

}  // namespace Platform

#pragma once
// The in-game debug console as its users see it: a service manager that registers the console's
// services and hands out the console, the console's initialisation, its enabling trigger (the
// gesture that opens it) and its assertions. This stand-in draws nothing; it keeps the state and
// records every call.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
class Runtime;
}

namespace Platform {

class DebugConsole;

// The per-runtime service manager of the console.
class DebugServiceManager {
 public:
  explicit DebugServiceManager(Engine::Runtime& runtime);
  ~DebugServiceManager();
  DebugServiceManager(const DebugServiceManager&) = delete;
  DebugServiceManager& operator=(const DebugServiceManager&) = delete;

  static DebugServiceManager& Current();

  void RegisterServices();
  bool ServicesRegistered() const { return _registered; }
  // The console, made on the first request once the services are registered; null before.
  DebugConsole* GetConsoleService();
  // The console if it exists; it may be absent.
  DebugConsole* Console() const { return _console.get(); }

  const std::vector<std::string>& Calls() const { return _calls; }

  // The console's commands, by name; a command added again replaces the earlier one. Kept by the
  // manager so that modules can add theirs before the console is made.
  void AddCommand(const std::string& name, std::function<void()> action);
  void RemoveCommand(const std::string& name);
  bool HasCommand(const std::string& name) const { return _commands.count(name) != 0; }
  std::vector<std::string> CommandNames() const;
  // Runs the named command; false (and nothing run) for a name no one added.
  bool RunCommand(const std::string& name);

 private:
  friend class DebugConsole;
  std::map<std::string, std::function<void()>> _commands;
  bool _registered = false;
  std::unique_ptr<DebugConsole> _console;
  std::vector<std::string> _calls;
};

class DebugConsole {
 public:
  // The current runtime's console; null until the service manager made it.
  static DebugConsole* Instance();

  void Initialize();
  bool Initialized() const { return _initialized; }
  bool TriggerEnabled() const { return _triggerEnabled; }
  void SetTriggerEnabled(bool enabled);

  // A failed assertion is recorded with its context; nothing is thrown.
  void AssertNotNull(const void* value, const std::string& fieldName, const std::string& context);
  void Assert(bool condition, const std::string& message, const std::string& context);
  const std::vector<std::string>& FailedAssertions() const { return _failed; }

 private:
  friend class DebugServiceManager;
  explicit DebugConsole(DebugServiceManager& manager) : _manager(manager) {}
  DebugServiceManager& _manager;
  bool _initialized = false;
  bool _triggerEnabled = false;
  std::vector<std::string> _failed;
};

}  // namespace Platform

/*
 * Keeps a debug console's state in memory and logs calls made to it. The manager owns the console,
 * the commands and the call log, into which the console writes through its reference.
 * RegisterServices() must come before GetConsoleService(), which otherwise returns null; commands
 * need neither.
 */
#include "platform/debug_console/debug_console.h"

#include "engine/core/runtime.h"

namespace Platform {

DebugServiceManager::DebugServiceManager(Engine::Runtime&) {}

// Defined here because destroying the unique_ptr needs the complete DebugConsole, which the header
// only declares ahead of the manager.
DebugServiceManager::~DebugServiceManager() = default;

DebugServiceManager& DebugServiceManager::Current() {
  return Engine::Runtime::Current().Service<DebugServiceManager>();
}

void DebugServiceManager::RegisterServices() {
  _calls.push_back("RegisterServices");
  _registered = true;
}

DebugConsole* DebugServiceManager::GetConsoleService() {
  _calls.push_back("GetConsoleService");
  if (!_registered) return nullptr;
  // The constructor is private and open to this class as a friend; make_unique could not reach it.
  if (!_console) _console.reset(new DebugConsole(*this));
  return _console.get();
}

void DebugServiceManager::AddCommand(const std::string& name, std::function<void()> action) {
  if (name.empty() || !action) return;
  _commands[name] = std::move(action);
}

void DebugServiceManager::RemoveCommand(const std::string& name) { _commands.erase(name); }

std::vector<std::string> DebugServiceManager::CommandNames() const {
  // The map keeps its keys sorted, so names come out in alphabetical order, not in the order they
  // were added.
  std::vector<std::string> names;
  for (const auto& [name, action] : _commands) names.push_back(name);
  return names;
}

bool DebugServiceManager::RunCommand(const std::string& name) {
  auto it = _commands.find(name);
  if (it == _commands.end()) return false;
  _calls.push_back("RunCommand(" + name + ")");
  auto action = it->second;  // the command may replace or remove itself
  action();
  return true;
}

// Looks up without creating anything: a missing runtime, manager or console each gives null.
DebugConsole* DebugConsole::Instance() {
  auto* runtime = Engine::Runtime::TryCurrent();
  if (!runtime) return nullptr;
  auto* manager = runtime->TryService<DebugServiceManager>();
  return manager ? manager->Console() : nullptr;
}

void DebugConsole::Initialize() {
  _manager._calls.push_back("Initialize");
  _initialized = true;
}

void DebugConsole::SetTriggerEnabled(bool enabled) {
  _manager._calls.push_back(std::string("SetTriggerEnabled(") + (enabled ? "true" : "false") + ")");
  _triggerEnabled = enabled;
}

void DebugConsole::AssertNotNull(const void* value, const std::string& fieldName, const std::string& context) {
  if (!value) _failed.push_back(context + ": " + fieldName + " is null");
}

void DebugConsole::Assert(bool condition, const std::string& message, const std::string& context) {
  if (!condition) _failed.push_back(context + ": " + message);
}

}  // namespace Platform

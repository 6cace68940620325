/*
 * Formats tagged messages and writes them to the engine's log through one process-wide instance.
 * That instance holds the level: Debug, Info, Warn, Error and both Exception forms ask Admits
 * before writing, while Notice and Editor write whatever the level is.
 */
#include "sdk/core/log.h"

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace Orv::Components {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "Error";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Info: return "Info";
    case LogLevel::Debug: return "Debug";
  }
  return "Unknown";
}

std::string Log::Format(std::string_view tag, std::string_view level, std::string_view message) {
  std::string line;
  // The 8 extra characters are the fixed ones: "[", "]Orv/" and ": ".
  line.reserve(tag.size() + level.size() + message.size() + 8);
  line += '[';
  line += level;
  line += "]Orv/";
  line += tag;
  line += ": ";
  line += message;
  return line;
}

void Log::Debug(const LogMessage& message, std::string_view tag) {
  // The level is checked first, so a refused message never has its text fetched or formatted.
  if (Admits(LogLevel::Debug)) Engine::Debug::Log(Format(tag, "DEBUG", message.Text()));
}

void Log::Info(const LogMessage& message, std::string_view tag) {
  if (Admits(LogLevel::Info)) Engine::Debug::Log(Format(tag, "INFO", message.Text()));
}

void Log::Warn(const LogMessage& message, std::string_view tag) {
  if (Admits(LogLevel::Warning)) Engine::Debug::LogWarning(Format(tag, "WARN", message.Text()));
}

void Log::Error(const LogMessage& message, std::string_view tag) {
  if (Admits(LogLevel::Error)) Engine::Debug::LogError(Format(tag, "ERROR", message.Text()));
}

// typeid on the reference gives the thrown object's dynamic type, so a derived exception shows its
// own name. The tag is not used.
void Log::Exception(const std::exception& exception, std::string_view) {
  if (Admits(LogLevel::Error))
    Engine::Debug::LogError(Engine::SimpleTypeName(typeid(exception)) + ": " + exception.what());
}

void Log::Exception(const LogMessage& message, std::string_view tag) { Error(message, tag); }

void Log::Notice(const LogMessage& message, std::string_view tag) {
  Engine::Debug::LogWarning(Format(tag, "WARN", message.Text()));
}

void Log::Editor(const LogMessage& message, std::string_view tag) {
  Engine::Debug::Log(Format(tag, "EDITOR", message.Text()));
}

Log& Log::Instance() {
  // Never destroyed: a worker may write during the process's own exit.
  static Log* const log = new Log();
  return *log;
}

// Resets only the level; the instance and references to it stay valid.
void Log::ResetInstance() { Instance().SetLogLevel(LogLevel::Error); }

// The second argument has no effect here.
void Log::SetLogLevel(LogLevel level, bool) { _level.store(static_cast<int>(level)); }

}  // namespace Orv::Components

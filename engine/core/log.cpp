/*
 * Filters log lines by level and passes the rest to one process-wide sink, or to standard error
 * when that sink is empty. The sink and the minimum level are shared state behind a single mutex.
 * LogCapture swaps in its own sink and level, stores the lines under a separate mutex, and puts
 * the old pair back when destroyed. Nested captures therefore have to end in the reverse order of
 * their creation.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace Engine {
namespace {

// A function-local static is built on first use, so logging also works during the static
// initialization of other files.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
// The reference is to be used with SinkMutex held; the same goes for MinLevel.
LogSink& CurrentSink() {
  static LogSink sink;
  return sink;
}
LogLevel& MinLevel() {
  static LogLevel level = LogLevel::Info;
  return level;
}

// Builds the whole line first so that text and newline go out in one write. The 12 spare bytes
// cover the longest prefix, "Warning: " (9), and the newline.
void WriteStderr(LogLevel level, std::string_view message) {
  std::string line;
  line.reserve(message.size() + 12);
  if (level == LogLevel::Warning) line += "Warning: ";
  if (level == LogLevel::Error) line += "Error: ";
  line.append(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  // Reached by a value cast from outside the enumerators.
  return "Unknown";
}

namespace Debug {

void Write(LogLevel level, std::string_view message) {
  LogSink sink;
  {
    std::lock_guard lock(SinkMutex());
    if (level < MinLevel()) return;
    // The sink is copied here and called after the lock is released. The mutex is not recursive,
    // so a sink that logs or replaces the sink would otherwise deadlock.
    sink = CurrentSink();
  }
  if (sink) {
    sink(level, message);
  } else {
    // Taken again so that lines from several threads do not mix on standard error.
    std::lock_guard lock(SinkMutex());
    WriteStderr(level, message);
  }
}

void Log(std::string_view message) { Write(LogLevel::Info, message); }
void LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
void LogError(std::string_view message) { Write(LogLevel::Error, message); }
void LogDebug(std::string_view message) { Write(LogLevel::Debug, message); }

void SetMinimumLevel(LogLevel level) {
  std::lock_guard lock(SinkMutex());
  MinLevel() = level;
}
LogLevel MinimumLevel() {
  std::lock_guard lock(SinkMutex());
  return MinLevel();
}

LogSink SetSink(LogSink sink) {
  std::lock_guard lock(SinkMutex());
  LogSink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

}  // namespace Debug

LogCapture::LogCapture() {
  _previousLevel = Debug::MinimumLevel();
  // Lowered so that debug lines, dropped by default, are captured too.
  Debug::SetMinimumLevel(LogLevel::Debug);
  _previous = Debug::SetSink([this](LogLevel level, std::string_view message) {
    std::lock_guard lock(_mutex);
    // The view is copied into a string because its text need not outlive the call.
    _entries.push_back({level, std::string(message)});
  });
}

LogCapture::~LogCapture() {
  Debug::SetSink(std::move(_previous));
  Debug::SetMinimumLevel(_previousLevel);
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(_mutex);
  return _entries;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (auto& e : _entries) out.push_back(e.message);
  return out;
}

std::vector<std::string> LogCapture::Lines(LogLevel level) const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (auto& e : _entries)
    if (e.level == level) out.push_back(e.message);
  return out;
}

// An empty fragment matches as soon as there is one entry.
bool LogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(_mutex);
  for (auto& e : _entries)
    if (e.message.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(_mutex);
  for (auto& e : _entries)
    if (e.level == level && e.message.find(fragment) != std::string::npos) return true;
  return false;
}

size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(_mutex);
  size_t n = 0;
  for (auto& e : _entries)
    if (e.level == level) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(_mutex);
  _entries.clear();
}

}  // namespace Engine

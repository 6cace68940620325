#pragma once
// The engine's leveled log. One process-wide sink (standard error by default); tests capture it.
// Thread-safe: worker threads may log.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* LogLevelName(LogLevel level);

struct LogEntry {
  LogLevel level;
  std::string message;
};

using LogSink = std::function<void(LogLevel, std::string_view)>;

namespace Debug {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogDebug(std::string_view message);
void Write(LogLevel level, std::string_view message);

// Lines below this level are dropped before they reach the sink. Default: Info.
void SetMinimumLevel(LogLevel level);
LogLevel MinimumLevel();

// Replaces the sink; returns the previous one. An empty sink restores standard error.
LogSink SetSink(LogSink sink);
}  // namespace Debug

// Captures every line written while it lives (and still forwards nothing to standard error).
// Nested captures stack: the innermost one receives the lines.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> Entries() const;
  std::vector<std::string> Lines() const;  // messages only
  std::vector<std::string> Lines(LogLevel level) const;
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  size_t Count(LogLevel level) const;
  void Clear();

 private:
  mutable std::mutex _mutex;
  std::vector<LogEntry> _entries;
  LogSink _previous;
  LogLevel _previousLevel;
};

}  // namespace Engine

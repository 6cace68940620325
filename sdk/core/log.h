#pragma once
// The SDK's logger: one level that filters four severities, and one line format,
// "[{level}]Orv/{caller}: {message}", handed to the engine's log. Thread-safe.

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sdk/core/invariant_text.h"

namespace Orv::Components {

enum class LogLevel : int {
  Error = 0,
  Warning = 1,
  Info = 2,
  Debug = 3,
};

const char* LogLevelName(LogLevel level);

// A message of any printable type, turned into its text form: texts as they are, null as the
// empty text, numbers in the invariant form, flags as "True" or "False".
class LogMessage {
 public:
  LogMessage(std::string_view text) : _text(text) {}
  LogMessage(const std::string& text) : _text(text) {}
  LogMessage(const char* text) : _text(text ? text : "") {}
  LogMessage(std::nullptr_t) {}
  LogMessage(bool flag) : _text(flag ? "True" : "False") {}
  template <class Number, std::enable_if_t<std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>, int> = 0>
  LogMessage(Number number) {
    if constexpr (std::is_floating_point_v<Number>) {
      _text = Internal::Utils::InvariantText::Format(number);
    } else {
      _text = Internal::Utils::InvariantText::Format(static_cast<int64_t>(number));
    }
  }
  const std::string& Text() const { return _text; }

 private:
  std::string _text;
};

// The SDK's logger belongs to the process, not to a runtime: worker tasks (retries, probes) may
// still write while a runtime ends, after the runtime's own singletons are gone.
class Log {
 public:
  static Log& Instance();
  // Back to the fresh level, Error (tests).
  static void ResetInstance();

  void Debug(const LogMessage& message, std::string_view tag);
  void Info(const LogMessage& message, std::string_view tag);
  void Warn(const LogMessage& message, std::string_view tag);
  void Error(const LogMessage& message, std::string_view tag);
  // An exception object goes to the engine's error channel with its type and text; any other
  // message is written as an Error line.
  void Exception(const std::exception& exception, std::string_view tag);
  void Exception(const LogMessage& message, std::string_view tag);
  // A warning written at every level: for the few facts a player's log must show (a service that
  // cannot be reached, and that it answers again).
  void Notice(const LogMessage& message, std::string_view tag);
  // Written at every level.
  void Editor(const LogMessage& message, std::string_view tag);

  // `force` has no effect; kept for callers that pass it.
  void SetLogLevel(LogLevel level, bool force = false);
  LogLevel GetLogLevel() const { return static_cast<LogLevel>(_level.load()); }
  // The level as a whole number, which may lie outside 0-3: above 3 writes every severity,
  // below 0 only Editor lines.
  void SetLevelValue(int level) { _level.store(level); }
  int LevelValue() const { return _level.load(); }

  static std::string Format(std::string_view tag, std::string_view level, std::string_view message);

 private:
  Log() = default;
  bool Admits(LogLevel severity) const { return _level.load() >= static_cast<int>(severity); }

  std::atomic<int> _level{static_cast<int>(LogLevel::Error)};
};

// The SDK's one catch-and-report path: runs `work`; an exception it throws is written through the
// SDK's logger under `tag` (as Log::Exception writes it: its type and text) and goes no further.
// False when `work` threw.
template <class Work>
bool ReportFailure(std::string_view tag, Work&& work) {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& e) {
    Log::Instance().Exception(e, tag);
    return false;
  }
}

}  // namespace Orv::Components

/*
 * Checks which lines the logger lets through and in what form, by writing messages and reading
 * back what a LogCapture received from the engine's log. The logger and its level belong to the
 * process, so the fixture restores the level after each test. The fixture tests set a level,
 * write, and compare captured lines or entries. The last test works without the fixture: a worker
 * thread writes without pause while runtimes are created and destroyed around it.
 */
#include "sdk/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

using Orv::Components::Log;
using Orv::Components::LogLevel;

namespace {

class LogTest : public ::testing::Test {
 protected:
  // Without this a test that ends at Debug or at -1 would change which lines the next test sees.
  void TearDown() override { Log::Instance().SetLogLevel(LogLevel::Error); }
  Log& log = Log::Instance();
  Engine::LogCapture capture;
};

TEST_F(LogTest, EachSeverityHasItsTagAndChannel) {
  log.SetLogLevel(LogLevel::Debug);
  log.Debug("d", "Caller");
  log.Info("Checking internet connection...", "CheckInternetConnection");
  log.Warn("w", "Caller");
  log.Error("e", "Caller");
  log.Editor("x", "Caller");
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].message, "[DEBUG]Orv/Caller: d");
  EXPECT_EQ(entries[1].message, "[INFO]Orv/CheckInternetConnection: Checking internet connection...");
  EXPECT_EQ(entries[2].message, "[WARN]Orv/Caller: w");
  EXPECT_EQ(entries[3].message, "[ERROR]Orv/Caller: e");
  EXPECT_EQ(entries[4].message, "[EDITOR]Orv/Caller: x");
  // Debug, Info and Editor lines all arrive at the engine's Info level, so the bracketed word is
  // what tells them apart there.
  EXPECT_EQ(entries[0].level, Engine::LogLevel::Info);
  EXPECT_EQ(entries[1].level, Engine::LogLevel::Info);
  EXPECT_EQ(entries[2].level, Engine::LogLevel::Warning);
  EXPECT_EQ(entries[3].level, Engine::LogLevel::Error);
  EXPECT_EQ(entries[4].level, Engine::LogLevel::Info);
}

struct LevelCase {
  int level;
  std::vector<std::string> written;  // the severities that appear, in call order
};

// Debug, Info, Warn, Error, Exception and Editor are written at each level; the tests compare
// whole numbers, so levels outside 0-3 work too.
TEST_F(LogTest, LevelFiltersSeverities) {
  // A severity passes when the level is at least its number. At level 1, Warning (1) and Error (0)
  // pass while Info (2) and Debug (3) do not. At -1 even Error and the exception object are held
  // back, and Editor alone remains.
  const LevelCase cases[] = {
      {-1, {"EDITOR"}},
      {0, {"ERROR", "EXCEPTION", "EDITOR"}},
      {1, {"WARN", "ERROR", "EXCEPTION", "EDITOR"}},
      {2, {"INFO", "WARN", "ERROR", "EXCEPTION", "EDITOR"}},
      {3, {"DEBUG", "INFO", "WARN", "ERROR", "EXCEPTION", "EDITOR"}},
      {7, {"DEBUG", "INFO", "WARN", "ERROR", "EXCEPTION", "EDITOR"}},
  };
  for (const auto& c : cases) {
    // The capture is shared by the rows, so lines of the previous level must go first.
    capture.Clear();
    log.SetLevelValue(c.level);
    log.Debug("m", "T");
    log.Info("m", "T");
    log.Warn("m", "T");
    log.Error("m", "T");
    log.Exception(std::runtime_error("m"), "T");
    log.Editor("m", "T");
    std::vector<std::string> written;
    // An exception object's line starts with its type and has no bracket. The other lines are cut
    // to the word in brackets: in "[WARN]Orv/T: m" the bracket closes at index 5, so four
    // characters from index 1 give "WARN".
    for (const auto& line : capture.Lines()) {
      if (line.rfind("runtime_error", 0) == 0)
        written.push_back("EXCEPTION");
      else
        written.push_back(line.substr(1, line.find(']') - 1));
    }
    EXPECT_EQ(written, c.written) << "level " << c.level;
    EXPECT_EQ(log.LevelValue(), c.level);
  }
}

TEST_F(LogTest, AFreshLevelIsError) {
  Log::ResetInstance();
  EXPECT_EQ(Log::Instance().GetLogLevel(), LogLevel::Error);
  Log::Instance().Info("hidden", "T");
  Log::Instance().Warn("hidden", "T");
  EXPECT_EQ(capture.Lines().size(), 0u);
}

TEST_F(LogTest, MessagesOfAnyTypeInTheirTextForm) {
  log.SetLogLevel(LogLevel::Info);
  log.Info(nullptr, "T");
  log.Info(static_cast<const char*>(nullptr), "T");
  log.Info(2.5, "T");
  log.Info(-7, "T");
  // LogMessage has a constructor of its own for bool and bars bool from the number template, so a
  // flag reads "True" and not "1".
  log.Info(true, "T");
  log.Info(std::string("text"), "T");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[INFO]Orv/T: ", "[INFO]Orv/T: ", "[INFO]Orv/T: 2.5",
                                                       "[INFO]Orv/T: -7", "[INFO]Orv/T: True", "[INFO]Orv/T: text"}));
}

TEST_F(LogTest, ExceptionObjectsAndTexts) {
  // The tag is dropped for an exception object: its line holds the type without namespace and the
  // text.
  log.Exception(std::invalid_argument("Invalid Ad Unit"), "Ignored");
  log.Exception("Unable to parse ATT status", "ATTAuthorizationStatusChanged");
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, "invalid_argument: Invalid Ad Unit");
  EXPECT_EQ(entries[1].message, "[ERROR]Orv/ATTAuthorizationStatusChanged: Unable to parse ATT status");
  EXPECT_EQ(entries[0].level, Engine::LogLevel::Error);
  EXPECT_EQ(entries[1].level, Engine::LogLevel::Error);
}

TEST_F(LogTest, TheGuardReportsAThrownExceptionAsTheLoggerWouldAndStopsIt) {
  int ran = 0;
  EXPECT_TRUE(Orv::Components::ReportFailure("Fine", [&] { ++ran; }));
  EXPECT_FALSE(Orv::Components::ReportFailure("Awake", [&] {
    ++ran;
    throw std::runtime_error("cannot create the cache folder");
  }));
  EXPECT_EQ(ran, 2);
  auto entries = capture.Entries();
  // One entry for two calls: work that succeeds leaves nothing in the log.
  ASSERT_EQ(entries.size(), 1u);
  // Logging the same exception directly supplies the expected text, so this test need not spell
  // out the format.
  log.Exception(std::runtime_error("cannot create the cache folder"), "Awake");
  auto direct = capture.Entries();
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(entries[0].message, direct[1].message);
  EXPECT_EQ(entries[0].level, Engine::LogLevel::Error);
  // Below the Error level nothing is written, as for the logger itself.
  log.SetLevelValue(-1);
  // The exception is still stopped and the result is still false; just the line is missing, so the
  // count stays at 2.
  EXPECT_FALSE(Orv::Components::ReportFailure("Quiet", [] { throw std::logic_error("x"); }));
  EXPECT_EQ(capture.Entries().size(), 2u);
}

TEST_F(LogTest, SetAndGetTheLevel) {
  log.SetLogLevel(LogLevel::Warning, true);
  EXPECT_EQ(log.GetLogLevel(), LogLevel::Warning);
  EXPECT_STREQ(Orv::Components::LogLevelName(LogLevel::Debug), "Debug");
}

// A retry or probe on a worker may still write while a runtime ends; under the sanitizer a logger
// that went with the runtime shows as a use after free here.
TEST(LogLifetime, AWorkerWritingWhileRuntimesEndKeepsOneLiveLogger) {
  Engine::LogCapture capture;
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread worker([&] {
    while (!stop) {
      Log::Instance().Error("still here", "Worker");
      ++written;
    }
  });
  const Log* first = nullptr;
  for (int round = 0; round < 20; ++round) {
    Engine::Runtime runtime;
    const Log* current = &Log::Instance();
    if (!first) first = current;
    EXPECT_EQ(current, first) << "round " << round;
    // Ten more writes must land while this runtime is alive, so that its end at the closing brace
    // meets a busy worker. With 40 written so far, the loop waits for 50.
    const int before = written;
    while (written < before + 10) std::this_thread::yield();
  }
  // The flag must be set before the join, or the worker's loop would not end and the join would
  // block.
  stop = true;
  worker.join();
  EXPECT_TRUE(capture.Contains("still here"));
}

}  // namespace

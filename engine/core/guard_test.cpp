/*
 * Exercises the exception guards and the scoped flag. The guard tests run callbacks that return or
 * throw, then compare the result and the error lines with the expected text. A LogCapture has to
 * be alive before the guarded call, since it collects lines by replacing the process-wide sink.
 * The flag test needs no log and watches a plain bool.
 */
#include "engine/core/guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/scoped_flag.h"

using namespace Engine;

namespace {

TEST(GuardTest, LogsWhatThrowsWithWhoAndWhatAndReportsCompletion) {
  struct Case {
    const char* who;
    int kind;  // 0: returns, 1: std::exception, 2: something else
    bool completes;
    const char* line;
  };
  const Case cases[] = {
      {"Box", 0, true, nullptr},
      {"Box", 1, false, "Exception in Box.OnOpened: boom"},
      {"", 1, false, "Exception in OnOpened: boom"},
      {"Box", 2, false, "Unknown exception in Box.OnOpened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "completes");
    // A fresh capture per case keeps lines of earlier cases out of the exact comparison below.
    LogCapture log;
    bool ran = false;
    bool completed = Guard(c.who, "OnOpened", [&] {
      ran = true;
      if (c.kind == 1) throw std::runtime_error("boom");
      // An int is not a std::exception, so it lands in the catch-all branch, which has no message
      // to pass on.
      if (c.kind == 2) throw 42;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(completed, c.completes);
    if (c.line) {
      EXPECT_EQ(log.Lines(LogLevel::Error), (std::vector<std::string>{c.line}));
    } else {
      EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    }
  }
}

TEST(GuardTest, GuardAtBuildsThePlaceOnlyWhenSomethingThrows) {
  LogCapture log;
  int described = 0;
  auto describe = [&] {
    ++described;
    return std::string("a handler of signal 'Score'");
  };
  EXPECT_TRUE(GuardAt(describe, [] {}));
  EXPECT_EQ(described, 0);
  EXPECT_FALSE(GuardAt(describe, [] { throw std::runtime_error("boom"); }));
  EXPECT_FALSE(GuardAt(describe, [] { throw 1; }));
  // Two throwing calls give two descriptions; the completed call before them added none.
  EXPECT_EQ(described, 2);
  EXPECT_EQ(log.Lines(LogLevel::Error), (std::vector<std::string>{"Exception in a handler of signal 'Score': boom",
                                                                  "Unknown exception in a handler of signal 'Score'"}));
}

TEST(ScopedFlagTest, SetsForTheScopeAndRestoresAlsoOnException) {
  // Starting from true as well shows that the old value comes back, not simply false.
  for (bool initial : {false, true}) {
    SCOPED_TRACE(initial);
    bool flag = initial;
    {
      ScopedFlag set(flag, !initial);
      EXPECT_EQ(flag, !initial);
      {
        ScopedFlag nested(flag, initial);
        EXPECT_EQ(flag, initial);
      }
      EXPECT_EQ(flag, !initial);
    }
    EXPECT_EQ(flag, initial);
    try {
      // Unwinding destroys the flag's guard before the handler is entered.
      ScopedFlag set(flag, !initial);
      throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(flag, initial);
  }
  bool plain = false;
  {
    ScopedFlag set(plain);
    EXPECT_TRUE(plain);
  }
  EXPECT_FALSE(plain);
}

}  // namespace

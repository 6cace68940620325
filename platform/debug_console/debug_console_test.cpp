/*
 * Tests the debug console and the service manager that hands it out. Each test builds an
 * Engine::Runtime before it touches the manager, since the console's life ends with the runtime it
 * was made in. The manager logs calls by name, and the tests compare that log as well as the
 * results.
 */
#include "platform/debug_console/debug_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace {

TEST(DebugConsole, ExistsOnlyAfterRegistrationAndRequest) {
  Engine::Runtime runtime;
  EXPECT_EQ(Platform::DebugConsole::Instance(), nullptr);
  auto& manager = Platform::DebugServiceManager::Current();
  EXPECT_EQ(manager.GetConsoleService(), nullptr);  // services not registered yet
  manager.RegisterServices();
  Platform::DebugConsole* console = manager.GetConsoleService();
  ASSERT_NE(console, nullptr);
  // Asking twice must give the same object, which is also the one Instance() finds.
  EXPECT_EQ(manager.GetConsoleService(), console);
  EXPECT_EQ(Platform::DebugConsole::Instance(), console);
  // The request that returned null is logged too, while Current() and Instance() leave no entry.
  EXPECT_EQ(manager.Calls(), (std::vector<std::string>{"GetConsoleService", "RegisterServices", "GetConsoleService",
                                                       "GetConsoleService"}));
}

TEST(DebugConsole, CommandsRunByNameAndALaterAddReplaces) {
  Engine::Runtime runtime;
  auto& manager = Platform::DebugServiceManager::Current();
  std::vector<std::string> ran;
  manager.AddCommand("B", [&] { ran.push_back("b"); });  // before the console exists
  manager.AddCommand("A", [&] { ran.push_back("a"); });
  manager.AddCommand("", [&] { ran.push_back("nameless"); });
  // An empty name and a null function are both refused: neither is listed, and running either
  // answers false.
  manager.AddCommand("Empty", nullptr);
  // The names come back sorted, although B was added first.
  EXPECT_EQ(manager.CommandNames(), (std::vector<std::string>{"A", "B"}));
  struct Case {
    const char* name;
    bool known;
  };
  for (const Case& c : {Case{"A", true}, Case{"B", true}, Case{"C", false}, Case{"", false}, Case{"Empty", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager.RunCommand(c.name), c.known);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  manager.AddCommand("A", [&] { ran.push_back("a2"); });
  EXPECT_TRUE(manager.RunCommand("A"));
  EXPECT_EQ(ran.back(), "a2");
  // A command that removes itself while it runs.
  manager.AddCommand("Once", [&] {
    // The command's entry goes before its body has finished, and the body still uses its captures,
    // so RunCommand has to keep the function alive until it returns.
    manager.RemoveCommand("Once");
    ran.push_back("once");
  });
  EXPECT_TRUE(manager.RunCommand("Once"));
  EXPECT_FALSE(manager.RunCommand("Once"));
  EXPECT_EQ(ran.back(), "once");
  manager.RemoveCommand("B");
  EXPECT_FALSE(manager.HasCommand("B"));
}

TEST(DebugConsole, TriggerInitialisationAndAssertions) {
  Engine::Runtime runtime;
  auto& manager = Platform::DebugServiceManager::Current();
  manager.RegisterServices();
  auto* console = manager.GetConsoleService();
  EXPECT_FALSE(console->TriggerEnabled());
  console->Initialize();
  console->SetTriggerEnabled(true);
  EXPECT_TRUE(console->Initialized());
  EXPECT_TRUE(console->TriggerEnabled());
  int value = 1;
  console->AssertNotNull(&value, "_value", "Orv");
  console->AssertNotNull(nullptr, "_panel", "Orv");
  console->Assert(true, "fine", "Orv");
  console->Assert(false, "broken", "Orv");
  // Only the failing checks leave a text, in call order and led by the last argument.
  EXPECT_EQ(console->FailedAssertions(), (std::vector<std::string>{"Orv: _panel is null", "Orv: broken"}));
  EXPECT_EQ(manager.Calls().back(), "SetTriggerEnabled(true)");
}

TEST(DebugConsole, GoneWithItsRuntime) {
  {
    Engine::Runtime runtime;
    auto& manager = Platform::DebugServiceManager::Current();
    manager.RegisterServices();
    // Without this request no console would exist, and the null check below would prove nothing.
    manager.GetConsoleService();
  }
  Engine::Runtime next;
  EXPECT_EQ(Platform::DebugConsole::Instance(), nullptr);
}

}  // namespace

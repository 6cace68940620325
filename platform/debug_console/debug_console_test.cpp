#include "platform/debug_console/debug_console.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(manager.GetConsoleService(), console);
  EXPECT_EQ(Platform::DebugConsole::Instance(), console);
  EXPECT_EQ(manager.Calls(), (std::vector<std::string>{"GetConsoleService", "RegisterServices", "GetConsoleService",
                                                       "GetConsoleService"}));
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
  EXPECT_EQ(console->FailedAssertions(), (std::vector<std::string>{"Orv: _panel is null", "Orv: broken"}));
  EXPECT_EQ(manager.Calls().back(), "SetTriggerEnabled(true)");
}

TEST(DebugConsole, GoneWithItsRuntime) {
  {
    Engine::Runtime runtime;
    auto& manager = Platform::DebugServiceManager::Current();
    manager.RegisterServices();
    manager.GetConsoleService();
  }
  Engine::Runtime next;
  EXPECT_EQ(Platform::DebugConsole::Instance(), nullptr);
}

}  // namespace

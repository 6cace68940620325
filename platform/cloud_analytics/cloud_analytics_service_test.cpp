#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/testing/temporary_folder.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"

using namespace Platform;

TEST(CloudAnalytics, EventsAreKeptAndAppendedAsJsonLines) {
  Engine::Testing::TemporaryFolder folder("cupduel-ca");
  std::string dir = folder.Path().string();
  std::string file = dir + "/cloud_analytics.jsonl";
  {
    CloudAnalyticsService service(file);
    service.LogEvent("remote_config_activated");
    service.LogEvent("level_end", {{"level", 301LL}, {"ratio", 0.5}, {"mode", std::string("quick")}});
    Engine::LogCapture log;
    service.LogEvent("bad name!");
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 1u);
    EXPECT_EQ(service.Count("remote_config_activated"), 1u);
    EXPECT_EQ(service.Events().size(), 2u);
    EXPECT_EQ(service.InstanceId().size(), 32u);
  }
  std::ifstream in(file);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, third));
  auto a = nlohmann::json::parse(first);
  auto b = nlohmann::json::parse(second);
  EXPECT_EQ(a["event"], "remote_config_activated");
  EXPECT_TRUE(a["parameters"].empty());
  EXPECT_EQ(b["parameters"]["level"], 301);
  EXPECT_EQ(b["parameters"]["ratio"], 0.5);
  EXPECT_EQ(b["parameters"]["mode"], "quick");
}

TEST(CloudAnalytics, EventNameRules) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (Case c : {Case{"remote_config_activated", true}, Case{"a", true}, Case{"", false}, Case{"1st", false},
                 Case{"with space", false}, Case{"x1234567890123456789012345678901234567890", false}}) {
    EXPECT_EQ(IsValidAnalyticsEventName(c.name), c.valid) << c.name;
  }
}

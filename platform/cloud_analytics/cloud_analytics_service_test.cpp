/*
 * Checks the analytics service through its public calls and through the files it leaves behind.
 * The file tests work in temporary folders and build services on the same path to stand for runs
 * of one installation. The others cover the rules for event names and the limit on events kept in
 * memory.
 */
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
    // One parameter of each type the variant can hold, read back below from the JSON.
    service.LogEvent("level_end", {{"level", 301LL}, {"ratio", 0.5}, {"mode", std::string("quick")}});
    // Capture starts after the valid events, so the one warning counted belongs to the bad name.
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
  // A third read must fail: the rejected event left no line.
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
  // The last name has 1 + 40 = 41 characters, one over the limit.
  for (Case c : {Case{"remote_config_activated", true}, Case{"a", true}, Case{"", false}, Case{"1st", false},
                 Case{"with space", false}, Case{"x1234567890123456789012345678901234567890", false}}) {
    EXPECT_EQ(IsValidAnalyticsEventName(c.name), c.valid) << c.name;
  }
}

TEST(CloudAnalytics, TheInstanceIdIsTheInstallationsAndKeptInItsDataFolder) {
  // mkdtemp writes the folder's real name over the X's, so it needs a writable array.
  char tmpl[] = "/tmp/cupduel-ca-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string file = dir + "/cloud_analytics.jsonl";
  std::string first = CloudAnalyticsService(file).InstanceId();
  EXPECT_EQ(first.size(), 32u);
  // This is a new service object, so the same id can only have come from the file.
  EXPECT_EQ(CloudAnalyticsService(file).InstanceId(), first);
  // An unreadable id is replaced, and the new one kept.
  std::ofstream(dir + "/" + CloudAnalyticsService::kInstanceIdFile) << "not an id\n";
  std::string replaced = CloudAnalyticsService(file).InstanceId();
  EXPECT_EQ(replaced.size(), 32u);
  EXPECT_NE(replaced, "not an id");
  // Building once more shows that the replacement was written and not just returned.
  EXPECT_EQ(CloudAnalyticsService(file).InstanceId(), replaced);
  // Without a data folder every instance has its own.
  EXPECT_NE(CloudAnalyticsService().InstanceId(), CloudAnalyticsService().InstanceId());
  std::filesystem::remove_all(dir);
}

TEST(CloudAnalytics, MemoryKeepsTheLastEventsAndEveryCount) {
  CloudAnalyticsService service;
  // 200 + 250 = 450 events numbered 0 to 449. The last 200 are kept, so the oldest one left is
  // number 250.
  const size_t logged = CloudAnalyticsService::kKeptEvents + 250;
  for (size_t i = 0; i < logged; ++i) service.LogEvent(i % 2 ? "odd" : "even", {{"i", static_cast<long long>(i)}});
  auto events = service.Events();
  ASSERT_EQ(events.size(), CloudAnalyticsService::kKeptEvents);
  EXPECT_EQ(std::get<long long>(events.front().parameters.at("i")), 250);
  EXPECT_EQ(std::get<long long>(events.back().parameters.at("i")), static_cast<long long>(logged - 1));
  EXPECT_EQ(service.Count("odd") + service.Count("even"), logged);
  // Numbers 0 to 449 hold as many odd as even values, 225 each, including those no longer kept.
  EXPECT_EQ(service.Count("odd"), logged / 2);
}

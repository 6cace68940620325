/*
 * Tests the remote config service end to end, with source files in a temporary folder and an
 * engine runtime driven by a fake clock. A typical test writes a source, builds a service on the
 * runtime's dispatcher, fetches while pumping frames, and then checks the outcome and the values
 * before and after Activate. Frames have to be pumped because continuations are delivered through
 * the dispatcher. The failure tests also read the captured log, where the level tells a refused
 * source from a failed fetch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/tasks/task_executor.h"
#include "platform/remote_config/remote_config_service.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class RemoteConfigTest : public ::testing::Test {
 protected:
  // Members are built in this order: the runtime takes the clock, and dir comes from the folder.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::Testing::TemporaryFolder folder{"cupduel-rc"};
  const fs::path dir = folder.Path();
  // Each call overwrites the same remote.json, so one source exists at a time. The temporary
  // stream closes at the end of its statement, so the text is on disk before the URL is returned.
  std::string Source(const std::string& json) {
    std::ofstream(dir / "remote.json") << json;
    return "file://" + (dir / "remote.json").string();
  }
  // Pumps frames until the continuation ran (the fetch ends on a worker thread).
  FetchOutcome FetchAndWait(RemoteConfigService& service, std::chrono::seconds cacheAge = std::chrono::seconds(0)) {
    std::optional<FetchOutcome> got;
    bool onMain = false;
    service.FetchAsync(cacheAge, [&](const FetchOutcome& o) {
      got = o;
      onMain = rt.IsMainThread();
    });
    // The worker runs in real time while the engine's clock is fake, so each turn sleeps 1 ms and
    // then advances one frame. The limit of 2000 turns makes a lost continuation fail the test
    // after a few seconds instead of hanging it.
    for (int i = 0; i < 2000 && !got; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock->Advance(1.0 / 60.0);
      rt.Frame();
    }
    EXPECT_TRUE(got.has_value());
    EXPECT_TRUE(onMain);
    // Without an answer the default outcome has status Pending, so a caller expecting Success or
    // Failure fails too.
    return got.value_or(FetchOutcome{});
  }
};

TEST_F(RemoteConfigTest, DefaultsReadBackInTheirTextForms) {
  RemoteConfigService service({}, rt.Dispatcher());
  // Arrays are spelled with json::array because nlohmann reads a braced list of pairs that start
  // with strings as an object, which is what the inner "Id" and "Levels" list relies on.
  service.SetDefaults({{"is_safe_mode", true},
                       {"world_change_interval", 3},
                       {"gift_coin_percentage", 0.35},
                       {"gift_formation_ids", nlohmann::json::array({4, 7})},
                       {"house_info", nlohmann::json::array({{{"Id", 0}, {"Levels", {301}}}})}});
  struct Case {
    const char* key;
    std::string text;
    bool boolean;
  };
  // The number 3 reads as false because only 1 counts as true, and a missing key gives empty text
  // and false rather than an error.
  for (const Case& c : {Case{"is_safe_mode", "true", true}, Case{"world_change_interval", "3", false},
                        Case{"gift_coin_percentage", "0.35", false}, Case{"gift_formation_ids", "[4,7]", false},
                        Case{"house_info", R"([{"Id":0,"Levels":[301]}])", false}, Case{"missing", "", false}}) {
    EXPECT_EQ(service.GetValue(c.key).StringValue(), c.text) << c.key;
    EXPECT_EQ(service.GetValue(c.key).BooleanValue(), c.boolean) << c.key;
  }
  EXPECT_TRUE(service.GetValue("is_safe_mode").IsDefault());
}

TEST_F(RemoteConfigTest, EmptyUrlFailsAndDefaultsHold) {
  // Default settings have an empty URL and no activated file, so the fetch fails without reading
  // anything and nothing is kept on disk.
  RemoteConfigService service({}, rt.Dispatcher());
  service.SetDefaults({{"is_safe_mode", false}});
  FetchOutcome o = FetchAndWait(service);
  EXPECT_EQ(o.status, LastFetchStatus::Failure);
  EXPECT_EQ(o.reason, FetchFailureReason::Error);
  EXPECT_FALSE(service.Activate());
  EXPECT_FALSE(service.GetValue("is_safe_mode").BooleanValue());
}

TEST_F(RemoteConfigTest, FetchedValuesApplyOnlyAfterActivate) {
  // The source gives both values as JSON strings, so this also checks that the text "true" reads
  // as a boolean.
  RemoteConfigService service({Source(R"({"is_safe_mode": "true", "world_change_interval": "5"})")}, rt.Dispatcher());
  service.SetDefaults({{"is_safe_mode", false}, {"world_change_interval", 3}});
  FetchOutcome o = FetchAndWait(service);
  EXPECT_TRUE(o.completed);
  EXPECT_EQ(o.status, LastFetchStatus::Success);
  EXPECT_EQ(service.lastFetchStatus(), LastFetchStatus::Success);
  // The fetch has succeeded, but its values are still parked, so the default 3 shows until
  // Activate.
  EXPECT_EQ(service.GetValue("world_change_interval").StringValue(), "3");
  EXPECT_TRUE(service.Activate());
  EXPECT_EQ(service.GetValue("world_change_interval").StringValue(), "5");
  EXPECT_TRUE(service.GetValue("is_safe_mode").BooleanValue());
  EXPECT_FALSE(service.GetValue("is_safe_mode").IsDefault());
}

TEST_F(RemoteConfigTest, TheLastActivatedValuesAreKeptAndActiveFromTheNextStart) {
  RemoteConfigSettings settings{Source(R"({"sb": "7", "world_change_interval": 5})")};
  settings.activatedFile = (dir / "remote_config_active.json").string();
  {
    RemoteConfigService first(settings, rt.Dispatcher());
    first.SetDefaults({{"world_change_interval", 3}});
    // No activated file exists yet, so the first service starts without kept values.
    EXPECT_FALSE(first.GetValue("sb").Exists());
    FetchAndWait(first);
    EXPECT_TRUE(first.Activate());
  }
  // The next start has them before its own fetch, as a device has; a failing fetch keeps them.
  settings.url.clear();
  {
    RemoteConfigService next(settings, rt.Dispatcher());
    next.SetDefaults({{"world_change_interval", 3}});
    // This value can only come from the activated file: the second service has no URL and no
    // default for "sb".
    EXPECT_EQ(next.GetValue("sb").StringValue(), "7");
    EXPECT_FALSE(next.GetValue("sb").IsDefault());
    // The kept 5 wins over the default 3, although the defaults were set after the file was read.
    EXPECT_EQ(next.GetValue("world_change_interval").StringValue(), "5");
    EXPECT_EQ(FetchAndWait(next).status, LastFetchStatus::Failure);
    EXPECT_FALSE(next.Activate());
    EXPECT_EQ(next.GetValue("sb").StringValue(), "7");
  }
  // Kept text that cannot be read is not used.
  for (const char* text : {"{broken", "[1,2]"}) {
    SCOPED_TRACE(text);
    std::ofstream(settings.activatedFile, std::ios::trunc) << text;
    // Has to exist before the service, because the kept file is read, and the warning logged, in
    // the constructor.
    Engine::LogCapture log;
    RemoteConfigService broken(settings, rt.Dispatcher());
    EXPECT_FALSE(broken.GetValue("sb").Exists());
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 1u);
  }
}

TEST_F(RemoteConfigTest, BadSourcesFail) {
  // Covers a JSON array, broken JSON, a missing file and two schemes that are refused before any
  // connection is tried.
  Engine::LogCapture log;
  // Each case: file content to serve (empty: use the URL as it is).
  std::vector<std::pair<std::string, std::string>> cases = {{"[1, 2]", ""},
                                                            {"{not json", ""},
                                                            {"", "file:///nonexistent/x.json"},
                                                            {"", "http://127.0.0.1:9/x"},
                                                            {"", "ftp://127.0.0.1/x"}};
  for (auto& [content, given] : cases) {
    std::string url = content.empty() ? given : Source(content);
    RemoteConfigService service({url}, rt.Dispatcher());
    EXPECT_EQ(FetchAndWait(service).status, LastFetchStatus::Failure) << url;
  }
}

TEST_F(RemoteConfigTest, HostileSourcesFailWithoutHangingOrGrowing) {
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a plain
  // read would hang the fetch.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // 2 MiB of text is 2097152 bytes, twice the default limit of 1048576.
  std::ofstream(dir / "big.json") << "{\"k\": \"" << std::string(2 * 1024 * 1024, 'x') << "\"}";
  // 50000 nested arrays against a default depth limit of 64, which a recursive parser without a
  // limit could pay for with its stack.
  std::ofstream(dir / "deep.json") << "{\"house_info\": " << std::string(50000, '[') << std::string(50000, ']') << "}";
  struct Case {
    std::string url;
    Engine::LogLevel level;
    const char* reason;
  };
  // Sources that were reached but refused log an error. The relative URL fails while its path is
  // worked out, before any read, and so logs only a warning.
  const Case cases[] = {
      {"file://" + (dir / "fifo").string(), Engine::LogLevel::Error, "fifo is not a regular file"},
      {"file:///dev/zero", Engine::LogLevel::Error, "is not a regular file"},
      {"file://" + (dir / "big.json").string(), Engine::LogLevel::Error, "more than the 1048576 allowed"},
      {"file://" + (dir / "deep.json").string(), Engine::LogLevel::Error, "corrupt: the text nests deeper than 64"},
      {"file://relative/x.json", Engine::LogLevel::Warning, "local absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Engine::LogCapture log;
    RemoteConfigService service({c.url}, rt.Dispatcher());
    EXPECT_EQ(FetchAndWait(service).status, LastFetchStatus::Failure);
    EXPECT_FALSE(service.Activate());
    // An assertion that stops the test, since back() on an empty list is undefined.
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries().back().message.find(c.reason), std::string::npos) << log.Entries().back().message;
    EXPECT_EQ(log.Entries().back().level, c.level);
  }
  // A well-formed source behind a localhost URL with an escaped name still reads.
  std::ofstream(dir / "a b.json") << R"({"k": 2})";
  RemoteConfigService service({"file://localhost" + (dir / "a%20b.json").string()}, rt.Dispatcher());
  EXPECT_EQ(FetchAndWait(service).status, LastFetchStatus::Success);
}

TEST_F(RemoteConfigTest, CacheAgeReusesAFreshFetch) {
  std::string url = Source(R"({"k": 1})");
  RemoteConfigService service({url}, rt.Dispatcher());
  ASSERT_EQ(FetchAndWait(service).status, LastFetchStatus::Success);
  service.Activate();
  // With the file gone, a success can only come from the earlier fetch. The service measures age
  // with the steady clock, so the fake clock's frames do not make that fetch older.
  fs::remove(dir / "remote.json");
  EXPECT_EQ(FetchAndWait(service, std::chrono::hours(1)).status, LastFetchStatus::Success) << "served from cache";
  EXPECT_EQ(FetchAndWait(service, std::chrono::seconds(0)).status, LastFetchStatus::Failure) << "zero age fetches anew";
}

}  // namespace

namespace {

// In a simulated run the fetch is settled within the frame: its continuation runs in the first
// frame after the request, whatever the source.
TEST_F(RemoteConfigTest, InASimulatedRunTheFetchEndsInTheNextFrame) {
  // The service is given no executor of its own, so on the main thread it uses this engine
  // executor and the setting applies to its fetches.
  rt.Service<Engine::TaskExecutor>().SetSimulated(true);
  struct Case {
    const char* name;
    std::string url;
    LastFetchStatus status;
  };
  const Case cases[] = {{"readable source", Source(R"({"world_change_interval": "5"})"), LastFetchStatus::Success},
                        {"missing source", "file:///nonexistent/remote.json", LastFetchStatus::Failure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteConfigService service({c.url}, rt.Dispatcher());
    std::optional<FetchOutcome> got;
    service.FetchAsync(std::chrono::seconds(0), [&](const FetchOutcome& o) { got = o; });
    // Even in a simulated run the continuation waits for a frame and does not run inside
    // FetchAsync.
    EXPECT_FALSE(got.has_value());
    clock->Advance(1.0 / 60.0);
    // Exactly one frame and no sleep, unlike FetchAndWait, so a fetch still busy on a worker would
    // fail the next check.
    rt.Frame();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->status, c.status);
  }
}

}  // namespace

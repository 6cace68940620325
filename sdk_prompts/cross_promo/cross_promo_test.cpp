// Cross-promotion: the cached promotion's life, the choice from a list, the video download
// against a loopback HTTP server, the panel and its store link.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/game_object.h"
#include "platform/http_probe/loopback_http_server.h"
#include "sdk/core/constants.h"
#include "sdk_prompts/ads/ads_test_support.h"
#include "sdk_prompts/cross_promo/orv_cross_promo.h"

namespace Orv::Ads::Testing {
namespace {

using Core::OrvCrossPromo;
using Data::Responses::CrossPromotion::GetCrossPromotionResponse;
using Data::Responses::CrossPromotion::IsAndroidPackageName;
using Data::Responses::CrossPromotion::IsHttpsUrlWithHost;
using Data::Responses::CrossPromotion::UrlExtension;
using Data::Responses::CrossPromotion::VideoFilePath;
using Internal::Utils::Constants;
using Platform::Testing::LoopbackHttpServer;
using UI::CrossPromotion::CrossPromotionPanel;

// Milliseconds in a day: 24 * 60 * 60 * 1000. The type is 64 bits wide because 60 days make
// 5,184,000,000, more than 32 bits hold.
const int64_t kDay = 86'400'000;

// A complete answer whose declared length matches the body, so the client can tell where the video
// ends.
std::string VideoAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Derives the texts from the id, so expected values can be written down directly: "cupflip" gives
// "Game cupflip", "Try cupflip" and "creative-cupflip".
GetCrossPromotionResponse Promo(const std::string& id, const std::string& bundle, const std::string& url) {
  GetCrossPromotionResponse promo;
  promo.GameId = id;
  promo.GameName = "Game " + id;
  promo.AndroidBundleId = bundle;
  promo.Url = url;
  promo.Text = "Try " + id;
  promo.ButtonText = "Play";
  promo.Creative = "creative-" + id;
  return promo;
}

class CrossPromoTest : public AdsTest {
 public:
  // A proxy set in the environment could take the requests meant for the loopback server and spoil
  // the request counts, so the variables are removed before the first test.
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }
  void SetUp() override {
    // The base set-up goes first, as it provides the asset folder and the runtime used below.
    AdsTest::SetUp();
    dataDir = assetDir / "data";
    std::filesystem::create_directories(dataDir);
    runtime->App().persistentDataPath = dataDir.string();
    opened.clear();
    runtime->App().openUrl = [this](const std::string& url) { opened.push_back(url); };
    // The download settings are static. They are put back to their defaults here and again in
    // TearDown, so that a limit set by one test does not reach another.
    OrvCrossPromo::DownloadSettings() = Core::VideoDownloadSettings{};
    // The test server speaks plain http, which is refused without this flag, as a row of the
    // failed-download table shows.
    OrvCrossPromo::DownloadSettings().allowLoopbackHttp = true;
  }
  void TearDown() override {
    OrvCrossPromo::DownloadSettings() = Core::VideoDownloadSettings{};
    AdsTest::TearDown();
  }
  std::filesystem::path Folder() const { return dataDir / "OrvCrossVideos"; }
  // A promotion cached `age` ms ago, as an earlier run left it.
  void StoreCached(const GetCrossPromotionResponse& promo, const std::string& cacheTime) {
    std::filesystem::create_directories(Folder());
    // Needs a promotion with a non-empty id: VideoFilePath gives no path for an empty one, and the
    // result is dereferenced unchecked.
    std::ofstream(*VideoFilePath(Folder(), promo)) << "video";
    Engine::PlayerPrefs::SetString(Constants::CrossPromotionData, promo.ToJson());
    Engine::PlayerPrefs::SetString(Constants::CrossPromotionCacheTime, cacheTime);
  }
  OrvCrossPromo& Promotion() { return *OrvCrossPromo::Instance(); }
  // Frames until the download has ended (real time: the server answers from its own thread).
  bool DownloadEnds(int seconds = 5) {
    // A steady clock, so a change of the system time cannot stretch or cut the wait. When it runs
    // out the function returns false and the test fails where it would otherwise hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The download is over only when it has stopped and its results have left the dispatcher's
    // queue. Watching the first alone could end the wait with the completion still queued.
    while (Promotion().Downloading() || runtime->Dispatcher()->PendingCount() > 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Frame();
    return true;
  }
  static bool Has(const std::string& key) { return Engine::PlayerPrefs::HasKey(key); }

  std::filesystem::path dataDir;
  std::vector<std::string> opened;
};

// The limit is inclusive: an age of exactly 60 days is kept, one millisecond more is not. Expiry
// then removes the promotion from memory, its video and both stored keys.
TEST_F(CrossPromoTest, ACachedPromotionLivesSixtyDays) {
  const struct {
    const char* name;
    int64_t age;
    bool kept;
  } table[] = {{"59 days", 59 * kDay, true}, {"60 days", 60 * kDay, true}, {"60 days and 1 ms", 60 * kDay + 1, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Replaces the fixture by hand so that each row starts with a new runtime. The framework's own
    // SetUp ran before the first row, and its TearDown closes the last.
    TearDown();
    SetUp();
    auto promo = Promo("cupflip", "com.maker.cupflip", "https://cdn.test/v/clip.mp4");
    // The age is taken from the test's own clock value, so the result does not depend on the real
    // date.
    StoreCached(promo, std::to_string(utcMs - row.age));
    EXPECT_EQ(Promotion().IsReady(), row.kept);
    EXPECT_EQ(Promotion().Game().has_value(), row.kept);
    EXPECT_EQ(std::filesystem::exists(Folder() / "cupflip.mp4"), row.kept);
    EXPECT_EQ(Has(Constants::CrossPromotionData), row.kept);
    EXPECT_EQ(Has(Constants::CrossPromotionCacheTime), row.kept);
  }
}

// An unreadable cache time counts as having no promotion: the problem is logged, and a later Init
// raises no ready event.
TEST_F(CrossPromoTest, AStoredCacheTimeThatIsNoNumberLeavesNoPromotion) {
  StoreCached(Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4"), "yesterday");
  Engine::LogCapture capture;
  EXPECT_FALSE(Promotion().IsReady());
  EXPECT_FALSE(Promotion().Game().has_value());
  EXPECT_TRUE(capture.Contains("no number"));
  int ready = 0;
  Promotion().OnCrossPromotionReady.Add([&] { ++ready; });
  Promotion().Init("id");
  EXPECT_EQ(ready, 0);
}

TEST_F(CrossPromoTest, InitRaisesReadyOnlyForACachedVideo) {
  StoreCached(Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4"), std::to_string(utcMs));
  int ready = 0;
  Promotion().OnCrossPromotionReady.Add([&] { ++ready; });
  Promotion().Init("any id");
  // Init raises the event before it returns when the video is cached, so no frame is run.
  EXPECT_EQ(ready, 1);
}

// The file name is built from the game id and the address's extension, both of which come from the
// backend. In "../../etc/passwd" the six characters before "etc" and the slash after it become
// underscores, which leaves one plain name inside the folder. The extension is put in small
// letters without query or fragment, and dropped when it holds other characters, as ".sh;rm" does.
TEST_F(CrossPromoTest, CachePathsStayInTheirFolder) {
  const std::filesystem::path folder = "/data/OrvCrossVideos";
  const struct {
    const char* id;
    const char* url;
    const char* file;  // null: no path
  } table[] = {
      {"cupflip", "https://cdn.test/v/clip.MP4?sig=1#t", "/data/OrvCrossVideos/cupflip.mp4"},
      {"../../etc/passwd", "https://cdn.test/a.webm", "/data/OrvCrossVideos/______etc_passwd.webm"},
      {"/abs/path", "https://cdn.test/a", "/data/OrvCrossVideos/_abs_path"},
      {"..", "https://cdn.test/x.mp4", "/data/OrvCrossVideos/__.mp4"},
      {"g", "https://cdn.test/x.mp4/../../y.sh;rm", "/data/OrvCrossVideos/g"},
      {"g", "https://cdn.test/dir.v/", "/data/OrvCrossVideos/g"},
      {"", "https://cdn.test/x.mp4", nullptr},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.id);
    auto path = VideoFilePath(folder, Promo(row.id, "com.a.b", row.url));
    if (!row.file) {
      EXPECT_FALSE(path.has_value());
      continue;
    }
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->string(), row.file);
  }
  // Only the part after the last dot counts, and an overlong extension is dropped, not shortened.
  EXPECT_EQ(UrlExtension("https://h/a.tar.gz"), ".gz");
  EXPECT_EQ(UrlExtension("https://h/a.verylongext"), "");
}

TEST_F(CrossPromoTest, AddressesAndStoreIdsFromTheBackendAreChecked) {
  const struct {
    const char* url;
    bool https;
  } urls[] = {
      {"https://cdn.test/clip.mp4", true}, {"HTTPS://cdn.test:8443/a", true}, {"https://[::1]/a", true},
      {"http://cdn.test/clip.mp4", false}, {"https:///clip.mp4", false},      {"https://", false},
      {"javascript:alert(1)", false},      {"https://cdn test/a", false},     {"https://user@cdn.test/a", false},
      {"file:///etc/passwd", false},       {"https://cdn.test/a\nb", false},  {"https://.../a", false}};
  // The scheme may be in capitals and a port is fine. A missing host, a user name before the host,
  // a blank or a line break makes the address unfit.
  for (const auto& row : urls) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(IsHttpsUrlWithHost(row.url), row.https);
  }
  // A package name needs at least two parts joined by dots. Empty parts, a part starting with a
  // digit, and characters such as "&" or "/" are refused, which matters because the name is later
  // put into a store link.
  for (const char* id : {"com.maker.game", "a.b", "com.maker_2.game3"}) EXPECT_TRUE(IsAndroidPackageName(id)) << id;
  for (const char* id : {"", "game", "com..game", ".com.game", "com.1game", "com.game&x=1", "com.game/../x"})
    EXPECT_FALSE(IsAndroidPackageName(id)) << id;
}

TEST_F(CrossPromoTest, TheFirstPromotionNotInstalledIsChosenStoredAndItsVideoDownloaded) {
  LoopbackHttpServer server(VideoAnswer("0123456789"));
  int ready = 0;
  Promotion().OnCrossPromotionReady.Add([&] { ++ready; });
  // The first entry names an app that counts as installed in this fixture, so the choice falls on
  // the second although both could be downloaded.
  Promotion().OnGetCrossPromotionResponse({Promo("owned", "installed.app", server.Url() + "owned.mp4"),
                                           Promo("cupflip", "com.maker.cupflip", server.Url() + "videos/cupflip.mp4")});
  ASSERT_TRUE(DownloadEnds());
  EXPECT_EQ(ready, 1);
  ASSERT_TRUE(Promotion().Game().has_value());
  EXPECT_EQ(Promotion().Game()->GameId, "cupflip");
  EXPECT_TRUE(Promotion().IsReady());
  std::ifstream in(Folder() / "cupflip.mp4");
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(body, "0123456789");
  // No partial file may remain beside the finished video.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "cupflip.mp4.part"));
  EXPECT_EQ(Engine::PlayerPrefs::GetString(Constants::CrossPromotionCacheTime, ""), std::to_string(utcMs));
  // The stored text has to give back an equal promotion, since it is what the next run starts
  // from.
  EXPECT_EQ(GetCrossPromotionResponse::FromJson(Engine::PlayerPrefs::GetString(Constants::CrossPromotionData, "")),
            *Promotion().Game());
  // One request in all, so the skipped promotion's video was not fetched.
  ASSERT_EQ(server.Requests(), 1u);
  EXPECT_NE(server.RequestHeads()[0].find("GET /videos/cupflip.mp4 "), std::string::npos);
}

TEST_F(CrossPromoTest, FailedDownloadsLeaveNoPromotionAndNoFile) {
  struct Case {
    const char* name;
    std::string answer;
    int64_t maxBytes;
    bool allowLoopback;
    bool reachesServer;
  };
  // The bound row declares and sends 4096 bytes against a limit of 1024. The other rows allow 1 <<
  // 20, or 1,048,576 bytes, so size cannot be the reason they fail.
  const Case cases[] = {
      {"not found", LoopbackHttpServer::StatusAnswer(404), 1 << 20, true, true},
      {"a redirect is not followed",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n", 1 << 20, true, true},
      {"larger than the bound", VideoAnswer(std::string(4096, 'v')), 1024, true, true},
      {"plain http is refused", VideoAnswer("0123456789"), 1 << 20, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Set after SetUp, which has just put the defaults back.
    OrvCrossPromo::DownloadSettings().maxBytes = c.maxBytes;
    OrvCrossPromo::DownloadSettings().allowLoopbackHttp = c.allowLoopback;
    LoopbackHttpServer server(c.answer);
    int ready = 0;
    Promotion().OnCrossPromotionReady.Add([&] { ++ready; });
    Promotion().OnGetCrossPromotionResponse({Promo("cupflip", "com.maker.cupflip", server.Url() + "clip.mp4")});
    ASSERT_TRUE(DownloadEnds());
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(Promotion().IsReady());
    EXPECT_FALSE(Promotion().Game().has_value());
    EXPECT_FALSE(Has(Constants::CrossPromotionData));
    // The check throws if the folder does not exist, so it also requires that a failed download
    // leaves the folder in place.
    EXPECT_TRUE(std::filesystem::is_empty(Folder())) << "no video and no partial file";
    // Tells a download refused beforehand from one that failed on the server's answer: the plain
    // http row must send no request.
    EXPECT_EQ(server.Requests() > 0, c.reachesServer);
  }
}

TEST_F(CrossPromoTest, ADownloadThatNeverAnswersEndsAtItsTimeLimit_Slow) {
  OrvCrossPromo::DownloadSettings().timeoutSeconds = 1;
  auto server = LoopbackHttpServer::Silent();
  Promotion().OnGetCrossPromotionResponse({Promo("cupflip", "com.maker.cupflip", server.Url() + "clip.mp4")});
  // Waits up to ten seconds for a limit of one, so a slow machine does not fail the test while a
  // download that ignores its limit does.
  ASSERT_TRUE(DownloadEnds(10));
  EXPECT_FALSE(Promotion().Game().has_value());
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(CrossPromoTest, AllInstalledOrAnEmptyListDeletesTheCachedPromotion) {
  StoreCached(Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4"), std::to_string(utcMs));
  ASSERT_TRUE(Promotion().IsReady());
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Warning);
  Engine::LogCapture capture;
  // The list holds nothing but an installed app. That also removes the older cached promotion,
  // with its video and both keys, although it is not in the list.
  Promotion().OnGetCrossPromotionResponse({Promo("owned", "installed.app", "https://cdn.test/o.mp4")});
  EXPECT_TRUE(capture.Contains("this device has all of them installed"));
  EXPECT_FALSE(Has(Constants::CrossPromotionData));
  EXPECT_FALSE(Has(Constants::CrossPromotionCacheTime));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "cupflip.mp4"));
  EXPECT_FALSE(Promotion().IsReady());
}

TEST_F(CrossPromoTest, AZeroByteDownloadIsAnError) {
  StoreCached(Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4"), std::to_string(utcMs));
  int ready = 0;
  Promotion().OnCrossPromotionReady.Add([&] { ++ready; });
  // Calls the completion handler directly with no bytes, leaving the network out. Without this
  // check an empty file would pass as a playable video.
  Promotion().OnVideoDownloadComplete({});
  EXPECT_EQ(ready, 0);
  EXPECT_FALSE(Promotion().Game().has_value());
  // Zero means that no cache time is held.
  EXPECT_EQ(Promotion().LastCacheTime(), 0);
  EXPECT_FALSE(Has(Constants::CrossPromotionData));
}

TEST_F(CrossPromoTest, ThePanelPlaysTheCachedVideoAndReportsItsImpression) {
  auto promo = Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4");
  StoreCached(promo, std::to_string(utcMs));
  // Ensures the cached promotion has been taken up before the panel asks for it.
  ASSERT_TRUE(Promotion().IsReady());
  auto* panel = CrossPromotionPanel::Instance();
  panel->Show();
  Frames(3);
  EXPECT_TRUE(panel->CrossPromoGO.Get()->activeSelf());
  EXPECT_EQ(panel->HeadlineText.Get()->text(), "Try cupflip");
  EXPECT_EQ(panel->ButtonText.Get()->text(), "Play");
  // The player gets the local copy as a file address, not the address the video came from.
  EXPECT_EQ(panel->Player.Get()->url(), "file://" + (Folder() / "cupflip.mp4").string());
  EXPECT_TRUE(panel->Player.Get()->isPlaying());
  EXPECT_EQ(panel->Image.Get()->sprite(), panel->Player.Get()->texture());
  // Exactly one impression for one showing, even though several frames have run.
  EXPECT_EQ(analytics.Count("LogCrossPromoImpression(cupflip,Game cupflip,creative-cupflip)"), 1u);
}

TEST_F(CrossPromoTest, ThePanelDoesNothingWithoutAStoredPromotionAndHidesOnAMissingVideo) {
  auto* panel = CrossPromotionPanel::Instance();
  panel->Show();
  Frames(3);
  EXPECT_FALSE(panel->CrossPromoGO.Get()->activeSelf());
  // Without a promotion the player is not even given an address, so no error has to clear anything
  // up.
  EXPECT_TRUE(panel->Player.Get()->url().empty());

  StoreCached(Promo("cupflip", "com.maker.cupflip", "https://cdn.test/clip.mp4"), std::to_string(utcMs));
  ASSERT_TRUE(Promotion().IsReady());
  // Removed after the promotion was found ready, so the missing video is first noticed by the
  // player and the panel has to react to its error.
  std::filesystem::remove(Folder() / "cupflip.mp4");
  panel->Show();
  Frames(3);
  EXPECT_FALSE(panel->CrossPromoGO.Get()->activeSelf()) << "the player's error hides the panel";
  // An impression is not counted for a video that did not play.
  EXPECT_EQ(analytics.Count("LogCrossPromoImpression(cupflip,Game cupflip,creative-cupflip)"), 0u);
}

// The package name is checked again at the click. A name carrying "&referrer=" would add a second
// parameter to the store link, so nothing is opened for it.
TEST_F(CrossPromoTest, PlayOpensTheStorePageOfACheckedPackageName) {
  const struct {
    const char* bundle;
    const char* opened;  // null: nothing
  } table[] = {{"com.maker.cupflip", "market://details?id=com.maker.cupflip"},
               {"com.maker.cupflip&referrer=evil", nullptr},
               {"javascript:alert(1)", nullptr}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.bundle);
    TearDown();
    SetUp();
    StoreCached(Promo("cupflip", row.bundle, "https://cdn.test/clip.mp4"), std::to_string(utcMs));
    ASSERT_TRUE(Promotion().IsReady());
    CrossPromotionPanel::Instance()->OnPlayClick();
    // The click is reported in every row, including those where no store page opens.
    EXPECT_EQ(analytics.Count("LogCrossPromoClick(cupflip,Game cupflip,creative-cupflip)"), 1u);
    if (row.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{row.opened});
    } else
      EXPECT_TRUE(opened.empty());
  }
}

}  // namespace
}  // namespace Orv::Ads::Testing

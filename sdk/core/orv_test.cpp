/*
 * Runs the facade against fake modules that write the calls they receive into one shared journal,
 * so a test can check both which modules were reached and in what order. Start does what a process
 * start does: settings, registration, then AutoInitialize; tests that need other modules or an
 * earlier capture do these steps themselves. Time passes through Frame calls, which also let
 * routines and dispatcher work go on. Clearing the journal or making a LogCapture after the start
 * limits the check to the step under test.
 */
#include "sdk/core/orv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "platform/debug_console/debug_console.h"
#include "platform/device/uuid.h"
#include "platform/in_app_review/in_app_review.h"
#include "platform/social/social_sdk.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/constants.h"
#include "sdk/core/network_event_parameters.h"
#include "sdk/core/sdk_test_support.h"

using Orv::Components::AutoInitialize;
using Orv::Components::Log;
using Orv::Components::LogLevel;
using Orv::Core::NativeMessages;
using Orv::Core::SdkModules;
using Orv::Internal::Utils::Constants;
using OrvFacade = Orv::Core::Orv;
using namespace Orv::Testing;

namespace {

// An empty component that plays the caller on whose object the StartReview routine runs.
class Host : public Engine::Component {};

class OrvTest : public SdkTest {
 protected:
  FakeGameConfig config{journal};
  FakeConsent consent{journal};
  FakeAds ads{journal};
  FakeAnalytics analytics{journal};
  FakeMediation mediation{journal};
  FakeOptin optin{journal};

  void RegisterAll() {
    // The providers hand out addresses of fixture members, so they are valid only as long as this
    // test object lives.
    SdkModules::SetGameConfig([this] { return &config; });
    SdkModules::SetConsentFlow([this] { return &consent; });
    SdkModules::SetAds([this] { return &ads; });
    SdkModules::SetAnalytics([this] { return &analytics; });
    SdkModules::SetAdMediation([this] { return &mediation; });
    SdkModules::SetOptin([this] { return &optin; });
  }

  // The process start: settings with the given level, every module registered, AutoInitialize.
  OrvFacade* Start(const char* level = "Info") {
    // The settings and the modules must be in place before AutoInitialize runs, because Awake
    // reads the level and asks for the configuration at once.
    WriteSettings({{"LogLevel", level}});
    RegisterAll();
    AutoInitialize::OnLoadBeforeScene();
    return OrvFacade::Registered();
  }
};

TEST_F(OrvTest, StartUpBeforeTheFirstScene) {
  // The steps of Start are written out here so that the capture can stand between registration and
  // creation and see Awake's own lines.
  WriteSettings({{"LogLevel", "Info"}});
  RegisterAll();
  Engine::LogCapture capture;
  AutoInitialize::OnLoadBeforeScene();
  OrvFacade* orv = OrvFacade::Registered();
  ASSERT_NE(orv, nullptr);
  EXPECT_EQ(orv->gameObject()->name(), "Orv");
  EXPECT_EQ(orv->gameObject()->scene(), &runtime->Scenes().PersistentScene());
  EXPECT_TRUE(orv->IsAttFlowCompleted);
  EXPECT_EQ(orv->MainThread(), std::this_thread::get_id());
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Info, "[INFO]Orv/Awake: Initializing Orv SDK v6.0.0"));
  // Creation initialises the configuration but does not fetch; consent, fetch and country lookup
  // wait for Init.
  EXPECT_EQ(journal, (Journal{"config.Init"}));
  EXPECT_EQ(config.fetched.Count(), 1u);
  EXPECT_NE(Platform::DebugConsole::Instance(), nullptr);
  EXPECT_EQ(Platform::SocialSdk::Current().CountOf("Init"), 1);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "Prefabs/RateUS"));
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "Prefabs/GDPRCanvas"));
  EXPECT_FALSE(orv->UserCountryCode.has_value());
  // A second call in the same run does nothing.
  AutoInitialize::OnLoadBeforeScene();
  EXPECT_EQ(OrvFacade::Registered(), orv);
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_EQ(Platform::SocialSdk::Current().CountOf("Init"), 1);
}

struct LevelCase {
  const char* name;
  std::optional<int> storedInt;
  std::optional<std::string> storedText;  // a value of the wrong type under the key
  const char* assetLevel;
  int expected;
  bool startLineShown;
};

TEST_F(OrvTest, LogLevelFromTheStoreElseTheAsset) {
  // The start line is written at Info (2), so it shows for levels 2, 3 and 7 and not for 1, 0 and
  // -1. In the last row a text sits under the key: the key counts as present, so the asset's Debug
  // is not used, and reading it as a number gives the default 0.
  const LevelCase cases[] = {
      {"asset only", std::nullopt, std::nullopt, "Warning", 1, false},
      {"asset info", std::nullopt, std::nullopt, "Info", 2, true},
      {"stored wins", 3, std::nullopt, "Error", 3, true},
      {"stored error wins over asset debug", 0, std::nullopt, "Debug", 0, false},
      {"stored above range", 7, std::nullopt, "Error", 7, true},
      {"stored below range", -1, std::nullopt, "Debug", -1, false},
      {"stored unreadable", std::nullopt, "3", "Debug", 0, false},
  };
  for (const auto& c : cases) {
    // Each row needs a runtime of its own, since AutoInitialize does nothing the second time in
    // the same run. The old one ends before the stored values are wiped.
    runtime.reset();
    Engine::PlayerPrefs::DeleteAll();
    if (c.storedInt) Engine::PlayerPrefs::SetInt(Constants::ConfigLogLevel, *c.storedInt);
    if (c.storedText) Engine::PlayerPrefs::SetString(Constants::ConfigLogLevel, *c.storedText);
    // The logger outlives the runtime, so the previous row's level is reset here and cannot pass
    // for this row's result.
    Log::Instance().SetLogLevel(LogLevel::Error);
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    Engine::LogCapture capture;
    Start(c.assetLevel);
    EXPECT_EQ(Log::Instance().LevelValue(), c.expected) << c.name;
    EXPECT_EQ(capture.Contains("Initializing Orv SDK v6.0.0"), c.startLineShown) << c.name;
  }
}

TEST_F(OrvTest, InitOnlineStartsConsentThenFetchThenCountry) {
  OrvFacade* orv = Start();
  journal.clear();
  Engine::LogCapture capture;
  orv->Init();
  // The fake consent flow waits for Confirm, so neither the consent answer nor ads.Init appears.
  // The list also shows that the fetch does not wait for consent.
  EXPECT_EQ(journal, (Journal{"consent.HandleGdpr", "mediation.SetCreativeDebuggerEnabled(false)", "config.Fetch",
                              "config.FindMe"}));
  EXPECT_EQ(capture.Lines().front(), "[INFO]Orv/Init: <--");
}

TEST_F(OrvTest, InitOfflineWaitsForTheNetworkAndWarnsEverySecond) {
  Platform::Reachability::ForceOffline();
  OrvFacade* orv = Start();
  journal.clear();
  Engine::LogCapture capture;
  orv->Init();
  EXPECT_EQ(journal, (Journal{"consent.HandleGdpr", "mediation.SetCreativeDebuggerEnabled(false)"}));
  EXPECT_EQ(CountLines(capture, "[INFO]Orv/CheckInternetConnection: Checking internet connection..."), 1u);
  // The first check runs inside Init, so one warning is there before any frame has passed.
  EXPECT_EQ(CountLines(capture, "[WARN]Orv/CheckInternetConnection: Not connected..."), 1u);
  for (int i = 0; i < 12; ++i) Frame(0.25);  // three seconds
  // Twelve frames of 0.25 s make three seconds and three more checks: 1 + 3 = 4 warnings.
  EXPECT_EQ(CountLines(capture, "[WARN]Orv/CheckInternetConnection: Not connected..."), 4u);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "config.Fetch"), 0);

  Platform::Reachability::ForceOnline();
  // Three frames are 0.75 s since the last check, so being online again goes unnoticed; the fourth
  // frame completes the second.
  for (int i = 0; i < 3; ++i) Frame(0.25);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "config.Fetch"), 0);  // not before the next test
  Frame(0.25);
  EXPECT_EQ(CountLines(capture, "[INFO]Orv/CheckInternetConnection: Connected to the internet!"), 1u);
  EXPECT_EQ(journal, (Journal{"consent.HandleGdpr", "mediation.SetCreativeDebuggerEnabled(false)", "config.Fetch",
                              "config.FindMe"}));
  // Two more seconds in which a routine that was still polling would add warnings or a second
  // fetch.
  for (int i = 0; i < 8; ++i) Frame(0.25);
  EXPECT_EQ(journal.size(), 4u);
  EXPECT_EQ(CountLines(capture, "[WARN]Orv/CheckInternetConnection: Not connected..."), 4u);
  EXPECT_EQ(CountLines(capture, "[INFO]Orv/CheckInternetConnection: Checking internet connection..."), 1u);
}

TEST_F(OrvTest, InitASecondTimeOnlyWarns) {
  OrvFacade* orv = Start();
  orv->Init();
  journal.clear();
  Engine::LogCapture capture;
  orv->Init();
  // The second call does not reach the consent flow, the mediation or the configuration.
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"[WARN]Orv/Init: Init was called before; this call does nothing"}));
}

TEST_F(OrvTest, ConsentConfirmedPassesConsentRaisesTheEventAndStartsAds) {
  OrvFacade* orv = Start();
  int accepted = 0;
  auto token = orv->UserConcentAccepted.Add([&] {
    ++accepted;
    journal.push_back("event.UserConcentAccepted");
  });
  orv->Init();
  EXPECT_EQ(accepted, 0);  // the consent flow has not ended yet
  journal.clear();
  // Consent is refused here on purpose: the event and the start of ads must follow all the same,
  // with false handed to the mediation first.
  consent.hasConsent = false;
  consent.Confirm();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(journal, (Journal{"mediation.SetHasUserConsent(false)", "event.UserConcentAccepted", "ads.Init(0)"}));
  orv->UserConcentAccepted.Remove(token);
  EXPECT_FALSE(orv->UserConcentAccepted.HasSubscribers());
}

TEST_F(OrvTest, ANoAdsUserGetsTheEventButNoAds) {
  // Stored before the start, as for a player who became a no-ads user in an earlier session.
  Engine::PlayerPrefs::SetInt(Constants::VIPUserKey, 1);
  OrvFacade* orv = Start();
  int accepted = 0;
  orv->UserConcentAccepted.Add([&] { ++accepted; });
  orv->Init();
  Engine::LogCapture capture;
  consent.Confirm();
  // The event is raised before InitAds looks at the VIP flag, so its subscribers are told in
  // either case.
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "ads.Init(0)"), 0);
  EXPECT_TRUE(
      capture.Contains(Engine::LogLevel::Warning, "[WARN]Orv/InitAds: Not initializing Ads because user is set VIP"));
}

TEST_F(OrvTest, WithoutAConsentFlowConsentIsConfirmedAtOnceWithoutConsent) {
  WriteSettings({{"LogLevel", "Info"}});
  // Only three modules are registered by hand, because RegisterAll would bring in a consent flow.
  SdkModules::SetGameConfig([this] { return &config; });
  SdkModules::SetAdMediation([this] { return &mediation; });
  SdkModules::SetAds([this] { return &ads; });
  AutoInitialize::OnLoadBeforeScene();
  OrvFacade* orv = OrvFacade::Registered();
  int accepted = 0;
  orv->UserConcentAccepted.Add([&] { ++accepted; });
  Engine::LogCapture capture;
  orv->Init();
  // The count is 1 as soon as Init returns, since the confirmation ran inside the call. A
  // subscriber added after Init would have missed it.
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "[WARN]Orv/HandleGdpr: No consent flow is registered"));
  EXPECT_NE(std::find(journal.begin(), journal.end(), "mediation.SetHasUserConsent(false)"), journal.end());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "ads.Init(0)"), journal.end());
}

TEST_F(OrvTest, FetchEndRunsTheInitCompleteChain) {
  OrvFacade* orv = Start();
  int complete = 0;
  orv->OnSDKInitComplete.Add([&] { ++complete; });
  Engine::LogCapture capture;
  // Raising the fake's event stands for the end of a fetch and runs the handler that Awake
  // subscribed.
  config.fetched.Invoke();
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"[INFO]Orv/GameConfigFetched: <--", "[INFO]Orv/OnBeforeAdsInit: <--",
                                      "[INFO]Orv/OnSdkInitComplete: <--"}));
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "ads.Init(0)"), 0);  // nothing here touches ads
}

TEST_F(OrvTest, AdvertisingIdArrivesLaterOnTheMainThread) {
  OrvFacade* orv = Start();
  struct Case {
    std::string bridgeId;
    bool bridgeThrows;
    std::string expected;
  };
  // The three outcomes of the lookup: an id, an empty id, and a bridge that throws. In the last
  // row the id is set as well, to show that it is not used.
  const Case cases[] = {
      {"5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11", false, "5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11"},
      {"", false, "00000000-0000-0000-0000-000000000000"},
      {"ignored", true, "00000000-0000-0000-0000-000000000000"},
  };
  for (const auto& c : cases) {
    bridge->advertisingId = c.bridgeId;
    bridge->throwOnAdvertisingId = c.bridgeThrows;
    std::optional<std::string> received;
    std::thread::id thread;
    orv->RequestAdvertisingIdentifier([&](const std::string& id) {
      received = id;
      thread = std::this_thread::get_id();
    });
    // Checked before any frame runs: the hand-back needs the dispatcher, which has not had its
    // turn yet.
    EXPECT_FALSE(received.has_value()) << "never inside the request";
    // The worker needs an unknown number of frames to post back, so the test runs frames until the
    // id is there. An ASSERT is needed because the next line reads the optional.
    ASSERT_TRUE(FramesUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received, c.expected);
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
  orv->RequestAdvertisingIdentifier(nullptr);  // no callback: nothing to call
  // Flush lets the worker finish posting, and the frame after it runs the posted hand-back.
  // Without both, the test could end before the null callback is ever looked at.
  ASSERT_TRUE(runtime->Service<Engine::TaskExecutor>().Flush(30));
  Frame();
}

TEST_F(OrvTest, AdvertisingIdOfTheLinuxBridgeIsStable) {
  // Replaces the fixture's bridge, so the id comes from the Linux implementation itself.
  Platform::DeviceBridge::SetCurrent(std::make_shared<Platform::LinuxDeviceBridge>());
  OrvFacade* orv = Start();
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    size_t before = ids.size();
    orv->RequestAdvertisingIdentifier([&](const std::string& id) { ids.push_back(id); });
    // Waits for one id more than before the request, so the second round cannot be satisfied by
    // the first id.
    ASSERT_TRUE(FramesUntil([&] { return ids.size() > before; }));
  }
  EXPECT_TRUE(Platform::IsUuidText(ids[0]));
  EXPECT_NE(ids[0], OrvFacade::kEmptyGuid);
  EXPECT_EQ(ids[0], ids[1]);
}

TEST_F(OrvTest, AdUnitIdsFromTheSettings) {
  // Points the resources at the project's own data, and the ids are compared with what Settings
  // loaded from there, so a changed asset does not break the test.
  Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
  RegisterAll();
  AutoInitialize::OnLoadBeforeScene();
  OrvFacade* orv = OrvFacade::Registered();
  const auto& settings = Orv::Data::Settings::Instance();
  EXPECT_EQ(orv->GetAdUnitId(Orv::Ads::AdUnitType::Banner), settings.AndroidBannerAdUnitId);
  EXPECT_EQ(orv->GetAdUnitId(Orv::Ads::AdUnitType::Interstitial), settings.AndroidInterstitialAdUnitId);
  EXPECT_EQ(orv->GetAdUnitId(Orv::Ads::AdUnitType::Rewarded), settings.AndroidRewardedVideoAdUnitId);
  // Caught by hand because the text is checked as well as the type. The cast gives 9, which none
  // of the switch's cases covers.
  try {
    orv->GetAdUnitId(static_cast<Orv::Ads::AdUnitType>(9));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Ad Unit");
  }
}

TEST_F(OrvTest, BecomingANoAdsUser) {
  OrvFacade* orv = Start("Warning");
  EXPECT_FALSE(orv->IsVIPUser());
  journal.clear();
  orv->SetVIPUser();
  EXPECT_TRUE(orv->IsVIPUser());
  // Reads the store directly, since the value must be exactly 1 for IsVIPUser to accept it.
  EXPECT_EQ(Engine::PlayerPrefs::GetInt(Constants::VIPUserKey), 1);
  EXPECT_EQ(journal, (Journal{"ads.DestroyIntersitital", "ads.DestroyBanner"}));
  Engine::LogCapture capture;
  orv->SetVIPUser();
  // Still the two calls of the first time: a repeated SetVIPUser warns and does not take the ads
  // down again.
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[WARN]Orv/SetVIPUser: User is already VIP!"}));
  orv->InitAds(0);
  // InitAds now stops at the VIP check, so no ads.Init joins the journal.
  EXPECT_EQ(journal.size(), 2u);
}

// One callback: what is sent, how the analytics fake is set (in the line-item sampling group or
// not, initialised or not), and the module calls and log lines expected from it.
struct NativeCase {
  const char* operation;
  std::string argument;
  bool sampling;
  bool didInit;
  Journal calls;
  std::vector<std::string> lines;
};

TEST_F(OrvTest, PlatformCallbacksByName) {
  // Debug level, because the callbacks announce themselves with Debug lines that a higher
  // threshold would hide.
  OrvFacade* orv = Start("Debug");
  // Rows for the same operation differ in one condition each. Filled and failed line items need
  // sampling, pausing needs an initialised analytics, and expiry and the return to the foreground
  // need neither. For "not json" the fake throws, so the journal stays empty and the exception's
  // line appears.
  const NativeCase cases[] = {
      {"OnLineItemFilled", "{\"a\":1}", false, false, {}, {"[DEBUG]Orv/OnLineItemFilled: <-- {\"a\":1}"}},
      {"OnLineItemFilled",
       "{\"a\":1}",
       true,
       false,
       {"analytics.LogLineItemEvent({\"a\":1},true)"},
       {"[DEBUG]Orv/OnLineItemFilled: <-- {\"a\":1}"}},
      {"OnLineItemFilled",
       "not json",
       true,
       false,
       {},
       {"[DEBUG]Orv/OnLineItemFilled: <-- not json", "runtime_error: unreadable line item"}},
      {"OnLineItemFailed", "{}", false, false, {}, {}},
      {"OnLineItemFailed", "{}", true, false, {"analytics.LogLineItemEvent({},false)"}, {}},
      {"OnLineItemExpired",
       "x",
       false,
       false,
       {"analytics.SendAdExpiredEvent(x)"},
       {"[DEBUG]Orv/OnLineItemExpired: <-- x"}},
      {"OnAdLoad", "x", true, true, {}, {}},
      {"ATTAuthorizationStatusChanged", " 3", false, false, {}, {}},
      {"ATTAuthorizationStatusChanged",
       "granted",
       false,
       false,
       {},
       {"[ERROR]Orv/ATTAuthorizationStatusChanged: Unable to parse ATT status"}},
      {"TriggerOnPause", "", false, false, {}, {"[DEBUG]Orv/TriggerOnPause: --> applicationWillResignActive"}},
      {"TriggerOnPause",
       "",
       false,
       true,
       {"analytics.HandleApplicationOnBackground(true)"},
       {"[DEBUG]Orv/TriggerOnPause: --> applicationWillResignActive"}},
      {"ApplicationWillEnterForeground",
       "",
       false,
       false,
       {"analytics.HandleApplicationOnBackground(false)"},
       {"[DEBUG]Orv/ApplicationWillEnterForeground: --> applicationWillEnterForeground"}},
      {"ApplicationWillTerminate",
       "",
       false,
       true,
       {},
       {"[DEBUG]Orv/ApplicationWillTerminate: --> applicationWillTerminate"}},
      {"Quit",
       "",
       false,
       false,
       {},
       {"[WARN]Orv/ReceiveNativeMessage: Ignoring the platform callback Quit: no such operation"}},
  };
  for (const auto& c : cases) {
    analytics.lineItemSampling = c.sampling;
    analytics.didInit = c.didInit;
    journal.clear();
    Engine::LogCapture capture;
    bool known = orv->ReceiveNativeMessage(c.operation, c.argument);
    // The result tells whether the name is known, not whether the work succeeded: the row whose
    // analytics call throws still returns true.
    EXPECT_EQ(known, std::string(c.operation) != "Quit") << c.operation;
    EXPECT_EQ(journal, c.calls) << c.operation << " " << c.argument;
    EXPECT_EQ(capture.Lines(), c.lines) << c.operation << " " << c.argument;
  }
  // The stepback sampling group counts like the line-item one.
  analytics.lineItemSampling = false;
  // Line-item sampling is off at this point, so the call below can only come from the stepback
  // flag.
  analytics.stepbackSampling = true;
  journal.clear();
  orv->OnLineItemFailed("{}");
  EXPECT_EQ(journal, (Journal{"analytics.LogLineItemEvent({},false)"}));
}

TEST_F(OrvTest, NativeMessagesReachOnlyTheObjectNamedOrv) {
  OrvFacade* orv = Start("Debug");
  (void)orv;
  journal.clear();
  EXPECT_TRUE(NativeMessages::Send("Orv", "ApplicationWillEnterForeground"));
  EXPECT_EQ(journal, (Journal{"analytics.HandleApplicationOnBackground(false)"}));
  Engine::LogCapture capture;
  // The operation is a known one, so the refusal is due to the object's name alone, and the
  // journal keeps its single entry.
  EXPECT_FALSE(NativeMessages::Send("Game", "ApplicationWillEnterForeground"));
  EXPECT_EQ(journal.size(), 1u);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "no such object"));
}

TEST_F(OrvTest, WithoutAnalyticsTheCallbacksOnlyLog) {
  WriteSettings({{"LogLevel", "Debug"}});
  // No module is registered, so each analytics lookup gives null and the callbacks must end after
  // their Debug line.
  AutoInitialize::OnLoadBeforeScene();
  OrvFacade* orv = OrvFacade::Registered();
  Engine::LogCapture capture;
  orv->ReceiveNativeMessage("OnLineItemFilled", "{}");
  orv->ReceiveNativeMessage("TriggerOnPause");
  orv->ReceiveNativeMessage("ApplicationWillEnterForeground");
  // One line per callback; an extra line would mean that a missing module was reported as a
  // failure.
  EXPECT_EQ(capture.Lines().size(), 3u);
}

// A store operation ends in the completions step of the frame after the request; the routine
// that waits for it resumes in the routines step of the frame after that.
TEST_F(OrvTest, StoreReviewInformationIsFetchedAndRenewedAfterALaunch) {
  OrvFacade* orv = Start();
  auto& store = Platform::InAppReview::Current();
  EXPECT_FALSE(orv->HasReviewInfo());
  // Awake has already made the request, so two frames are enough for its information to arrive.
  Frame();
  Frame();
  EXPECT_TRUE(orv->HasReviewInfo());
  auto* host = Engine::GameObject::Create("RateUs")->AddComponent<Host>();
  // Started on another object, as a rating prompt in the game would do, while the information
  // stays with the facade.
  Engine::StartRoutine(host, orv->StartReview());
  Frame();
  EXPECT_TRUE(orv->HasReviewInfo());  // until the launch has ended
  // In this frame the launch routine resumes: it drops the used information and requests new
  // information, which takes the two frames below.
  Frame();
  EXPECT_FALSE(orv->HasReviewInfo());
  Frame();
  Frame();
  EXPECT_TRUE(orv->HasReviewInfo());  // fresh information for the next prompt
  EXPECT_EQ(store.Calls(), (std::vector<std::string>{"RequestReviewFlow", "LaunchReviewFlow(1)", "RequestReviewFlow"}));
  // Two clients for three calls: each request makes its own manager, and the launch goes through
  // the manager of the first request.
  EXPECT_EQ(store.ClientsMade(), 2);
}

TEST_F(OrvTest, StoreReviewFailuresAreLoggedAndNotRetried) {
  WriteSettings({{"LogLevel", "Info"}});
  RegisterAll();
  // Set before AutoInitialize, because Awake sends the request during the start.
  Platform::InAppReview::Current().SetRequestResult(Platform::ReviewErrorCode::PlayStoreNotFound);
  Engine::LogCapture capture;
  AutoInitialize::OnLoadBeforeScene();
  OrvFacade* orv = OrvFacade::Registered();
  Frame();
  Frame();
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "[ERROR]Orv/GetReviewInfoAndroid: PlayStoreNotFound"));
  auto* host = Engine::GameObject::Create("RateUs")->AddComponent<Host>();
  Engine::StartRoutine(host, orv->StartReview());
  // The warning is there without a frame, as the routine runs up to its first wait, or here to its
  // end, when it is started.
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "[WARN]Orv/StartReview: StartReview - No Review Info"));
  // Four frames would be enough for two store operations, so a retry would show as a second call.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Platform::InAppReview::Current().Calls().size(), 1u);
}

TEST_F(OrvTest, AFailedLaunchDropsTheInformation) {
  OrvFacade* orv = Start();
  auto& store = Platform::InAppReview::Current();
  Frame();
  Frame();
  // Set only after the first request has succeeded, so that the launch is the step that fails.
  store.SetLaunchResult(Platform::ReviewErrorCode::ErrorLaunchingFlow);
  Engine::LogCapture capture;
  auto* host = Engine::GameObject::Create("RateUs")->AddComponent<Host>();
  Engine::StartRoutine(host, orv->StartReview());
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_FALSE(orv->HasReviewInfo());
  // A failed launch is logged at Info, whereas a failed request is an Error.
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Info, "[INFO]Orv/StartReview: StartReview - ErrorLaunchingFlow"));
  // One request and one launch. After a failed launch the information is not renewed.
  EXPECT_EQ(store.Calls().size(), 2u);  // no new request
}

TEST(SampleFrameRate, FromScaledElseRealTime) {
  // Both times are known and the scaled one wins: 1 / 0.02 is 50, where the real time would give
  // 100.
  EXPECT_FLOAT_EQ(Orv::Core::SampleFrameRate(0.02f, 0.01f), 50.0f);
  EXPECT_FLOAT_EQ(Orv::Core::SampleFrameRate(0.0f, 0.016f), 62.5f);
  EXPECT_EQ(Orv::Core::SampleFrameRate(0.0f, 0.0f), 0.0f);
}

TEST_F(OrvTest, FrameRateWhileTimeStandsStillIsFinite) {
  Start();
  // The value belongs to the process and may hold a rate from an earlier test; the routine's first
  // pass during the start has overwritten it with 0.
  EXPECT_EQ(Orv::Analytics::StaticGameEventParameters::AvgFps(), 0.0f);  // first pass before any frame
  Engine::Time::SetTimeScale(0.0f);
  // The wait of 8 s ends within these frames although the time scale is 0. The scaled frame time
  // is 0, so the sample uses the real 0.5 s, which gives 2.
  for (int i = 0; i < 17; ++i) Frame(0.5);  // 8.5 s of real time
  float fps = Orv::Analytics::StaticGameEventParameters::AvgFps();
  EXPECT_TRUE(std::isfinite(fps));
  EXPECT_FLOAT_EQ(fps, 2.0f);
  Engine::Time::SetTimeScale(1.0f);
  // Eighty frames of 0.1 s bring the total to 16.5 s, past the next sample at about 16 s, which
  // reads 1 / 0.1 = 10.
  for (int i = 0; i < 80; ++i) Frame(0.1);
  EXPECT_NEAR(Orv::Analytics::StaticGameEventParameters::AvgFps(), 10.0f, 0.01f);
}

TEST_F(OrvTest, ConnectivityIsRefreshedEverySecond) {
  Start();
  EXPECT_TRUE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedToInternet());
  Platform::Reachability::ForceOffline();
  Frame(0.5);
  // Half a second in, the stored flag still has its old value: the getter returns the last refresh
  // and does not ask the platform.
  EXPECT_TRUE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedToInternet());
  Frame(0.5);
  EXPECT_FALSE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedToInternet());
  EXPECT_FALSE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedViaWifi());
  // Mobile data sets the two flags apart: connected to the internet, but not by Wi-Fi.
  Platform::Reachability::Force(Platform::InternetReachability::ReachableViaCarrierDataNetwork);
  Frame(1.0);
  EXPECT_TRUE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedToInternet());
  EXPECT_FALSE(Orv::Analytics::StaticNetworkEventParameters::IsConnectedViaWifi());
}

TEST_F(OrvTest, LevelHooksReachTheOptInWhenItIsPlaced) {
  OrvFacade* orv = Start();
  journal.clear();
  orv->OnLevelWin(4);
  // The configuration is asked, but the fake's value is not above 0, so the opt-in is not told.
  EXPECT_EQ(journal, (Journal{"config.GetIntValueWithOverride(optin_where,optin_where)"}));
  config.intValue = 1;
  journal.clear();
  orv->OnLevelWin(4);
  orv->OnLevelLose(5);
  // The value is read anew for each hook, so a configuration that changes during the session takes
  // effect at the next level.
  EXPECT_EQ(journal, (Journal{"config.GetIntValueWithOverride(optin_where,optin_where)", "optin.OnLevelWin(4)",
                              "config.GetIntValueWithOverride(optin_where,optin_where)", "optin.OnLevelLose(5)"}));
}

TEST_F(OrvTest, GdprScreensEndAndDebugConsoleSwitch) {
  OrvFacade* orv = Start();
  journal.clear();
  Engine::LogCapture capture;
  orv->OnGDPRFlowComplete(true);
  EXPECT_TRUE(capture.Contains("[INFO]Orv/OnGDPRFlowComplete: <-- NeedsConsent: True"));
  // Ads start although consent is needed, since the flag is only logged.
  EXPECT_EQ(journal, (Journal{"ads.Init(0)"}));

  auto* console = Platform::DebugConsole::Instance();
  ASSERT_NE(console, nullptr);
  orv->ToggleDebugConsole(true);
  EXPECT_TRUE(console->TriggerEnabled());
  // The platform is switched after the console was turned on, so a request to turn it off shows
  // whether the editor check comes first.
  runtime->App().platform = Engine::RuntimePlatform::LinuxEditor;
  orv->ToggleDebugConsole(false);
  EXPECT_TRUE(console->TriggerEnabled());  // the editor keeps its own switch
  EXPECT_EQ(orv->GetMediationMode(), 0);
}

TEST_F(OrvTest, QuitShutsTheConfigurationDownAndKeepsTheFacade) {
  OrvFacade* orv = Start();
  journal.clear();
  runtime->RequestQuit();
  // Quitting reaches the configuration and no other module.
  EXPECT_EQ(journal, (Journal{"config.OnQuit"}));
  EXPECT_EQ(OrvFacade::Registered(), orv);
}

class StartsAfterTheFacade : public Engine::Component {
 public:
  // Records, during its own Awake, whether the facade was registered by then.
  void Awake() override { facadeExisted = OrvFacade::Registered() != nullptr; }
  bool facadeExisted = false;
};

TEST_F(OrvTest, ModulesAddTheirPartsToTheSdkObject) {
  // Parts must be added before the start, since the SDK's object is built from them there.
  SdkModules::AddOrvTemplatePart([](Engine::GameObject& object) { object.AddComponent<StartsAfterTheFacade>(); });
  OrvFacade* orv = Start();
  auto* part = orv->GetComponent<StartsAfterTheFacade>();
  ASSERT_NE(part, nullptr);
  // Modules may rely on this order: the facade is registered before the Awake of an added part
  // runs.
  EXPECT_TRUE(part->facadeExisted);
}

TEST_F(OrvTest, WithoutAGameConfigurationTheStartWarns) {
  WriteSettings({{"LogLevel", "Warning"}});
  // Made before the start because the warning is written during Awake.
  Engine::LogCapture capture;
  AutoInitialize::OnLoadBeforeScene();
  ASSERT_NE(OrvFacade::Registered(), nullptr);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "No game configuration is registered"));
  OrvFacade::Registered()->Init();  // no fetch to start; nothing breaks
  OrvFacade::Registered()->OnLevelWin(1);
}

}  // namespace

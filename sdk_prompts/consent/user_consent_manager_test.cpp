/*
 * Drives the consent manager through its start flow, its settings screen, its popup notifications
 * and the SDK's start-up, with Cmp() answering as the platform's consent service and frames run by
 * hand. A test first arranges the stored preferences, the settings asset, the local date and the
 * platform's answers, then lets Manager() build the manager, which reads the settings and the
 * stored "cons" answer at that moment. Results are read back from the preferences, the captured
 * log and the list of calls that reached the platform. The preferences and that list outlive a
 * manager, so table tests reset the manager for each row and compare counts taken before and
 * after.
 */
#include "sdk_prompts/consent/user_consent_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/orv.h"
#include "sdk_prompts/consent/consent_test_support.h"
#include "sdk_prompts/consent/test_user_consent.h"

namespace Quillon::UserConsent::Testing {
namespace {

using Platform::ConsentStatus;
using Platform::FormError;

// Compared as whole strings with the platform's call list. The "false" agrees with
// UserConsentSettings::IsUnderAgeOfConsent, which returns a constant, so a change there has to be
// made here too.
const std::string kUpdate = "RequestConsentInfoUpdate(tagForUnderAgeOfConsent=false)";
const std::string kLoadForm = "LoadAndShowConsentFormIfRequired";
const std::string kPrivacyForm = "ShowPrivacyOptionsForm";

// Log lines are matched together with the manager's tag, so a same-worded message from another
// component does not satisfy a test.
std::string Prefixed(const std::string& line) { return "[Quillon User Consent Manager] " + line; }

// ---- the start flow ---------------------------------------------------------------------------

struct StartCase {
  const char* name;
  // Empty leaves the key absent, which makes the row a first run. A set value is written before
  // the manager is built.
  std::optional<int> storedCons;  // "cons" before the start
  // True points the connectivity probe at the loopback server. False writes an empty probe
  // address, which the settings define as never connected.
  bool online = false;
  ConsentStatus updateAnswer = ConsentStatus::NotRequired;
  ConsentStatus storedStatus = ConsentStatus::Unknown;  // as an earlier run left the platform
  bool cmpEnabled = true;
  bool ignoreDate = false;
  bool debugBuild = false;
  // Lies after the start date of the platform step, so a row that leaves it alone is not held back
  // by the date.
  LocalDateTime date{2025, 6, 1, 12, 0, 0};
  // Expected:
  bool popup = false;
  // Exact calls in order. Left empty, it demands that the platform was not asked at all.
  std::vector<std::string> platformCalls;
  int consentForms = 0;
  bool hasConsent = true;
  bool cmpKey = false;  // "cons_cmp" = 1 at the end
};

class ConsentStartFlowTest : public ConsentTest {};

// Runs one complete start per row, from the stored answer through an optional popup and the
// optional platform step to a single confirmation.
TEST_F(ConsentStartFlowTest, TableOfStates) {
  // One second before the start date's first moment. Together with atStart it pins the boundary as
  // inclusive: 23:59:59 on the 15th makes no platform call, 00:00:00 on the 16th makes both.
  const LocalDateTime beforeStart{2024, 1, 15, 23, 59, 59};
  const LocalDateTime atStart{2024, 1, 16, 0, 0, 0};
  // A row names just what differs from the defaults of StartCase. "platform says not required",
  // for example, keeps the default NotRequired answer: the update and the load call are both made,
  // yet no form appears and "cons_cmp" is not written.
  const StartCase cases[] = {
      {.name = "first run offline", .popup = true},
      {.name = "answered before", .storedCons = 1},
      {.name = "consent removed before", .storedCons = -1, .hasConsent = false},
      // Values no run ever stores count as no answer: the popup asks again.
      {.name = "an unknown stored answer", .storedCons = 7, .popup = true},
      {.name = "a stored answer of zero", .storedCons = 0, .popup = true},
      {.name = "first run, platform requires consent",
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .popup = true,
       .platformCalls = {kUpdate, kLoadForm},
       .consentForms = 1,
       .cmpKey = true},
      {.name = "platform says not required", .storedCons = 1, .online = true, .platformCalls = {kUpdate, kLoadForm}},
      {.name = "offline skips a required platform step", .storedCons = 1, .updateAnswer = ConsentStatus::Required},
      {.name = "switch off",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .cmpEnabled = false},
      {.name = "before the start date",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .date = beforeStart},
      {.name = "on the start date",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .date = atStart,
       .platformCalls = {kUpdate, kLoadForm},
       .consentForms = 1,
       .cmpKey = true},
      {.name = "date ignored by the settings",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .ignoreDate = true,
       .date = beforeStart,
       .platformCalls = {kUpdate, kLoadForm},
       .consentForms = 1,
       .cmpKey = true},
      {.name = "date ignored in a debug build",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .debugBuild = true,
       .date = beforeStart,
       .platformCalls = {kUpdate, kLoadForm},
       .consentForms = 1,
       .cmpKey = true},
      {.name = "obtained in an earlier run",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .storedStatus = ConsentStatus::Obtained,
       .cmpKey = true},
      {.name = "not required in an earlier run",
       .storedCons = 1,
       .online = true,
       .updateAnswer = ConsentStatus::Required,
       .storedStatus = ConsentStatus::NotRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh process: stored preferences as the case says, a new manager.
    Engine::PlayerPrefs::DeleteAll();
    // Has to come before the Manager() call below, because a manager left from the previous row
    // would keep the answer and settings it read when it was built.
    UserConsentManager::ResetInstance();
    if (c.storedCons) Engine::PlayerPrefs::SetInt("cons", *c.storedCons);
    // Comes before the settings are written, since they take the probe address from the running
    // server.
    if (c.online) GoOnline();
    WriteConsentSettings(nlohmann::json{{"connectivityProbeUrl", c.online ? server->Url() : ""},
                                        {"connectivityProbeTimeoutSeconds", 2},
                                        {"isCmpEnabled", c.cmpEnabled},
                                        {"ignoreCMPDate", c.ignoreDate}});
    // The flag is static and would carry over, so it is set for every row. The debug-build row
    // turns it on and the next row turns it off again.
    UserConsentSettings::SetDebugBuild(c.debugBuild);
    localNow = c.date;
    Cmp().SetUpdateAnswer(c.updateAnswer);
    Cmp().SetStoredStatus(c.storedStatus);
    // The call list and the form counter keep growing over the rows, so a row is judged by what it
    // adds to these starting values.
    const size_t callsBefore = Cmp().Calls().size();
    const int formsBefore = Cmp().ConsentFormsShown();

    int confirmed = 0;
    // Filled inside the callback, because a look at the store after the flow could not tell
    // whether the answer was written before or after the confirmation. A missing key reads as 0
    // and fails the comparison with 1.
    std::optional<int> consAtConfirmation;
    Manager().HandleGdpr([&] {
      ++confirmed;
      consAtConfirmation = Engine::PlayerPrefs::GetInt("cons", 0);
    });
    // Checked before a frame has run: a popup that is needed is already open when HandleGdpr
    // returns.
    EXPECT_EQ(UserConsentManager::ActivePopup() != nullptr, c.popup);
    if (c.popup) {
      // Leaves the flow time to run ahead wrongly. With the popup unanswered, neither a
      // confirmation nor a platform call may appear.
      Frames(20);
      EXPECT_EQ(confirmed, 0) << "the flow waits for the popup";
      EXPECT_EQ(Cmp().Calls().size(), callsBefore) << "the platform step follows the popup";
      ASSERT_TRUE(UserConsentManager::AcceptConsentPopupIfShown());
    }
    Until([&] { return confirmed > 0; }, "the confirmation");
    // Further frames after the first confirmation, so that a second one would be caught by the
    // exact count below.
    Frames(5);
    EXPECT_EQ(confirmed, 1);
    if (c.popup) {
      EXPECT_EQ(consAtConfirmation, 1) << "the consent is stored before the confirmation";
      EXPECT_EQ(UserConsentManager::ActivePopup(), nullptr);
    }
    EXPECT_EQ(Manager().HasUserConsent(), c.hasConsent);
    // Cuts out this row's calls. With callsBefore at 4 and two new calls, the slice holds the
    // entries at index 4 and 5. The cast gives the iterator arithmetic a signed offset.
    std::vector<std::string> calls(Cmp().Calls().begin() + static_cast<long>(callsBefore), Cmp().Calls().end());
    EXPECT_EQ(calls, c.platformCalls);
    EXPECT_EQ(Cmp().ConsentFormsShown() - formsBefore, c.consentForms);
    // Both sides are booleans, so a value other than 1 counts as not recorded.
    EXPECT_EQ(GetInt("cons_cmp") == 1, c.cmpKey);
    EXPECT_FALSE(Manager().CmpHadError());
  }
}

// Holds the flow between the opening and the closing of the platform's form, a moment the table
// above passes through without stopping.
TEST_F(ConsentStartFlowTest, ConfirmationWaitsForTheOpenConsentForm) {
  GoOnline();
  Engine::PlayerPrefs::SetInt("cons", 1);
  Cmp().SetUpdateAnswer(ConsentStatus::Required);
  // Set before the flow starts. Otherwise the form would close by itself, as it does in the table
  // test, and there would be nothing to wait for.
  Cmp().HoldForms(true);
  int confirmed = 0;
  Manager().HandleGdpr([&] { ++confirmed; });
  Until([&] { return Cmp().IsFormShowing(); }, "the consent form");
  // The form stays open for thirty frames. A flow that took its opening for its end would confirm
  // or write "cons_cmp" here.
  Frames(30);
  EXPECT_EQ(confirmed, 0);
  EXPECT_FALSE(HasKey("cons_cmp"));
  Cmp().DismissForm();
  // The dismissal reaches the flow in later frames, not inside DismissForm, so a few are run
  // before the result is read.
  Frames(3);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(GetInt("cons_cmp"), 1);
}

// A platform error must not keep the application from starting: the error is logged and remembered
// by the manager, and the confirmation still arrives.
TEST_F(ConsentStartFlowTest, PlatformErrorsAreLoggedAndTheFlowStillConfirms) {
  struct Case {
    const char* name;
    bool failUpdate;
    std::vector<std::string> calls;
    bool privacyButtonAfterwards;  // the status stays Unknown after a failed update
  };
  // A failed update ends the platform step before the form is asked for, so its row expects one
  // call. A failed form has both calls behind it.
  const Case cases[] = {
      {"update fails", true, {kUpdate}, false},
      {"form fails", false, {kUpdate, kLoadForm}, true},  // Required at the end: "cons_cmp" is written
  };
  GoOnline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::PlayerPrefs::DeleteAll();
    Engine::PlayerPrefs::SetInt("cons", 1);
    UserConsentManager::ResetInstance();
    Cmp().SetUpdateAnswer(ConsentStatus::Required);
    const FormError error{2, "The network is down"};
    // One of the two errors is set per row and the other is cleared explicitly. Without the
    // clearing, the update error of the first row would stop the second before it reached its
    // form.
    Cmp().SetUpdateError(c.failUpdate ? std::optional<FormError>(error) : std::nullopt);
    Cmp().SetConsentFormResult(c.failUpdate ? std::nullopt : std::optional<FormError>(error));
    const size_t callsBefore = Cmp().Calls().size();
    // Created anew for each row, so the line logged by the first failure cannot satisfy the check
    // of the second.
    Engine::LogCapture capture;
    int confirmed = 0;
    Manager().HandleGdpr([&] { ++confirmed; });
    Until([&] { return confirmed > 0; }, "the confirmation");
    EXPECT_TRUE(
        capture.Contains(Engine::LogLevel::Error, Prefixed("CMP flow error! Code 2. Message: The network is down")));
    EXPECT_TRUE(Manager().CmpHadError());
    std::vector<std::string> calls(Cmp().Calls().begin() + static_cast<long>(callsBefore), Cmp().Calls().end());
    EXPECT_EQ(calls, c.calls);
    // A recorded "cons_cmp" outweighs the remembered error. The form row has CmpHadError true and
    // still shows the button, while PrivacyOptionsFormCases ends with an error but no key, and
    // there the button is hidden.
    EXPECT_EQ(Manager().NeedShowCMPButton(), c.privacyButtonAfterwards);
  }
}

TEST_F(ConsentStartFlowTest, AnErrorInsideTheFlowEndsItWithoutConfirming) {
  // The popup template cannot be made: the flow fails before the confirmation.
  WriteConsentSettings({{"popupTemplate", "Prefabs/Missing"}});
  int confirmed = 0;
  Engine::LogCapture capture;
  Manager().HandleGdpr([&] { ++confirmed; });
  Frames(10);
  EXPECT_EQ(confirmed, 0);
  // The error has to name the template that could not be made, since the caller gets no callback
  // to learn of the failure.
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "Prefabs/Missing"));
  // A missing callback is refused by an exception in the call itself, unlike the template error
  // above, which goes to the log.
  EXPECT_THROW(Manager().HandleGdpr(nullptr), std::invalid_argument);
}

TEST_F(ConsentStartFlowTest, ConstructionLogsAndNotesTheStoredAnswer) {
  {
    // The inner scope ends this capture before the second one opens, which keeps the "False" and
    // "True" lines apart.
    Engine::LogCapture capture;
    // The bare call is enough to build the manager, and building it writes the lines searched for
    // below.
    Manager();
    auto lines = capture.Lines(Engine::LogLevel::Info);
    auto enabled = std::find(lines.begin(), lines.end(), Prefixed("CMP flow is enabled in settings."));
    auto version = std::find(lines.begin(), lines.end(),
                             Prefixed("4.0rc14 version initialized!\nGDPR answer was received: False."));
    ASSERT_NE(enabled, lines.end());
    ASSERT_NE(version, lines.end());
    // Compares positions in the captured list: the line about the switch has to come before the
    // version line.
    EXPECT_LT(enabled, version);
    EXPECT_TRUE(Manager().NoAnsweredBefore());
  }
  // The answer is read once, at construction: storing it later does not change the flow.
  Engine::PlayerPrefs::SetInt("cons", 1);
  EXPECT_TRUE(Manager().NoAnsweredBefore());
  UserConsentManager::ResetInstance();
  Engine::LogCapture capture;
  Manager();
  EXPECT_TRUE(capture.Contains(Prefixed("4.0rc14 version initialized!\nGDPR answer was received: True.")));
  EXPECT_FALSE(Manager().NoAnsweredBefore());
  // Static, so it would reach later tests and is put back below. It turns the "4.0rc14" of the
  // version line into "4.0". The EXPECT in between does not leave the test, so the reset runs even
  // when it fails.
  UserConsentManager::release = true;
  EXPECT_EQ(UserConsentManager::VersionLine(true), "4.0 version initialized!\nGDPR answer was received: True.");
  UserConsentManager::release = false;
}

// A construction that throws must leave no instance behind. The next Manager() call then reads the
// assets again and succeeds once they are in order.
TEST_F(ConsentStartFlowTest, MissingAssetsFailClearlyAndAreTriedAgain) {
  std::filesystem::remove(assetDir / "Consent" / "UserConsentSettings.json");
  try {
    Manager();
    // Without this line the test would pass silently if no exception came.
    ADD_FAILURE() << "made without settings";
  } catch (const Engine::DataError& error) {
    EXPECT_STREQ(error.what(),
                 "[Quillon User Consent Manager] Can't find User Consent Settings under Resources folder!");
  }
  EXPECT_FALSE(UserConsentManager::HasInstance());

  // Puts the settings back first, so that the next failure can come only from the texts.
  WriteConsentSettings();
  nlohmann::json noEnglish = RepositoryAsset("UserConsentLocalization");
  auto& entries = noEnglish["localizations"];
  entries.erase(entries.begin());  // the English entry comes first
  WriteLocalization(noEnglish);
  try {
    Manager();
    ADD_FAILURE() << "made without English texts";
  } catch (const Engine::DataError& error) {
    std::string what = error.what();
    EXPECT_NE(what.find("UserConsentLocalization.json"), std::string::npos) << what;
    EXPECT_NE(what.find("'localizations' has no English entry"), std::string::npos) << what;
  }
  EXPECT_FALSE(UserConsentManager::HasInstance());

  WriteLocalization();
  EXPECT_NO_THROW(Manager());
  EXPECT_TRUE(UserConsentManager::HasInstance());
}

// ---- the settings screen ----------------------------------------------------------------------

TEST_F(ConsentStartFlowTest, TheManagerIsTheRuntimesAndGoesWithIt) {
  // Weak pointers keep the test from owning the manager. A shared one would hold it alive past the
  // runtime's end and make the expiry check below fail.
  std::weak_ptr<UserConsentManager> first = UserConsentManager::Instance().weak_from_this();
  EXPECT_TRUE(UserConsentManager::HasInstance());
  EXPECT_EQ(&UserConsentManager::Instance(), first.lock().get());
  runtime.reset();
  EXPECT_TRUE(first.expired()) << "the runtime's end takes its manager";
  // Instance() needs a runtime to attach its manager to. The new one starts with none, which shows
  // that the manager belongs to the runtime and not to the process.
  runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  EXPECT_FALSE(UserConsentManager::HasInstance());
  std::weak_ptr<UserConsentManager> second = UserConsentManager::Instance().weak_from_this();
  EXPECT_FALSE(second.expired());
}

class ConsentSettingsScreenTest : public ConsentTest {};

// The button shows for Required or Obtained, provided the switch is on and the start date has
// come. A recorded "cons_cmp" shows it by itself, as the last two rows do with the switch off and
// with a NotRequired status.
TEST_F(ConsentSettingsScreenTest, PrivacyButtonRule) {
  struct Case {
    const char* name;
    bool cmpEnabled;
    LocalDateTime date;
    ConsentStatus status;
    bool cmpKey;
    bool shown;
  };
  const LocalDateTime now{2025, 6, 1, 12, 0, 0};
  // Earlier than the start date checked in the start flow, 16 January 2024.
  const LocalDateTime early{2023, 12, 31, 10, 0, 0};
  const Case cases[] = {
      {"required", true, now, ConsentStatus::Required, false, true},
      {"obtained", true, now, ConsentStatus::Obtained, false, true},
      {"not required", true, now, ConsentStatus::NotRequired, false, false},
      {"unknown", true, now, ConsentStatus::Unknown, false, false},
      {"switched off", false, now, ConsentStatus::Obtained, false, false},
      {"before the start date", true, early, ConsentStatus::Obtained, false, false},
      {"recorded before, switched off", false, now, ConsentStatus::NotRequired, true, true},
      {"recorded before, not required", true, now, ConsentStatus::NotRequired, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserConsentManager::ResetInstance();
    WriteConsentSettings({{"isCmpEnabled", c.cmpEnabled}});
    localNow = c.date;
    Cmp().SetStoredStatus(c.status);
    // The preferences are not cleared between these rows, so the key is written or deleted
    // explicitly and no row depends on its neighbour.
    if (c.cmpKey) {
      Engine::PlayerPrefs::SetInt("cons_cmp", 1);
    } else {
      Engine::PlayerPrefs::DeleteKey("cons_cmp");
    }
    EXPECT_EQ(Manager().NeedShowCMPButton(), c.shown);
  }
}

// Opens the platform's privacy form from the settings screen and checks which of the two actions
// runs. At most one does: switched off and "not required" run neither, offline runs the second,
// and the remaining rows run the first even when the form fails.
TEST_F(ConsentSettingsScreenTest, PrivacyOptionsFormCases) {
  struct Case {
    const char* name;
    bool cmpEnabled;
    bool online;
    ConsentStatus status;
    // Empty lets the form close without an error.
    std::optional<FormError> formResult;
    // Expected:
    int completed;
    int internetFailed;
    bool formShown;
    // Null skips the log check for the row.
    const char* logLine;  // an info line, or the error line
    bool hadError;
  };
  const FormError kClosedBadly{1, "Form closed badly"};
  // "never updated" shows that completion does not imply a form: the platform refuses with code 3,
  // no form is counted, and the first action still runs once.
  const Case cases[] = {
      {"switched off", false, true, ConsentStatus::Obtained, std::nullopt, 0, 0, false, nullptr, false},
      {"offline", true, false, ConsentStatus::Obtained, std::nullopt, 0, 1, false, nullptr, false},
      {"not required", true, true, ConsentStatus::NotRequired, std::nullopt, 0, 0, false,
       "Settings: CMP does not required!", false},
      {"obtained", true, true, ConsentStatus::Obtained, std::nullopt, 1, 0, true, nullptr, false},
      {"form error", true, true, ConsentStatus::Required, kClosedBadly, 1, 0, true,
       "CMP flow error! Code 1. Message: Form closed badly", true},
      {"never updated", true, true, ConsentStatus::Unknown, std::nullopt, 1, 0, false,
       "CMP flow error! Code 3. Message: Privacy options form is not required.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserConsentManager::ResetInstance();
    if (c.online) GoOnline();
    WriteConsentSettings({{"isCmpEnabled", c.cmpEnabled},
                          {"connectivityProbeUrl", c.online ? server->Url() : ""},
                          {"connectivityProbeTimeoutSeconds", 2}});
    Cmp().SetStoredStatus(c.status);
    Cmp().SetPrivacyOptionsFormResult(c.formResult);
    // Deleted for each row, so the check that the key is absent speaks about this row alone.
    Engine::PlayerPrefs::DeleteKey("cons_cmp");
    const int shownBefore = Cmp().PrivacyOptionsFormsShown();
    // Read after GoOnline, from the server the row will use. The null check covers a run in which
    // no server was started.
    const size_t requestsBefore = server ? server->Requests() : 0;

    Engine::LogCapture capture;
    int completed = 0;
    int internetFailed = 0;
    Manager().ShowCMPFromSettings([&] { ++completed; }, [&] { ++internetFailed; });
    // No frame has run yet. Callers can rely on the actions coming later, after
    // ShowCMPFromSettings has returned.
    EXPECT_EQ(completed + internetFailed, 0) << "never inside the call";
    // Frames until an action ran or, where none is expected, until the probe has answered (or
    // at once when nothing is probed); then a few more for the form's dismissal.
    const bool expectsAction = c.completed + c.internetFailed > 0;
    // The wait needs its own end for rows without an action. "not required" calls nothing back, so
    // the probe's status leaving Unknown marks the point after which the remaining frames decide.
    Until(
        [&] {
          if (expectsAction) return completed + internetFailed > 0;
          return !c.cmpEnabled || Manager().NetworkStatus().ConnectionStatus() != InternetConnectionStatus::Unknown;
        },
        "the settings-screen flow");
    Frames(10);
    EXPECT_EQ(completed, c.completed);
    EXPECT_EQ(internetFailed, c.internetFailed);
    EXPECT_EQ(Cmp().PrivacyOptionsFormsShown() - shownBefore, c.formShown ? 1 : 0);
    if (c.logLine) {
      EXPECT_TRUE(capture.Contains(Prefixed(c.logLine))) << c.logLine;
    }
    EXPECT_EQ(Manager().CmpHadError(), c.hadError);
    EXPECT_FALSE(HasKey("cons_cmp")) << "the settings screen never records the platform's answer";
    if (!c.cmpEnabled && server) {
      EXPECT_EQ(server->Requests(), requestsBefore) << "no probe when switched off";
    }
  }
  // A remembered form error hides the privacy button while the status would show it.
  Cmp().SetStoredStatus(ConsentStatus::Obtained);
  // Still asks the manager of the last row, "never updated", whose refused form set the error.
  // These checks therefore depend on the table ending with a row that fails.
  EXPECT_TRUE(Manager().CmpHadError());
  EXPECT_FALSE(Manager().NeedShowCMPButton());
  // Without actions nothing breaks.
  UserConsentManager::ResetInstance();
  WriteConsentSettings();
  Manager().ShowCMPFromSettings();
  Frames(10);
}

// The first action reports that the form was closed, not that it was opened. The second action may
// be null.
TEST_F(ConsentSettingsScreenTest, PrivacyOptionsFormCompletesOnlyWhenClosed) {
  GoOnline();
  Cmp().SetStoredStatus(ConsentStatus::Obtained);
  Cmp().HoldForms(true);
  int completed = 0;
  Manager().ShowCMPFromSettings([&] { ++completed; }, nullptr);
  Until([&] { return Cmp().IsFormShowing(); }, "the privacy-options form");
  Frames(20);
  EXPECT_EQ(completed, 0);
  Cmp().DismissForm();
  Frames(3);
  EXPECT_EQ(completed, 1);
}

// A popup opened from the settings screen is for reading: accepting it closes it and leaves "cons"
// as it was, whether absent, -1 or 1.
TEST_F(ConsentSettingsScreenTest, PopupFromSettingsStoresNothing) {
  struct Case {
    std::optional<int> storedCons;
    bool hasConsent;
  };
  const Case cases[] = {{std::nullopt, false}, {-1, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedCons ? std::to_string(*c.storedCons) : "absent");
    Engine::PlayerPrefs::DeleteAll();
    UserConsentManager::ResetInstance();
    if (c.storedCons) Engine::PlayerPrefs::SetInt("cons", *c.storedCons);
    // The answer as the start flow read it.
    int confirmed = 0;
    // Skipped without a stored answer, because the start flow would then open its own popup, and
    // accepting that one does store consent.
    if (c.storedCons) {
      Manager().HandleGdpr([&] { ++confirmed; });
      Until([&] { return confirmed > 0; }, "the confirmation");
    }
    Manager().ShowGdprFromSettings();
    ASSERT_NE(UserConsentManager::ActivePopup(), nullptr);
    EXPECT_TRUE(UserConsentManager::AcceptConsentPopupIfShown());
    // The popup goes away in the frame after it is accepted, so one frame is run before it is
    // looked for.
    Frame();
    EXPECT_EQ(UserConsentManager::ActivePopup(), nullptr) << "accepting closes the popup";
    EXPECT_EQ(HasKey("cons"), c.storedCons.has_value());
    if (c.storedCons) {
      EXPECT_EQ(GetInt("cons"), *c.storedCons);
    }
    EXPECT_EQ(Manager().HasUserConsent(), c.hasConsent);
    // With no popup open there is nothing to accept, and the call says so by returning false.
    EXPECT_FALSE(UserConsentManager::AcceptConsentPopupIfShown());
  }
}

TEST_F(ConsentSettingsScreenTest, RemovingConsentAndShowingInAnotherLanguage) {
  Engine::PlayerPrefs::SetInt("cons", 1);
  int confirmed = 0;
  Manager().HandleGdpr([&] { ++confirmed; });
  EXPECT_TRUE(Manager().HasUserConsent()) << "read when the flow begins";
  Until([&] { return confirmed > 0; }, "the confirmation");
  Manager().RemoveGDPRConsent();
  // The removal is stored before RemoveGDPRConsent returns. It is kept as -1 and the key is not
  // deleted, so the next start counts it as an answer and does not ask again.
  EXPECT_EQ(GetInt("cons"), -1);
  EXPECT_FALSE(Manager().HasUserConsent());

  Manager().ShowGdprWithoutConsentWithLanguage("TH");
  // The language code is accepted in capitals and kept in small letters.
  EXPECT_EQ(Manager().Localization().currentLanguage, "th");
  auto* popup = UserConsentManager::ActivePopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->_acceptText->text(), "ยอมรับ");
  UserConsentManager::AcceptConsentPopupIfShown();
  // Accepting the popup in the other language must not turn the removed consent back into a given
  // one.
  EXPECT_EQ(GetInt("cons"), -1);
}

// ---- accepting on opening (headless runs) ----------------------------------------------------

TEST_F(ConsentTest, PopupsAreAcceptedInTheFrameTheyOpen) {
  // The pointers are compared only while their popup is open. After that just the number of
  // entries is used.
  std::vector<GDPRWindowController*> opened;
  int removedCalls = 0;
  Engine::Subscription removed = UserConsentManager::OnPopupOpened([&](GDPRWindowController&) { ++removedCalls; });
  Engine::Subscription listener = UserConsentManager::OnPopupOpened([&](GDPRWindowController& popup) {
    opened.push_back(&popup);
    EXPECT_NE(popup.AcceptButton(), nullptr) << "ready to be accepted when announced";
  });
  // Removed before a popup opens, so removedCalls must still be 0 at the end.
  removed.Reset();
  UserConsentManager::AcceptEachPopupOnOpening(*runtime);

  int confirmed = 0;
  Manager().HandleGdpr([&] { ++confirmed; });
  // An ASSERT, since the next line reads opened[0].
  ASSERT_EQ(opened.size(), 1u) << "the first run opens the popup";
  EXPECT_EQ(opened[0], UserConsentManager::ActivePopup());
  EXPECT_EQ(confirmed, 0) << "not accepted inside the code that opened it";
  Frame();
  EXPECT_EQ(GetInt("cons"), 1) << "accepted in the next frame's completions";
  Until([&] { return confirmed > 0; }, "the confirmation");
  Frames(2);
  EXPECT_EQ(UserConsentManager::ActivePopup(), nullptr);

  // The reading popup of the settings screen is accepted the same way.
  Manager().ShowGdprFromSettings();
  ASSERT_EQ(opened.size(), 2u);
  Frames(2);
  EXPECT_EQ(UserConsentManager::ActivePopup(), nullptr);
  // Accepting the second popup does not confirm the start flow again.
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(removedCalls, 0);
}

TEST_F(ConsentTest, PopupOpenedListenersRemovedOrOutlivedDuringTheNotificationAreNotCalled) {
  std::vector<std::string> calls;
  // Declared ahead of the first listener, whose callback captures "second" by reference before it
  // has been assigned.
  Engine::Subscription second, third;
  Engine::Subscription first = UserConsentManager::OnPopupOpened([&](GDPRWindowController&) {
    calls.push_back("first");
    // Removes a listener whose turn is still to come in the running notification. It must be
    // passed over although it was registered when the popup opened.
    second.Reset();
  });
  second = UserConsentManager::OnPopupOpened([&](GDPRWindowController&) { calls.push_back("second"); });
  third = UserConsentManager::OnPopupOpened([&](GDPRWindowController& popup) {
    calls.push_back("third");
    // Destroys the popup in the middle of the notification. Calling the fourth listener after this
    // would hand it a reference to an object that no longer exists.
    Engine::DestroyImmediate(popup.gameObject());
  });
  Engine::Subscription fourth =
      UserConsentManager::OnPopupOpened([&](GDPRWindowController&) { calls.push_back("fourth"); });

  // The whole notification runs inside this call, so the order can be checked without running a
  // frame.
  Manager().HandleGdpr([] {});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}))
      << "the second was removed, the popup gone before the fourth";
  EXPECT_EQ(UserConsentManager::ActivePopup(), nullptr);
}

TEST_F(ConsentTest, APopupGoneBeforeItsTapIsLeftAlone) {
  UserConsentManager::AcceptEachPopupOnOpening(*runtime);
  int confirmed = 0;
  Manager().HandleGdpr([&] { ++confirmed; });
  auto* popup = UserConsentManager::ActivePopup();
  ASSERT_NE(popup, nullptr);
  // Falls between the opening and the next frame, when the automatic acceptance is due. That step
  // has to notice that its popup is gone, and then neither consent nor a confirmation may follow.
  Engine::DestroyImmediate(popup->gameObject());
  Frames(3);
  EXPECT_EQ(confirmed, 0);
  EXPECT_FALSE(HasKey("cons"));
}

// ---- SDK start-up -----------------------------------------------------------------------------

TEST_F(ConsentTest, OrvInitWaitsForTheAcceptedPopup) {
  WriteSettings();
  Orv::Testing::FakeMediation mediation{journal};
  // Hands out a pointer to a local object, which the test keeps owning. It is valid only until the
  // test body ends.
  Orv::Core::SdkModules::SetAdMediation([&] { return &mediation; });
  // Registered before the SDK is loaded and initialised, so that Init finds the consent step it
  // has to wait for.
  UserConsentManager::RegisterWithSdk();
  Orv::Components::AutoInitialize::OnLoadBeforeScene();
  auto* orv = Orv::Core::Orv::Registered();
  ASSERT_NE(orv, nullptr);
  int accepted = 0;
  orv->UserConcentAccepted.Add([&] { ++accepted; });
  orv->Init();
  // Init has been called but the popup is unanswered. Until it is accepted, neither the SDK's
  // event nor the mediation may report consent.
  Frames(20);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "mediation.SetHasUserConsent(true)"), 0);
  ASSERT_TRUE(UserConsentManager::AcceptConsentPopupIfShown());
  Until([&] { return accepted > 0; }, "UserConcentAccepted");
  Frames(5);
  EXPECT_EQ(accepted, 1);
  // Exactly one report: a second would mean that the consent was passed on twice.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "mediation.SetHasUserConsent(true)"), 1);
  EXPECT_EQ(GetInt("cons"), 1);
}

TEST_F(ConsentTest, TestComponentClearsTheStoreAndStartsTheFlow) {
  // A stored 1 would suppress the popup, so the popup expected at the end proves that the clearing
  // came first. The unrelated key shows that the whole store is emptied.
  Engine::PlayerPrefs::SetInt("cons", 1);
  Engine::PlayerPrefs::SetString("other", "value");
  auto* object = Engine::GameObject::Create("TestScene");
  auto* test = object->AddComponent<TestUserConsent>();
  // The component does its work when the frame runs, not when it is added.
  Frame();
  EXPECT_FALSE(HasKey("other"));
  ASSERT_TRUE(test->_userConsentLocalization.has_value());
  EXPECT_EQ(test->_userConsentLocalization->currentLanguage, "en-us");
  // The manager was made after the store was cleared: a first run.
  EXPECT_NE(UserConsentManager::ActivePopup(), nullptr);
}

// The dialog call answers Authorised before it returns, with no frame needed, and accepts a null
// callback. The second half feeds platform numbers into the completion callback.
TEST(ATTDialogTest, AuthorisedAtOnceAndPlatformAnswers) {
  using Status = ATTDialog::ATTManagerAuthorizationStatus;
  std::vector<Status> answers;
  ATTDialog::CallATTrackingDialog([&](Status s) { answers.push_back(s); });
  ATTDialog::CallATTrackingDialog(nullptr);
  EXPECT_EQ(answers, (std::vector<Status>{Status::Authorised}));

  // Values 0 to 3 have a status of their own. Numbers outside that range, here 4 and -1, count as
  // Denied, so an unexpected answer does not grant tracking.
  const struct {
    int value;
    Status status;
  } cases[] = {{0, Status::NotDetermined}, {1, Status::Authorised}, {2, Status::Denied},
               {3, Status::Restricted},    {4, Status::Denied},     {-1, Status::Denied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<Status> got;
    ATTDialog::_onATTComplete = [&](Status s) { got.push_back(s); };
    ATTDialog::ATTCompleteCallback(c.value);
    ATTDialog::ATTCompleteCallback(c.value);  // cleared after the first answer
    EXPECT_EQ(got, (std::vector<Status>{c.status}));
  }
}

}  // namespace
}  // namespace Quillon::UserConsent::Testing

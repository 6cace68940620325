/*
 * Tests the consent platform through its public calls, with a fake clock, an in-memory preferences
 * store and a temporary asset folder. Each fixture test scripts an outcome, makes a call, advances
 * frames and compares the collected answers with the stored status. Checks made before the first
 * Frame() show that nothing is answered inside the call. StartRun() replaces the runtime but keeps
 * the store, which is how persistence between runs is tested.
 */
#include "platform/consent_platform/consent_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"

namespace Platform {
namespace {

// Every answer a callback received, in order.
struct Answers {
  std::vector<std::optional<FormError>> received;
  ConsentCallback Callback() {
    // The callback holds a pointer to this object, so an Answers must stay in place until the
    // frames that deliver to it have run.
    return [this](const std::optional<FormError>& error) { received.push_back(error); };
  }
};

class ConsentPlatformTest : public ::testing::Test {
 protected:
  // The store and the asset folder are set before the runtime starts, because the platform's
  // constructor loads its settings from the assets.
  void SetUp() override {
    Engine::PlayerPrefs::SetStore(
        std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:")));
    std::filesystem::create_directories(assetDir / "Consent");
    Engine::Resources::SetAssetDirectory(assetDir.string());
    StartRun();
  }
  // The runtime goes first, while the store and asset folder its services work with are still set.
  void TearDown() override {
    runtime.reset();
    Engine::PlayerPrefs::SetStore(nullptr);
    Engine::Resources::SetAssetDirectory("");
  }

  // A new start of the application: a fresh runtime over the same stored preferences.
  void StartRun() {
    // The old runtime is destroyed before the new one is built; assigning alone would let both
    // exist for a moment.
    runtime.reset();
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  }
  ConsentPlatform& Cmp() { return ConsentPlatform::Current(); }
  void Frame() {
    // Time moves before the frame runs. The clock is shared by successive runtimes, so a restart
    // does not turn it back.
    clock->Advance(0.016);
    runtime->Frame();
  }

  Engine::Testing::TemporaryFolder folder{"consent-platform"};
  // Initialised from folder, so it must stay declared after it.
  const std::filesystem::path assetDir = folder.Path();
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>(10.0);
  std::unique_ptr<Engine::Runtime> runtime;
};

const FormError kNoNetwork{static_cast<int>(FormErrorCode::Internet), "No network"};

TEST(ConsentStatusTexts, NamesAndSettingTexts) {
  struct Case {
    ConsentStatus status;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {ConsentStatus::Unknown, "Unknown", "unknown"},
      {ConsentStatus::NotRequired, "NotRequired", "not required"},
      {ConsentStatus::Required, "Required", "required"},
      {ConsentStatus::Obtained, "Obtained", "obtained"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ConsentStatusName(c.status), c.name);
    EXPECT_STREQ(ConsentStatusText(c.status), c.text);
    EXPECT_EQ(ParseConsentStatus(c.text), c.status);
  }
  // Parsing accepts the exact setting text: neither the enum name with its capital nor an
  // underscore in place of the space will do.
  EXPECT_EQ(ParseConsentStatus("Required"), std::nullopt);
  EXPECT_EQ(ParseConsentStatus("not_required"), std::nullopt);
}

TEST_F(ConsentPlatformTest, SettingsAssetIsValidatedAndOptional) {
  // No asset has been written yet, so this covers the defaults.
  EXPECT_EQ(ConsentPlatformSettings::Load().updateAnswer, ConsentStatus::NotRequired);

  struct Case {
    const char* json;
    std::optional<ConsentStatus> answer;  // none: the load fails
    const char* errorFragment;
  };
  // The last four cases fail for different reasons: a status that is no finding, a number instead
  // of a text, a missing member and an extra member. The fragments tell these apart, so a load
  // that fails for the wrong reason is noticed.
  const Case cases[] = {
      {R"({"updateAnswer": "required"})", ConsentStatus::Required, ""},
      {R"({"updateAnswer": "obtained"})", ConsentStatus::Obtained, ""},
      {R"({"updateAnswer": "not required"})", ConsentStatus::NotRequired, ""},
      {R"({"updateAnswer": "unknown"})", std::nullopt, "'updateAnswer' must be"},
      {R"({"updateAnswer": 2})", std::nullopt, "'updateAnswer' must be a text"},
      {R"({})", std::nullopt, "missing member 'updateAnswer'"},
      {R"({"updateAnswer": "required", "region": "EEA"})", std::nullopt, "'region' is not a setting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Load() reads it. Opening it also truncates the previous case's file.
    std::ofstream(assetDir / "Consent" / "ConsentPlatformSettings.json") << c.json;
    if (c.answer) {
      EXPECT_EQ(ConsentPlatformSettings::Load().updateAnswer, *c.answer);
    } else {
      try {
        ConsentPlatformSettings::Load();
        // Reached when an invalid asset loads without throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "loaded";
      } catch (const Engine::DataError& error) {
        EXPECT_NE(std::string(error.what()).find("ConsentPlatformSettings.json"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.errorFragment), std::string::npos) << error.what();
      }
    }
  }
  // A new runtime's platform starts from the asset.
  std::ofstream(assetDir / "Consent" / "ConsentPlatformSettings.json") << R"({"updateAnswer": "required"})";
  // The earlier runtime is replaced so that a newly constructed platform reads the file just
  // written.
  StartRun();
  EXPECT_EQ(Cmp().Settings().updateAnswer, ConsentStatus::Required);
}

TEST_F(ConsentPlatformTest, DefaultUpdateFindsConsentNotRequiredInALaterFrame) {
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Unknown);
  Answers update;
  Cmp().RequestConsentInfoUpdate({}, update.Callback());
  EXPECT_TRUE(update.received.empty());
  // The status must not change ahead of the callback: both wait for the frame.
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Unknown);
  Frame();
  ASSERT_EQ(update.received.size(), 1u);
  EXPECT_EQ(update.received[0], std::nullopt);
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::NotRequired);

  Answers form;
  Cmp().LoadAndShowConsentFormIfRequired(form.Callback());
  EXPECT_TRUE(form.received.empty());
  // One frame delivers the answer; the second would expose a repeated one.
  Frame();
  Frame();
  EXPECT_EQ(form.received, (std::vector<std::optional<FormError>>{std::nullopt}));
  // The answer carried no error although no form opened, so the counter is what tells this from a
  // dismissed form.
  EXPECT_EQ(Cmp().ConsentFormsShown(), 0);
  EXPECT_EQ(Cmp().Calls(), (std::vector<std::string>{"RequestConsentInfoUpdate(tagForUnderAgeOfConsent=false)",
                                                     "LoadAndShowConsentFormIfRequired"}));
}

TEST_F(ConsentPlatformTest, RequiredConsentShowsTheFormAndIsKeptAsObtainedForLaterRuns) {
  Cmp().SetUpdateAnswer(ConsentStatus::Required);
  Answers update, form;
  Cmp().RequestConsentInfoUpdate({.TagForUnderAgeOfConsent = true}, update.Callback());
  Frame();
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Required);
  // The form opens inside the call, while its dismissal and answer wait for the next frame.
  Cmp().LoadAndShowConsentFormIfRequired(form.Callback());
  EXPECT_TRUE(Cmp().IsFormShowing());
  EXPECT_EQ(Cmp().ConsentFormsShown(), 1);
  Frame();
  EXPECT_FALSE(Cmp().IsFormShowing());
  EXPECT_EQ(form.received, (std::vector<std::optional<FormError>>{std::nullopt}));
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Obtained);
  EXPECT_EQ(Cmp().Calls().front(), "RequestConsentInfoUpdate(tagForUnderAgeOfConsent=true)");

  // Scripted answers belong to the old platform object and vanish with it, so Required is set
  // again. The status comes from the store and is Obtained before any update.
  StartRun();
  Cmp().SetUpdateAnswer(ConsentStatus::Required);
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Obtained);
  Answers again;
  Cmp().RequestConsentInfoUpdate({}, again.Callback());
  Frame();
  EXPECT_EQ(again.received.size(), 1u);
  // The update found Required, but the stored consent turned that into Obtained; without that rule
  // the player would be asked again.
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Obtained);
}

TEST_F(ConsentPlatformTest, ScriptedErrorsReachTheCallbacksOnce) {
  Cmp().SetUpdateAnswer(ConsentStatus::Required);
  Cmp().SetUpdateError(kNoNetwork);
  Answers failed;
  Cmp().RequestConsentInfoUpdate({}, failed.Callback());
  Frame();
  Frame();
  EXPECT_EQ(failed.received, (std::vector<std::optional<FormError>>{kNoNetwork}));
  // A failed update writes nothing, even though the scripted answer was Required.
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Unknown);

  Cmp().SetUpdateError(std::nullopt);
  Answers update;
  Cmp().RequestConsentInfoUpdate({}, update.Callback());
  // This frame stores Required, without which the next call would skip the form and its scripted
  // error.
  Frame();
  const FormError kFormFailed{static_cast<int>(FormErrorCode::Internal), "Form failed to load"};
  Cmp().SetConsentFormResult(kFormFailed);
  Answers form;
  Cmp().LoadAndShowConsentFormIfRequired(form.Callback());
  Frame();
  Frame();
  EXPECT_EQ(form.received, (std::vector<std::optional<FormError>>{kFormFailed}));
  // A failed form gives no consent, so the status remains Required and the form can be shown
  // again.
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Required);
}

TEST_F(ConsentPlatformTest, PrivacyOptionsFormOnlyOnceConsentIsInScope) {
  struct Case {
    ConsentStatus status;
    bool shown;
  };
  const Case cases[] = {
      {ConsentStatus::Unknown, false},
      {ConsentStatus::NotRequired, false},
      {ConsentStatus::Required, true},
      {ConsentStatus::Obtained, true},
  };
  // The platform's counter runs on through the loop, so each case compares the difference:
  // Required takes it from 0 to 1 and Obtained from 1 to 2.
  int shownBefore = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(ConsentStatusName(c.status));
    // Each case sets its own status, since the successful form in the Required case leaves
    // Obtained behind.
    Cmp().SetStoredStatus(c.status);
    Answers form;
    Cmp().ShowPrivacyOptionsForm(form.Callback());
    EXPECT_TRUE(form.received.empty());
    Frame();
    ASSERT_EQ(form.received.size(), 1u);
    EXPECT_EQ(Cmp().PrivacyOptionsFormsShown() - shownBefore, c.shown ? 1 : 0);
    shownBefore = Cmp().PrivacyOptionsFormsShown();
    if (c.shown) {
      EXPECT_EQ(form.received[0], std::nullopt);
    } else {
      ASSERT_TRUE(form.received[0].has_value());
      EXPECT_EQ(form.received[0]->ErrorCode, static_cast<int>(FormErrorCode::InvalidOperation));
    }
  }
  const FormError kClosedBadly{static_cast<int>(FormErrorCode::Internal), "Closed badly"};
  // The last case left Obtained stored, so the form still opens and this error comes from its
  // closing, not from a refusal.
  Cmp().SetPrivacyOptionsFormResult(kClosedBadly);
  Answers failed;
  Cmp().ShowPrivacyOptionsForm(failed.Callback());
  Frame();
  EXPECT_EQ(failed.received, (std::vector<std::optional<FormError>>{kClosedBadly}));
}

TEST_F(ConsentPlatformTest, HeldFormsWaitForDismissalAndRefuseASecondForm) {
  Cmp().SetStoredStatus(ConsentStatus::Required);
  Cmp().HoldForms(true);
  Answers form, second;
  Cmp().LoadAndShowConsentFormIfRequired(form.Callback());
  // Several frames pass to show that holding prevents the automatic close, not merely delays it by
  // a frame.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(Cmp().IsFormShowing());
  EXPECT_TRUE(form.received.empty());

  // The status is Required, which would allow this form; the refusal comes from the consent form
  // still being open.
  Cmp().ShowPrivacyOptionsForm(second.Callback());
  Frame();
  ASSERT_EQ(second.received.size(), 1u);
  ASSERT_TRUE(second.received[0].has_value());
  EXPECT_EQ(second.received[0]->ErrorCode, static_cast<int>(FormErrorCode::InvalidOperation));

  EXPECT_TRUE(Cmp().DismissForm());
  EXPECT_FALSE(Cmp().IsFormShowing());
  EXPECT_TRUE(form.received.empty());  // never inside the call
  Frame();
  EXPECT_EQ(form.received, (std::vector<std::optional<FormError>>{std::nullopt}));
  EXPECT_EQ(Cmp().GetConsentStatus(), ConsentStatus::Obtained);
  // Nothing is open any more, so this returns false, and the frame after it must not bring a
  // second answer.
  EXPECT_FALSE(Cmp().DismissForm());
  Frame();
  EXPECT_EQ(form.received.size(), 1u);
}

}  // namespace
}  // namespace Platform

/*
 * Replaces the services the opt-in UI depends on with lambdas over the fixture's own fields, so a
 * test steers the UI by setting fields and checks it by reading them back. SetUp installs those
 * lambdas; a test then builds `record` through Variant and the Add helpers, calls MakeCanvas and
 * advances time with Frames. Logged events collect in `events` and finished flows in `flowEnds`.
 * The lambdas read the fields when called, so a change made after SetUp still reaches the UI.
 */
#pragma once
// The opt-in tests' world: a recorded opt-in record, remote place, events and flow ends, and a
// canvas made like the editor's.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/prefs/preferences_store.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk_prompts/prompts/idfa_optin.h"
#include "sdk_prompts/prompts/idfa_optin_views.h"

namespace Orv::UI::IDFAOptin::Testing {

struct LoggedEvent {
  std::string name;
  ExtraParameters parameters;
  // The value of one parameter as text ("" when absent); floats with two decimals.
  std::string Get(const std::string& key) const {
    // The first entry with the key wins. A value that is neither int32_t, string nor float gives
    // "?", which keeps it distinct from an absent key; a float 1.5 gives "1.50".
    for (const auto& [k, v] : parameters) {
      if (k != key) continue;
      if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
      if (auto* s = std::get_if<std::string>(&v)) return *s;
      if (auto* f = std::get_if<float>(&v)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", *f);
        return buffer;
      }
      return "?";
    }
    return "";
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& p : parameters) keys.push_back(p.first);
    return keys;
  }
};

class OptinTest : public Orv::Testing::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    IDFAOptin::ResetInstance();
    record.reset();
    place = 0;
    sessionLevels = 0;
    user = std::make_pair(std::string("abc"), 7);
    events.clear();
    flowEnds = 0;
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Debug);
    OptinServices s;
    s.cachedOptin = [this] { return record; };
    // Only this key follows `place`; every other integer key reads as 0.
    s.intValue = [this](const std::string& key, const std::string&) { return key == "optin_where" ? place : 0; };
    // Echoes both keys, so "a" with override "b" gives "a|b" and a test can see which pair was
    // asked for.
    s.stringValue = [](const std::string& key, const std::string& overrideKey) { return key + "|" + overrideKey; };
    s.logEvent = [this](const std::string& name, const ExtraParameters& p) { events.push_back({name, p}); };
    s.userData = [this] { return user; };
    s.sessionCompletedLevels = [this] { return sessionLevels; };
    s.productName = [] { return std::string("Cup Duel"); };
    s.attFlowCompleted = [this] { ++flowEnds; };
    IDFAOptinUI::SetServices(s);
  }
  void TearDown() override {
    ui = nullptr;
    canvasHandle.Reset();
    runtime.reset();
    IDFAOptin::ResetInstance();
    // The installed lambdas hold `this`, so they must be replaced before the fixture is destroyed.
    IDFAOptinUI::SetServices({});
    SdkTest::TearDown();
  }

  // A record with one config for `testId` and its main text 1 ("Allow $GAME_NAME?").
  OptinConfig& Variant(int64_t popupType, const std::string& occurence = "every_time",
                       const std::string& testId = "t1") {
    // The record is created on the first call only; later calls append another text and config to
    // it. The returned reference points into `record` and dies when that is reset.
    if (!record) record.emplace();
    auto* text = record->add_texts();
    text->set_id(1);
    text->set_title("Allow $GAME_NAME?");
    text->set_desc("We show better ads");
    text->set_native_desc("native");
    auto* config = record->add_configs();
    config->set_identifier(testId);
    config->set_occurence(occurence);
    config->set_popup_type(popupType);
    config->mutable_data()->set_text_id(1);
    return *config;
  }
  static void AddButton(OptinConfig& config, int64_t option, const std::string& text) {
    auto* b = config.mutable_data()->add_buttons();
    b->set_option(option);
    b->set_text(text);
  }
  static DataExtra& AddExtra(OptinConfig& config, const std::string& type, int64_t order = 0, int64_t textId = 0,
                             const std::string& text = "", int64_t afterSeconds = 0) {
    auto* e = config.mutable_data()->add_extras();
    e->set_type(type);
    e->set_order(order);
    e->set_text_id(textId);
    e->set_text(text);
    e->set_after_seconds(afterSeconds);
    return *e;
  }
  void AddText(int64_t id, const std::string& title, const std::string& desc = "", const std::string& native = "") {
    // Needs an existing record, so call Variant first; dereferencing the empty optional is
    // undefined.
    auto* t = record->add_texts();
    t->set_id(id);
    t->set_title(title);
    t->set_desc(desc);
    t->set_native_desc(native);
  }

  // Makes the canvas as the editor would and runs its start in the next frame.
  IDFAOptinUI* MakeCanvas(const std::string& testId = "t1", bool bannerMode = false) {
    auto* object = Engine::GameObject::Create("canvas");
    ui = object->AddComponent<IDFAOptinUI>();
    // Both settings go in before Frame() below, since the canvas's start runs there.
    ui->CurrentTestIdentifier = testId;
    ui->BannerMode = bannerMode;
    canvasHandle = Engine::Handle<IDFAOptinUI>(ui);
    Frame();
    return IDFAOptinUI::Instance();
  }

  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.name);
    return names;
  }
  std::vector<LoggedEvent> Named(const std::string& name) const {
    std::vector<LoggedEvent> out;
    for (const auto& e : events)
      if (e.name == name) out.push_back(e);
    return out;
  }
  void Frames(double seconds, double step = 0.05) {
    // Rounds up to whole steps: Frames(0.12) runs at t = 0, 0.05 and 0.10, so 0.15 seconds pass.
    for (double t = 0; t < seconds; t += step) Frame(step);
  }

  std::optional<Optin> record;
  int place = 0;
  int sessionLevels = 0;
  // Set to nullopt to have the userData service report no user.
  std::optional<std::pair<std::string, int>> user = std::make_pair(std::string("abc"), 7);
  std::vector<LoggedEvent> events;
  int flowEnds = 0;
  IDFAOptinUI* ui = nullptr;
  Engine::Handle<IDFAOptinUI> canvasHandle;
};

}  // namespace Orv::UI::IDFAOptin::Testing

/*
 * Runs one opt-in test from the cached configuration. Level, session-start and custom entries
 * reach EnablePopup, which checks the configured place, the stored answer and the show limits
 * before it opens the view for the variant's popup type. The view reports the warm-up answer, and
 * the answer to the tracking dialog then arrives through OnChoiceToAtt, is stored and logged, and
 * ends the flow in OnExitingOptin. That last step signals completion and destroys the object, so
 * it must run once. Configuration, analytics and completion are reached through a replaceable set
 * of services, while show counts and the answer live in the preferences.
 */
#include "sdk_prompts/prompts/idfa_optin.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/prefs/preferences_store.h"
#include "engine/rendering/rendering_system.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/prompts/idfa_optin_views.h"

namespace Orv::UI::IDFAOptin {

namespace {

using Components::Log;
using Engine::PlayerPrefs;

// A function-local static is built on first use, so services can be set or read whatever the order
// of static initialization.
OptinServices& ServicesStore() {
  static OptinServices services;
  return services;
}

// The facade's level entries reach the live controller through this.
class LevelHooks : public Core::IOptinLevelHooks {
 public:
  // The interface returns nothing, so whether the win led to a popup request is dropped here.
  void OnLevelWin(int level) override { IDFAOptinUI::OnLevelWin(level); }
  void OnLevelLose(int level) override { IDFAOptinUI::OnLevelLose(level); }
};

// Indexed by the numeric place value, so the order must follow those numbers: OnLevelWin uses 4
// for FirstWin and 9 for SecondLevelInSession, which are the fifth and the last entries.
const char* const kPlaceNames[] = {"Off",        "SessionStart", "Level1", "Level2", "FirstWin",
                                   "DebugPanel", "DebugOverlay", "Banner", "Custom", "SecondLevelInSession"};

}  // namespace

// A number outside the table is kept readable for logs and events: 4 gives "FirstWin", 12 gives
// "12" and -1 gives "-1".
std::string PlaceName(int place) {
  if (place >= 0 && place < static_cast<int>(std::size(kPlaceNames))) return kPlaceNames[place];
  return std::to_string(place);
}

const char* OccurenceName(Occurence occurence) {
  switch (occurence) {
    case Occurence::EveryTime: return "EveryTime";
    case Occurence::Once: return "Once";
    case Occurence::EveryLevel5: return "EveryLevel5";
    case Occurence::EveryLevel3: return "EveryLevel3";
    case Occurence::EvenNo: return "EvenNo";
  }
  // Reached just for a value outside the enumeration; the switch has no default.
  return "";
}

// ---- the holder ---------------------------------------------------------------------------------

IDFAOptin::IDFAOptin() { Data = IDFAOptinUI::Services().cachedOptin(); }

bool IDFAOptin::IsShowing() const {
  auto* ui = IDFAOptinUI::Instance();
  // With no live controller nothing can be showing, so the answer is false.
  return ui && ui->IsShowing();
}

// ---- services and registration ------------------------------------------------------------------

void IDFAOptinUI::SetServices(OptinServices services) { ServicesStore() = std::move(services); }

// Fills the empty slots with SDK defaults on each call, so SetServices may supply a few functions
// and leave the others out. The defaults look up their SDK objects when called, not when
// installed, so an object registered later is still found.
OptinServices& IDFAOptinUI::Services() {
  using Internal::GameConfig::OrvGameConfig;
  OptinServices& s = ServicesStore();
  if (!s.cachedOptin) s.cachedOptin = [] { return OrvGameConfig::Instance().CachedOptinConfig; };
  if (!s.intValue)
    s.intValue = [](const std::string& key, const std::string& overrideKey) {
      return OrvGameConfig::Instance().GetIntValueWithOverride(key, overrideKey);
    };
  if (!s.stringValue)
    s.stringValue = [](const std::string& key, const std::string& overrideKey) {
      return OrvGameConfig::Instance().GetStringValueWithOverride(key, overrideKey);
    };
  if (!s.logEvent)
    s.logEvent = [](const std::string& name, const ExtraParameters& parameters) {
      // Without registered analytics the event is dropped, not queued.
      if (auto* analytics = Analytics::OrvAnalytics::Registered())
        analytics->LogGenericEventWithParams(name, &parameters);
    };
  if (!s.userData)
    s.userData = []() -> std::optional<std::pair<std::string, int>> {
      auto* analytics = Analytics::OrvAnalytics::Registered();
      // No analytics and no user data look the same to LogEvent, which then reports a progress of
      // 0 and is_lat as 0.
      if (!analytics || !analytics->GetUserData()) return std::nullopt;
      const auto& data = *analytics->GetUserData();
      return std::make_pair(data.AdvertisingIdentifier.value_or(""), static_cast<int>(data.SuccessfulLevels));
    };
  if (!s.sessionCompletedLevels)
    s.sessionCompletedLevels = [] {
      auto* analytics = Analytics::OrvAnalytics::Registered();
      // A count of 0 fails the test for SecondLevelInSession, so that place stays closed without
      // analytics.
      return analytics ? static_cast<int>(analytics->SessionCompletedLevelCount) : 0;
    };
  if (!s.productName) s.productName = [] { return Data::Settings::Instance().GameName; };
  if (!s.attFlowCompleted)
    s.attFlowCompleted = [] {
      if (auto* orv = Core::Orv::Registered()) orv->InvokeATTFlowCompleted();
    };
  return s;
}

void IDFAOptinUI::RegisterTemplate(Engine::TemplateRegistry& templates, std::string testIdentifier, bool bannerMode) {
  templates.Register(kTemplate, [testIdentifier, bannerMode](Engine::Transform* parent) {
    Engine::GameObject* canvas = Engine::GameObject::Create(kObjectName, parent);
    auto* ui = canvas->AddComponent<IDFAOptinUI>();
    // Both fields get their values after AddComponent returns. Start reads them, and Awake should
    // not come to depend on them.
    ui->CurrentTestIdentifier = testIdentifier;
    ui->BannerMode = bannerMode;
    return canvas;
  });
}

void IDFAOptinUI::RegisterWithSdk() {
  // Static, because the pointer is handed out and must stay valid. The lambda looks for a live
  // controller when asked, so the hooks disappear once the flow has ended.
  static LevelHooks hooks;
  Core::SdkModules::SetOptin([]() -> Core::IOptinLevelHooks* { return Instance() ? &hooks : nullptr; });
}

// ---- construction and component steps -------------------------------------------------------------

IDFAOptinUI::IDFAOptinUI()
    : DarkMode(Internal::Utils::DeviceUtils::IsiOSDarkMode()),
      Type1(std::make_unique<IDFAOptinPopupType1>(*this)),
      Type2(std::make_unique<IDFAOptinPopupType2>(*this)),
      Type4(std::make_unique<IDFAOptinPopupType4>(*this)),
      Type5(std::make_unique<IDFAOptinPopupType5>(*this)),
      Type6(std::make_unique<IDFAOptinPopupType6>(*this)),
      Type7(std::make_unique<IDFAOptinPopupType7>(*this)),
      Type8(std::make_unique<IDFAOptinPopupType8>(*this)),
      Type9(std::make_unique<IDFAOptinPopupType9>(*this)),
      Type10(std::make_unique<IDFAOptinPopupType10>(*this)),
      Type11(std::make_unique<IDFAOptinPopupType11>(*this)),
      Type12(std::make_unique<IDFAOptinPopupType12>(*this)),
      Type13(std::make_unique<IDFAOptinPopupType13>(*this)),
      Type14(std::make_unique<IDFAOptinPopupType14>(*this)),
      Type17(std::make_unique<IDFAOptinPopupType17>(*this)),
      Banner(std::make_unique<IDFAOptinBanner>(*this)) {}

// Defined where the view classes are complete, which the unique_ptr members need to delete them.
IDFAOptinUI::~IDFAOptinUI() = default;

// Links each extra to its type string in the configuration. GetExtraData looks up with at(), which
// throws for a missing key, so a new Extras value needs an entry here.
const std::map<Extras, std::string>& IDFAOptinUI::ExtrasMap() {
  static const std::map<Extras, std::string> map = {
      {Extras::FullSubliminalColors, "full_subliminal_colors"},
      {Extras::FullSubliminalColorsNoTransparency, "full_subliminal_colors_no_transparency"},
      {Extras::SubliminalBackground, "background_subliminal"},
      {Extras::SubliminalBackgroundFull, "background_subliminal_full"},
      {Extras::ArrowsLeftRight, "arrows_left_right"},
      {Extras::EmojiButtons, "emoji"},
      {Extras::ButtonWideSubliminalColors, "small_subliminal_colors"},
      {Extras::HighlightedYes, "highlighted_yes"},
      {Extras::XButton, "x_button"},
      {Extras::MoreInfoTransition, "more_info_transition"},
      {Extras::Stylized, "stylized"},
      {Extras::Hand, "hand_gif"},
      {Extras::DisabledNo, "disabled_no"},
      {Extras::PlayIconNextToYes, "play_icon_next_to_yes"},
      {Extras::Multiple, "multiple"},
      {Extras::MultipleQuestion, "question_multiple"},
      {Extras::MultipleQuestionSingleChoice, "question_multiple_single_button"},
      {Extras::ConfettiParticle, "confetti_particle"},
      {Extras::HappyFaceParticle, "happy_face_particle"},
      {Extras::SadFaceParticle, "sad_face_particle"},
      {Extras::HappyThumbsUp, "happy_thumbsup_face"},
      {Extras::ReversedButtons, "reversed_options"},
      {Extras::AggressiveOptin, "aggressive_optin"},
      {Extras::DiamondIcon, "diamond_icon"},
      {Extras::ProgressAmount, "progress_amount"},
      {Extras::KillProgress, "kill_progress"},
      {Extras::YoutubeIcon, "youtube_icon"},
      {Extras::TapCount, "tap_count"},
      {Extras::MultipleEndless, "endless_multiple"},
      {Extras::MultipleSwitch, "multiple_switch"},
      {Extras::WarningIcon, "warning_icon"},
      {Extras::GamesIcon, "games_icon"},
      {Extras::VerticalNativeButtons, "vertical_native_buttons"},
  };
  return map;
}

// The strings must match exactly. An unlisted one gives no occurence, and EnablePopup then shows
// nothing.
const std::map<std::string, Occurence>& IDFAOptinUI::OccurenceMap() {
  static const std::map<std::string, Occurence> map = {
      {"every_time", Occurence::EveryTime},
      {"once", Occurence::Once},
      {"every_level_until_5", Occurence::EveryLevel5},
      {"every_level_until_3", Occurence::EveryLevel3},
      {"even_no", Occurence::EvenNo},
  };
  return map;
}

void IDFAOptinUI::Awake() {
  // The newest controller takes over the static handle, which is why OnDestroy compares before it
  // resets.
  _instance = Engine::Handle<IDFAOptinUI>(this);
  gameObject()->SetName(kObjectName);
  if (!gameObject()->transform()->parent()) Engine::DontDestroyOnLoad(gameObject());
  DarkModeTextColor = {1, 1, 1, 1};
  LightModeTextColor = {0, 0, 0, 1};
  // Channel values from 0 to 255 are scaled to 0 to 1, so 215 becomes about 0.843.
  LightModePopupBackgroundColor = {215 / 255.0f, 211 / 255.0f, 215 / 255.0f, 1};
  LightModeSeperatorColor = {0, 0, 0, 0.3f};
  DarkModePopupBackgroundColor = {45 / 255.0f, 46 / 255.0f, 47 / 255.0f, 1};
  DarkModeSeperatorColor = {1, 1, 1, 0.3f};
  // -1 stands for no warm-up answer yet, 1 for yes and 0 for no. The value is later logged as
  // warmup_choice.
  _warmupChoice = -1;
}

void IDFAOptinUI::Start() {
  if (BannerMode) return;
  DisableAll();
  // SessionStart is the one place that opens from here; the other places wait for a level result
  // or a custom call.
  if (CurrentTestPlace() == static_cast<int>(OptinPlace::SessionStart))
    EnablePopup(CurrentTestIdentifier, static_cast<int>(OptinPlace::SessionStart));
}

void IDFAOptinUI::Update() {
  float dt = Engine::Time::deltaTime();
  for (OptinView* view : AllViews())
    if (view->IsActive()) view->Update(dt);
}

void IDFAOptinUI::OnDestroy() {
  // Another controller may have taken over the handle since, and its registration must survive
  // this one's end.
  if (_instance.Get() == this) _instance.Reset();
}

// ---- static entries -------------------------------------------------------------------------------

bool IDFAOptinUI::OnLevelWin(int progress) {
  // Returns true when a popup was requested, which does not mean it was shown: EnablePopup can
  // still refuse it. The progress numbers are one higher than in OnLevelLose, so Level1 expects 2
  // after a win and 1 after a loss.
  IDFAOptinUI* ui = Instance();
  if (!ui) return false;
  int where;
  switch (static_cast<OptinPlace>(ui->CurrentTestPlace())) {
    // A test placed at session start is tried again after a level, and the occurence rules in
    // EnablePopup decide whether it may reappear.
    case OptinPlace::SessionStart: where = 1; break;
    case OptinPlace::Level1:
      // The level matters for the first show alone. With progress 5 a test not shown before is
      // refused, while one shown before goes on to the occurence check.
      if (progress != 2 && !ui->IsShownBefore()) return false;
      where = 2;
      break;
    case OptinPlace::Level2:
      if (progress != 3 && !ui->IsShownBefore()) return false;
      where = 3;
      break;
    case OptinPlace::FirstWin:
      // Stricter than the level places: an earlier show does not open this one for other progress
      // values.
      if (progress != 2) return false;
      where = 4;
      break;
    case OptinPlace::SecondLevelInSession:
      // Counts levels completed in this session, so the progress argument plays no part.
      if (Services().sessionCompletedLevels() != 2) return false;
      where = 9;
      break;
    default: return false;
  }
  EnablePopupStatic(ui->CurrentTestIdentifier, where);
  return true;
}

void IDFAOptinUI::OnLevelLose(int progress) {
  IDFAOptinUI* ui = Instance();
  if (!ui) return;
  int where;
  // FirstWin, SecondLevelInSession and Custom fall to the default, so a loss does not trigger
  // them.
  switch (static_cast<OptinPlace>(ui->CurrentTestPlace())) {
    case OptinPlace::SessionStart: where = 1; break;
    case OptinPlace::Level1:
      if (progress != 1 && !ui->IsShownBefore()) return;
      where = 2;
      break;
    case OptinPlace::Level2:
      if (progress != 2 && !ui->IsShownBefore()) return;
      where = 3;
      break;
    default: return;
  }
  EnablePopupStatic(ui->CurrentTestIdentifier, where);
}

bool IDFAOptinUI::OnCustomPlace() {
  IDFAOptinUI* ui = Instance();
  // An existing answer is refused here because EnablePopup would treat it as a failure and end the
  // whole flow.
  if (!ui || HasOptinResponse() || ui->CurrentTestPlace() != static_cast<int>(OptinPlace::Custom)) return false;
  EnablePopupStatic(ui->CurrentTestIdentifier, static_cast<int>(OptinPlace::Custom));
  return true;
}

void IDFAOptinUI::EnablePopupStatic(const std::string& testId, int where) {
  if (IDFAOptinUI* ui = Instance()) ui->EnablePopup(testId, where);
}

std::string IDFAOptinUI::GetCurrentTestIdentifier() {
  IDFAOptinUI* ui = Instance();
  return ui ? ui->CurrentTestIdentifier : std::string();
}

// ---- the flow -------------------------------------------------------------------------------------

void IDFAOptinUI::EnablePopup(const std::string& testId, int where) {
  constexpr const char* kTagName = "EnablePopup";
  // After the exit the object is on its way to destruction, so a late call must not open a view
  // again.
  if (BannerMode || _exited) return;
  _warmupImpressionStartSeconds = 0;
  _optinImpressionStartSeconds = 0;
  const auto& data = IDFAOptin::Instance().Data;
  if (!data) {
    Log::Instance().Warn("Invalid data", kTagName);
    // Failing still goes through the exit, so completion is signalled although no popup appears.
    FailureExit();
    return;
  }
  const auto& configs = data->configs();
  // This just proves that testId exists. The variant shown below comes from GetConfig, which goes
  // by CurrentTestIdentifier, so callers should pass that same id.
  auto found =
      std::find_if(configs.begin(), configs.end(), [&](const OptinConfig& c) { return c.identifier() == testId; });
  if (found == configs.end()) {
    Log::Instance().Warn("Could not find test id " + testId, kTagName);
    FailureExit();
    return;
  }
  if (HasOptinResponse()) {
    Log::Instance().Warn("This user already answered the optin", kTagName);
    FailureExit();
    return;
  }
  if (_isShowing) {
    Log::Instance().Warn("IDFA Optin is already showing", kTagName);
    // Returns without the exit, which would destroy the popup now on screen.
    return;
  }
  _warmupChoice = -1;
  _warmupPending = false;
  const int place = CurrentTestPlace();
  // The two debug places skip the comparison with the configured place. Otherwise a mismatch ends
  // the flow: configured 3 and called with 2 logs "Level2 != Level1" and exits.
  if (where != static_cast<int>(OptinPlace::DebugPanel) && where != static_cast<int>(OptinPlace::DebugOverlay) &&
      where != place) {
    Log::Instance().Warn("Cant show popup because " + PlaceName(place) + " != " + PlaceName(where), kTagName);
    OnExitingOptin();
    return;
  }
  const int n = GetShownAmount();
  const OptinConfig* config = GetConfig();
  std::optional<Occurence> occurence = GetOccurence();
  if (!config || !occurence) {
    // Nothing is counted or shown, and the flow stays where it is.
    Log::Instance().Error("Unknown occurence \"" + (config ? config->occurence() : std::string()) + "\" for test " +
                              CurrentTestIdentifier,
                          kTagName);
    return;
  }
  Log::Instance().Info(
      "Trying to show warmup/optin: " + testId + ", " + PlaceName(where) + ", " + OccurenceName(*occurence), kTagName);
  switch (*occurence) {
    case Occurence::EveryTime:
      // For this one test a stored choice key stops further shows, and the flow is left open.
      if (CurrentTestIdentifier == "14_79_3" && PlayerPrefs::HasKey(Key("_custom_choice_clicked"))) return;
      break;
    case Occurence::Once:
      // A second attempt ends the flow, unlike the level limits below, which just return.
      if (IsShownBefore()) {
        Log::Instance().Debug("Already showed " + testId + " once. Skipping", kTagName);
        OnExitingOptin();
        return;
      }
      break;
    case Occurence::EveryLevel5:
    case Occurence::EveryLevel3:
      // n is the count before this show, so a limit of 5 allows the shows with n from 0 to 4 and
      // refuses the sixth attempt.
      if (n >= (*occurence == Occurence::EveryLevel5 ? 5 : 3)) {
        Log::Instance().Debug("Reached the maximum amount of shows for this test " + testId, kTagName);
        return;
      }
      break;
    case Occurence::EvenNo: break;
  }
  // Counted before the impression is logged, because LogEvent reads the stored amount: the first
  // show reports shown_times as 1.
  SetShownAmount(n + 1);
  SetShown();
  const int64_t popupType = config->popup_type();
  // Type 20 has no warm-up. _warmupPending stays false for it, so a warm-up click is ignored.
  if (popupType != 20) {
    _warmupImpressionStartSeconds = Engine::Time::time();
    _warmupPending = true;
    LogEvent("warmup_impression", std::nullopt, std::nullopt, std::nullopt);
  }
  // Hides what an earlier show left and clears _isShowing, which is set again at the end.
  DisableAll();
  // Type 8 opens the dialog directly, with -1 as the warm-up choice. A missing text or button
  // becomes an empty string and does not stop the show.
  if (popupType == 8) {
    const OptinText* text = GetText(config->data().text_id());
    const DataButton* yes = Button(*config, 1);
    const DataButton* no = Button(*config, 0);
    ShowFakeOptinNativePopup(-1, text ? TranslateText(text->title()) : std::string(),
                             text ? TranslateText(text->native_desc()) : std::string(),
                             yes ? yes->text() : std::string(), no ? no->text() : std::string());
  } else if (popupType == 17) {
    Type17->Activate();
  } else if (popupType == 20) {
    LogEvent("optin_impression", std::nullopt, -1, std::nullopt);
  } else if (OptinView* view = ViewOfType(popupType)) {
    view->SetActive(true);
    if (popupType == 1 || popupType == 2 || popupType == 6 || popupType == 10) {
      // Opens from 1.15 times its size and transparent, over 0.25 s.
      view->CanvasAlpha = 0;
      view->CanvasScale = 1.15f;
      // Scale and alpha run side by side because the second tween is joined, not appended. The
      // lambdas keep a plain view pointer, which holds as long as this controller, the owner of
      // the views, exists.
      auto group = Engine::Tweens::Group();
      group
          .Append(Engine::Tweens::To<float>(
              this, [view] { return view->CanvasScale; }, [view](float v) { view->CanvasScale = v; }, 1.0f, 0.25f))
          .Join(Engine::Tweens::To<float>(
              this, [view] { return view->CanvasAlpha; }, [view](float v) { view->CanvasAlpha = v; }, 1.0f, 0.25f));
      group.SetTarget(this);
    }
  }
  IDFAOptin::Instance().InvokePopupShown();
  RefreshViews();
  _isShowing = true;
}

void IDFAOptinUI::FailureExit() {
  if (_isShowing) DisableAll();
  OnExitingOptin();
}

// Type17 is missing from this list, so Update and DisableAll do not reach it; it is driven through
// Activate and OnChoice instead.
std::vector<OptinView*> IDFAOptinUI::AllViews() const {
  return {Type1.get(), Type2.get(),  Type4.get(),  Type5.get(),  Type6.get(),  Type7.get(),  Type8.get(),
          Type9.get(), Type10.get(), Type11.get(), Type12.get(), Type13.get(), Type14.get(), Banner.get()};
}

// The configured number is not the number in the class name: 6 gives Type4 and 9 gives Type5.
// Types 8, 17 and 20 give null here because EnablePopup handles them before it asks.
OptinView* IDFAOptinUI::ViewOfType(int64_t popupType) const {
  switch (popupType) {
    case 1: return Type1.get();
    case 2: return Type2.get();
    case 6: return Type4.get();
    case 9: return Type5.get();
    case 10: return Type6.get();
    case 11: return Type7.get();
    case 12: return Type8.get();
    case 13: return Type9.get();
    case 14: return Type10.get();
    case 15: return Type11.get();
    case 16: return Type12.get();
    case 18: return Type13.get();
    case 19: return Type14.get();
    default: return nullptr;
  }
}

void IDFAOptinUI::DisableAll() {
  for (OptinView* view : AllViews()) view->SetActive(false);
  _isShowing = false;
}

void IDFAOptinUI::ShowBanner() {
  _isShowing = true;
  DisableAll();
  Banner->SetActive(true);
}

// Hides the view but leaves _isShowing set, so EnablePopup keeps refusing a second popup while the
// tracking answer is still due. Types without a view just get the log line.
void IDFAOptinUI::CloseCurrentPopup() {
  const OptinConfig* config = GetConfig();
  if (!config) return;
  Engine::Debug::Log("Closing popup " + std::to_string(config->popup_type()));
  if (OptinView* view = ViewOfType(config->popup_type())) view->SetActive(false);
}

void IDFAOptinUI::RefreshViews() {
  for (OptinView* view : {static_cast<OptinView*>(Type1.get()), static_cast<OptinView*>(Type2.get()),
                          static_cast<OptinView*>(Type4.get()), static_cast<OptinView*>(Type5.get()),
                          static_cast<OptinView*>(Type6.get()), static_cast<OptinView*>(Type7.get()),
                          static_cast<OptinView*>(Type8.get()), static_cast<OptinView*>(Type10.get()),
                          static_cast<OptinView*>(Type11.get()), static_cast<OptinView*>(Type12.get()),
                          static_cast<OptinView*>(Type13.get()), static_cast<OptinView*>(Type14.get())})
    view->Refresh();
  // Type9 takes its texts through SetTexts and so stays out of the loop above.
  Type9->SetTexts();
}

void IDFAOptinUI::SetColorMode(bool isDarkMode) {
  // Stored before the refresh, so views that look at the flag while refreshing get the new mode.
  DarkMode = isDarkMode;
  RefreshViews();
}

void IDFAOptinUI::OnExitingOptin() {
  if (_exited) return;
  // Set before the completion callback, so a callback that leads back here finds the exit already
  // done and completion is signalled once.
  _exited = true;
  Services().attFlowCompleted();
  Engine::Destroy(gameObject());
  // Clears the handle right away, so the static entries stop finding this controller without
  // waiting for OnDestroy.
  if (_instance.Get() == this) _instance.Reset();
}

std::pair<float, float> IDFAOptinUI::GetPopupSize() const {
  auto& rendering = Engine::Runtime::Current().Service<Engine::RenderingSystem>();
  float width = static_cast<float>(rendering.screenWidth());
  float height = static_cast<float>(rendering.screenHeight());
  // Ratio of the screen's aspect to the reference aspect. An equal aspect gives 1 and a size of
  // 812 by 850, half the aspect gives 406 by 425, and a height of zero falls back to 1 to avoid
  // the division.
  float k = height > 0 ? (width / height) / (kReferenceWidth / kReferenceHeight) : 1;
  return {812 * k, 850 * k};
}

// ---- answers --------------------------------------------------------------------------------------

void IDFAOptinUI::OnClickedYes(bool isDelayedClose) { OnClickedYesAt(Engine::Time::time(), isDelayedClose); }
void IDFAOptinUI::OnClickedNo() { OnClickedNoAt(Engine::Time::time()); }

// The press time is passed in so that a delayed report keeps its true duration: shown at 10 s and
// pressed at 12.5 s logs 2.5, even if this runs at 14 s.
void IDFAOptinUI::OnClickedYesAt(float pressedAt, bool isDelayedClose) {
  // One answer per shown warm-up: a second report would carry a duration from no start.
  if (!_warmupPending) return;
  _warmupPending = false;
  _warmupChoice = 1;
  // Logged before the start time is cleared, since the duration is measured from it.
  LogEvent("warmup_click", 1, std::nullopt, pressedAt - _warmupImpressionStartSeconds);
  _warmupImpressionStartSeconds = 0;
  // From here the clock runs for the tracking dialog; OnAnswerToRealPopup logs the time since this
  // moment.
  _optinImpressionStartSeconds = Engine::Time::time();
  // With a delayed close the warm-up stays visible behind the dialog, and OnAnswerToRealPopup
  // closes it.
  _delayedPopupClose = isDelayedClose;
  if (!isDelayedClose) CloseCurrentPopup();
}

// Closes the popup at once, with no delayed form as for yes. The flow does not exit here, and the
// stored 0 goes out as warmup_choice if the tracking dialog is answered later.
void IDFAOptinUI::OnClickedNoAt(float pressedAt) {
  if (!_warmupPending) return;
  _warmupPending = false;
  CloseCurrentPopup();
  IDFAOptin::Instance().InvokePopupClosed();
  LogEvent("warmup_click", 0, std::nullopt, pressedAt - _warmupImpressionStartSeconds);
  _warmupImpressionStartSeconds = 0;
  _optinImpressionStartSeconds = Engine::Time::time();
  _warmupChoice = 0;
}

// Closing by X is not an answer: no click is logged and _warmupChoice keeps its value.
void IDFAOptinUI::OnClickedX() {
  CloseCurrentPopup();
  IDFAOptin::Instance().InvokePopupClosed();
}

void IDFAOptinUI::OnChoiceToAtt(int status) {
  // Any status other than authorized counts as a refusal, so restricted is handled like denied.
  if (status == kAuthorized)
    OnClickedYesToRealPopup();
  else
    OnClickedNoToRealPopup();
}

void IDFAOptinUI::OnAnswerToRealPopup(bool allow) {
  // When the variant has taken the answer itself, nothing is stored or logged here and the flow
  // stays open.
  if (OnCustomChoiceToRealPopup(allow)) return;
  if (_delayedPopupClose) {
    CloseCurrentPopup();
    _delayedPopupClose = false;
  }
  _isShowing = false;
  IDFAOptin::Instance().InvokePopupClosed();
  const char* tag = allow ? "OnClickedYesToRealPopup" : "OnClickedNoToRealPopup";
  Log::Instance().Debug(allow ? "Clicked yes to real popup" : "Clicked no to real popup", tag);
  // Stored before the exit, so that a later session finds the answer and EnablePopup refuses to
  // ask again.
  SetOptinResponse(allow);
  LogEvent("optin_click", allow ? 1 : 0, _warmupChoice, Engine::Time::time() - _optinImpressionStartSeconds);
  _warmupImpressionStartSeconds = 0;
  _optinImpressionStartSeconds = 0;
  OnExitingOptin();
}

// Returns true if the variant consumed the answer. Without a configuration it returns false, so
// the answer is still stored and logged in the usual way.
bool IDFAOptinUI::OnCustomChoiceToRealPopup(bool choice) {
  const OptinConfig* config = GetConfig();
  if (!config) {
    Log::Instance().Warn("Could not find test id " + CurrentTestIdentifier, "OnCustomChoiceToRealPopup");
    if (_isShowing) DisableAll();
    return false;
  }
  if (config->popup_type() == 17) return Type17->OnChoice(choice);
  return false;
}

void IDFAOptinUI::ShowFakeOptinNativePopup(int warmupChoice, const std::string& title, const std::string& desc,
                                           const std::string& yesButtonText, const std::string& noButtonText) {
  SetOptinShowed();
  // The game name is filled in for the title alone; the description and button texts go out as
  // passed.
  Internal::Utils::DeviceUtils::LaunchFakeTrackingNativePopup(TranslateText(title), desc, yesButtonText, noButtonText);
  LogEvent("optin_impression", std::nullopt, warmupChoice, std::nullopt);
}

// Absent optionals leave their parameter out of the event instead of sending a zero, so an
// impression has no "option" while a refusal has "option" 0.
void IDFAOptinUI::LogEvent(const std::string& name, std::optional<int> option, std::optional<int> warmupChoice,
                           std::optional<float> duration) {
  OptinServices& s = Services();
  auto user = s.userData();
  ExtraParameters p;
  p.emplace_back("test_id", CurrentTestIdentifier);
  p.emplace_back("existing_test_id", s.stringValue("optin_id_existing", "optin_id_e"));
  p.emplace_back("original_test_id", s.stringValue("optin_id", "optin_id"));
  p.emplace_back("shown_at", PlaceName(CurrentTestPlace()));
  if (option) p.emplace_back("option", static_cast<int32_t>(*option));
  p.emplace_back("is_lat", static_cast<int32_t>(user && user->first == kLatId ? 1 : 0));
  p.emplace_back("shown_times", static_cast<int32_t>(GetShownAmount()));
  if (warmupChoice) p.emplace_back("warmup_choice", static_cast<int32_t>(*warmupChoice));
  p.emplace_back("progress", static_cast<int32_t>(user ? user->second : 0));
  if (duration) p.emplace_back("duration", *duration);
  s.logEvent(name, p);
}

// ---- the variant ----------------------------------------------------------------------------------

const OptinConfig* IDFAOptinUI::GetConfig() const {
  // The returned pointer refers into the cached data and must not be kept after that data is
  // replaced. With duplicate identifiers the first entry wins.
  const auto& data = IDFAOptin::Instance().Data;
  if (!data) return nullptr;
  for (const OptinConfig& config : data->configs())
    if (config.identifier() == CurrentTestIdentifier) return &config;
  return nullptr;
}

const OptinText* IDFAOptinUI::GetText(int64_t id) const {
  const auto& data = IDFAOptin::Instance().Data;
  if (!data) return nullptr;
  for (const OptinText& text : data->texts())
    if (text.id() == id) return &text;
  return nullptr;
}

// Despite the name there is no language lookup: it inserts the quoted game name, so "Help
// $GAME_NAME" with the name Foo becomes "Help "Foo"". The search goes on behind the insertion, so
// a name containing the key cannot loop.
std::string IDFAOptinUI::TranslateText(const std::string& text) const {
  static const std::string key = "$GAME_NAME";
  const std::string name = "\"" + Services().productName() + "\"";
  std::string out = text;
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + name.size()))
    out.replace(at, key.size(), name);
  return out;
}

std::vector<Extras> IDFAOptinUI::GetExtras() const {
  std::vector<Extras> extras;
  const OptinConfig* config = GetConfig();
  // A variant whose text id has no matching text is treated as having no extras.
  if (!config || !GetText(config->data().text_id())) return extras;
  // The result follows the order in the configuration, keeps duplicates and drops types that
  // ExtrasMap does not list.
  for (const DataExtra& extra : config->data().extras())
    for (const auto& [value, name] : ExtrasMap())
      if (name == extra.type()) extras.push_back(value);
  return extras;
}

bool IDFAOptinUI::HasExtra(Extras extra) const {
  auto extras = GetExtras();
  return std::find(extras.begin(), extras.end(), extra) != extras.end();
}

// Unlike HasExtra this does not require a matching text, so it can find an entry that HasExtra
// denies. The first entry of the type is returned.
const DataExtra* IDFAOptinUI::GetExtraData(Extras extra) const {
  const OptinConfig* config = GetConfig();
  if (!config) return nullptr;
  const std::string& name = ExtrasMap().at(extra);
  for (const DataExtra& e : config->data().extras())
    if (e.type() == name) return &e;
  return nullptr;
}

std::optional<Occurence> IDFAOptinUI::GetOccurence() const {
  const OptinConfig* config = GetConfig();
  if (!config) return std::nullopt;
  auto it = OccurenceMap().find(config->occurence());
  // An unknown string and a missing configuration both end as nullopt, which EnablePopup reports
  // before it counts a show.
  if (it == OccurenceMap().end()) return std::nullopt;
  return it->second;
}

// Asks the service on each call, so a changed value takes effect at the next check.
int IDFAOptinUI::CurrentTestPlace() const { return Services().intValue("optin_where", "optin_where"); }

std::vector<const DataExtra*> IDFAOptinUI::Steps(const std::string& type) const {
  std::vector<const DataExtra*> steps;
  const OptinConfig* config = GetConfig();
  if (!config) return steps;
  for (const DataExtra& e : config->data().extras())
    if (e.type() == type) steps.push_back(&e);
  // A stable sort keeps the configured sequence for equal orders: entries A, B and C with orders
  // 2, 1 and 2 come out as B, A, C.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DataExtra* a, const DataExtra* b) { return a->order() < b->order(); });
  return steps;
}

// Option 1 is the yes button and option 0 the no button, as EnablePopup uses them. Null means the
// variant has no such button.
const DataButton* IDFAOptinUI::Button(const OptinConfig& config, int64_t option) {
  for (const DataButton& b : config.data().buttons())
    if (b.option() == option) return &b;
  return nullptr;
}

// ---- stored keys ----------------------------------------------------------------------------------

int IDFAOptinUI::GetShownAmount() const { return PlayerPrefs::GetInt(Key("_shown_amount"), 0); }
void IDFAOptinUI::SetShownAmount(int amount) { PlayerPrefs::SetInt(Key("_shown_amount"), amount); }
// Kept apart from the shown amount: the level entries and the Once rule look at this flag, the
// level limits at the number.
bool IDFAOptinUI::IsShownBefore() const { return PlayerPrefs::GetInt(Key("_shown"), 0) == 1; }
void IDFAOptinUI::SetShown() { PlayerPrefs::SetInt(Key("_shown"), 1); }
void IDFAOptinUI::SetOptinShowed() { PlayerPrefs::SetInt(Key("_optin_shown"), 1); }
bool IDFAOptinUI::IsOptinShowed() const { return PlayerPrefs::GetInt(Key("_optin_shown"), 0) == 1; }
void IDFAOptinUI::SetOptinResponse(bool allow) { PlayerPrefs::SetInt(kResponseKey, allow ? 1 : 0); }
// Tests that the key exists, not its value, so a stored refusal of 0 counts as answered too.
bool IDFAOptinUI::HasOptinResponse() { return PlayerPrefs::HasKey(kResponseKey); }

}  // namespace Orv::UI::IDFAOptin

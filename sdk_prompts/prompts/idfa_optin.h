#pragma once
// The tracking opt-in pre-prompt: the variants of the remote opt-in record, the holder that keeps
// the record of the process, and the controller on the opt-in canvas that decides whether and
// when a variant shows, counts impressions per test, opens the variant's view and reports the
// warm-up and prompt events. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/templates.h"
#include "gameconfig/config/v3/resources/optin.pb.h"
#include "sdk/analytics/event_base.h"
#include "sdk/core/auto_singleton.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/event.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::UI::IDFAOptin {

using Optin = gameconfig::v3::config::resources::Optin;
using OptinConfig = gameconfig::v3::config::resources::OptinConfig;
using OptinText = gameconfig::v3::config::resources::OptinText;
using DataButton = gameconfig::v3::config::resources::DataButton;
using DataExtra = gameconfig::v3::config::resources::DataExtra;
using Analytics::ExtraParameters;

enum class OptinPlace : int {
  Off = 0,
  SessionStart = 1,
  Level1 = 2,
  Level2 = 3,
  FirstWin = 4,
  DebugPanel = 5,
  DebugOverlay = 6,
  Banner = 7,
  Custom = 8,
  SecondLevelInSession = 9,
};
// The place's name ("SessionStart"); a value outside the table as its number.
std::string PlaceName(int place);

enum class Occurence : int { EveryTime = 0, Once = 1, EveryLevel5 = 2, EveryLevel3 = 3, EvenNo = 4 };
const char* OccurenceName(Occurence occurence);

enum class Extras : int {
  FullSubliminalColors,
  FullSubliminalColorsNoTransparency,
  SubliminalBackground,
  SubliminalBackgroundFull,
  ArrowsLeftRight,
  EmojiButtons,
  ButtonWideSubliminalColors,
  HighlightedYes,
  XButton,
  MoreInfoTransition,
  Stylized,
  Hand,
  DisabledNo,
  PlayIconNextToYes,
  Multiple,
  MultipleQuestion,
  MultipleQuestionSingleChoice,
  ConfettiParticle,
  HappyFaceParticle,
  SadFaceParticle,
  HappyThumbsUp,
  ReversedButtons,
  AggressiveOptin,
  DiamondIcon,
  ProgressAmount,
  KillProgress,
  YoutubeIcon,
  TapCount,
  MultipleEndless,
  MultipleSwitch,
  WarningIcon,
  GamesIcon,
  VerticalNativeButtons,
};

// What the opt-in reads and reports. Unset members fall back to the SDK's own services.
struct OptinServices {
  // The opt-in record of the configuration (read once, when the holder is made).
  std::function<std::optional<Optin>()> cachedOptin;
  std::function<int(const std::string& key, const std::string& overrideKey)> intValue;
  std::function<std::string(const std::string& key, const std::string& overrideKey)> stringValue;
  std::function<void(const std::string& name, const ExtraParameters& parameters)> logEvent;
  // The stored user record's advertising id and successful levels; none without a record.
  std::function<std::optional<std::pair<std::string, int>>()> userData;
  std::function<int()> sessionCompletedLevels;
  std::function<std::string()> productName;
  std::function<void()> attFlowCompleted;
};

// The opt-in record of the process.
class IDFAOptin : public Components::AutoSingleton<IDFAOptin> {
 public:
  std::optional<Optin> Data;
  Components::Event<> OnIDFAOptinPopupShown;
  Components::Event<> OnIDFAOptinPopupClosed;
  void InvokePopupShown() { OnIDFAOptinPopupShown.Invoke(); }
  void InvokePopupClosed() { OnIDFAOptinPopupClosed.Invoke(); }
  bool IsShowing() const;
  static std::string GetPrefKey(const std::string& testId) { return "test" + testId; }

 private:
  friend class Components::AutoSingleton<IDFAOptin>;
  IDFAOptin();
};

class OptinView;
class IDFAOptinPopupType1;
class IDFAOptinPopupType2;
class IDFAOptinPopupType4;
class IDFAOptinPopupType5;
class IDFAOptinPopupType6;
class IDFAOptinPopupType7;
class IDFAOptinPopupType8;
class IDFAOptinPopupType9;
class IDFAOptinPopupType10;
class IDFAOptinPopupType11;
class IDFAOptinPopupType12;
class IDFAOptinPopupType13;
class IDFAOptinPopupType14;
class IDFAOptinPopupType17;
class IDFAOptinBanner;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Rgba&) const = default;
};

class IDFAOptinUI : public Components::OrvComponent {
 public:
  static constexpr const char* kTemplate = "Prefabs/IDFAOptinCanvas";
  static constexpr const char* kObjectName = "IDFAOptinCanvas";
  static constexpr const char* kTag = "IDFAOptinUI";
  static constexpr const char* kResponseKey = "IDFAOptinResponse";
  static constexpr const char* kLatId = "00000000-0000-0000-0000-000000000000";
  // The tracking prompt's allowed status.
  static constexpr int kAuthorized = 3;
  static constexpr float kReferenceWidth = 1125, kReferenceHeight = 2436;

  static void SetServices(OptinServices services);
  static OptinServices& Services();
  // Registers the canvas template (the editor data: test id and banner mode).
  static void RegisterTemplate(Engine::TemplateRegistry& templates, std::string testIdentifier,
                               bool bannerMode = false);
  // Makes the controller's level entries the facade's (call before the SDK starts).
  static void RegisterWithSdk();

  IDFAOptinUI();
  ~IDFAOptinUI() override;

  static IDFAOptinUI* Instance() { return _instance.Get(); }

  // ---- static entries (nothing, or false, without a controller) ----
  static bool OnLevelWin(int progress);
  static void OnLevelLose(int progress);
  static bool OnCustomPlace();
  static void EnablePopupStatic(const std::string& testId, int where);
  static std::string GetCurrentTestIdentifier();

  // ---- editor data ----
  std::string CurrentTestIdentifier;
  bool BannerMode = false;
  bool DarkMode = true;
  Rgba DarkModePopupBackgroundColor, DarkModeTextColor, LightModePopupBackgroundColor, LightModeTextColor,
      LightModeSeperatorColor, DarkModeSeperatorColor;

  std::unique_ptr<IDFAOptinPopupType1> Type1;
  std::unique_ptr<IDFAOptinPopupType2> Type2;
  std::unique_ptr<IDFAOptinPopupType4> Type4;
  std::unique_ptr<IDFAOptinPopupType5> Type5;
  std::unique_ptr<IDFAOptinPopupType6> Type6;
  std::unique_ptr<IDFAOptinPopupType7> Type7;
  std::unique_ptr<IDFAOptinPopupType8> Type8;
  std::unique_ptr<IDFAOptinPopupType9> Type9;
  std::unique_ptr<IDFAOptinPopupType10> Type10;
  std::unique_ptr<IDFAOptinPopupType11> Type11;
  std::unique_ptr<IDFAOptinPopupType12> Type12;
  std::unique_ptr<IDFAOptinPopupType13> Type13;
  std::unique_ptr<IDFAOptinPopupType14> Type14;
  std::unique_ptr<IDFAOptinPopupType17> Type17;
  std::unique_ptr<IDFAOptinBanner> Banner;

  static const std::map<Extras, std::string>& ExtrasMap();
  static const std::map<std::string, Occurence>& OccurenceMap();

  // ---- component steps ----
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // ---- the flow ----
  void EnablePopup(const std::string& testId, int where);
  void DisableAll();
  void ShowBanner();
  void CloseCurrentPopup();
  void RefreshViews();
  void SetColorMode(bool isDarkMode);
  void OnExitingOptin();
  int GetPlace() const { return CurrentTestPlace(); }
  bool IsShowing() const { return _isShowing; }
  std::pair<float, float> GetPopupSize() const;
  int WarmupChoice() const { return _warmupChoice; }
  bool DelayedPopupClose() const { return _delayedPopupClose; }

  // ---- what the views call ----
  void OnClickedYes(bool isDelayedClose);
  void OnClickedNo();
  // The same for a press whose answer is reported later (after an animation): the duration
  // runs to the press, in game seconds.
  void OnClickedYesAt(float pressedAt, bool isDelayedClose);
  void OnClickedNoAt(float pressedAt);
  void OnClickedX();
  void OnClickedMoreInfo() {}
  void OnClickedMoreInfoBack() {}
  const OptinConfig* GetConfig() const;
  const OptinText* GetText(int64_t id) const;
  std::string TranslateText(const std::string& text) const;
  std::vector<Extras> GetExtras() const;
  bool HasExtra(Extras extra) const;
  const DataExtra* GetExtraData(Extras extra) const;
  std::optional<Occurence> GetOccurence() const;
  int CurrentTestPlace() const;
  // The extras of `type` in config order, stably sorted by their order.
  std::vector<const DataExtra*> Steps(const std::string& type) const;
  static const DataButton* Button(const OptinConfig& config, int64_t option);

  // ---- the operating system's side ----
  void OnChoiceToAtt(int status);
  void OnClickedYesToRealPopup() { OnAnswerToRealPopup(true); }
  void OnClickedNoToRealPopup() { OnAnswerToRealPopup(false); }
  bool OnCustomChoiceToRealPopup(bool choice);
  void ShowFakeOptinNativePopup(int warmupChoice, const std::string& title, const std::string& desc,
                                const std::string& yesButtonText, const std::string& noButtonText);

  // ---- stored keys ----
  int GetShownAmount() const;
  void SetShownAmount(int amount);
  bool IsShownBefore() const;
  void SetShown();
  void SetOptinShowed();
  bool IsOptinShowed() const;
  void SetOptinResponse(bool allow);
  static bool HasOptinResponse();
  std::string Key(const std::string& suffix) const { return CurrentTestIdentifier + suffix; }

  float WarmupImpressionStartSeconds() const { return _warmupImpressionStartSeconds; }
  float OptinImpressionStartSeconds() const { return _optinImpressionStartSeconds; }

 private:
  void OnAnswerToRealPopup(bool allow);
  void FailureExit();
  OptinView* ViewOfType(int64_t popupType) const;
  std::vector<OptinView*> AllViews() const;
  void LogEvent(const std::string& name, std::optional<int> option, std::optional<int> warmupChoice,
                std::optional<float> duration);

  static inline Engine::Handle<IDFAOptinUI> _instance;
  float _warmupImpressionStartSeconds = 0;
  float _optinImpressionStartSeconds = 0;
  bool _isShowing = false;
  int _warmupChoice = -1;
  bool _delayedPopupClose = false;
  // A warm-up is on screen and has not been answered: one answer per show.
  bool _warmupPending = false;
  bool _exited = false;
};

}  // namespace Orv::UI::IDFAOptin

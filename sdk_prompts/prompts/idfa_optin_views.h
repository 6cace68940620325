#pragma once
// The warm-up popup variants on the opt-in canvas. Each view reads the current variant through
// the controller, fills its labels, applies the variant's extras and reports one answer per
// click: a decline is reported as a decline. Views are plain models of their editor objects
// (labels, images, buttons); their animations run as tweens targeted at the canvas component.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "sdk_prompts/gdpr/gdpr_ui.h"
#include "sdk_prompts/prompts/idfa_optin.h"

namespace Orv::UI::IDFAOptin {

struct OptinLabel {
  std::string text;
  bool shown = true;
  Rgba color{1, 1, 1, 1};
  Engine::Vector3 position;
};

struct OptinImage {
  bool shown = false;
  Rgba color{1, 1, 1, 1};
  std::string sprite;
  float scale = 1;
  Engine::Vector3 position;
};

struct OptinButton {
  bool shown = true;
  bool interactable = true;
};

// The shared part of a view: its active flag (the first activation runs the start step), the
// per-frame step and the texts of the variant.
class OptinView {
 public:
  explicit OptinView(IDFAOptinUI& ui) : _ui(ui) {}
  virtual ~OptinView();
  OptinView(const OptinView&) = delete;
  OptinView& operator=(const OptinView&) = delete;

  void SetActive(bool active);
  bool IsActive() const { return _active; }
  virtual void Refresh() {}
  // Frame time in scaled seconds; runs only while the view is shown.
  virtual void Update(float /*deltaTime*/) {}

  // The fade group of the views that open animated.
  float CanvasAlpha = 1;
  float CanvasScale = 1;

 protected:
  virtual void OnStart() {}
  // The main text (-1) or a step text, with the Yes and No labels from the option-1 and option-0
  // buttons; nothing when the variant or the text is missing. Returns whether it filled.
  bool FillTexts(int64_t textId, OptinLabel* title, OptinLabel* desc, OptinLabel* yes, OptinLabel* no);
  // Scales the value from `from` to `peak` then to 1 and calls done once at the end.
  void PopIn(float* value, float from, float peak, float first, float second, Engine::Ease ease,
             std::function<void()> done);
  void Pulse(float* value, Engine::TweenGroup& sequence);
  void StopPulse(Engine::TweenGroup& sequence, float* value);
  const Engine::Object* Target() const;

  IDFAOptinUI& _ui;

 private:
  bool _active = false;
  bool _started = false;
};

// The X button that shows after a wait of game time.
struct XButtonTimer {
  bool hasXButton = false;
  float timer = 0;
  int64_t waitSeconds = 3;
  bool runOut = false;
  void Reset() {
    hasXButton = false;
    timer = 0;
    waitSeconds = 3;
    runOut = false;
  }
  // True on the frame the wait ends.
  bool Tick(float deltaTime);
};

class IDFAOptinPopupType1 : public OptinView {
 public:
  explicit IDFAOptinPopupType1(IDFAOptinUI& ui);
  OptinImage BackgroundTop, BackgroundBottom, BackgroundFull;
  OptinLabel TitleText, DescText, YesButton, NoButton;
  OptinImage YesButtonOverlay, PopupBackgroundImage, Seperator1, Seperator2, EmojiYes, EmojiNo, WinkEmoji, ArrowsLeft,
      ArrowsRight, Hand, QuestionIcon;
  OptinButton XButton;
  Rgba XButtonLabelColor;
  float TitleTopOffset = 0;
  float HandScale = 1;
  int ConfettiPlays = 0, EmojiParticlePlays = 0;
  std::string EmojiParticleTexture;

  void Refresh() override;
  void Update(float deltaTime) override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnPopupNo();
  void OnClickedX();
  // A click on a link of the title, with the link's index and id.
  // True when it opened.
  bool OnTitleLinkClicked(int index, const std::string& linkId);
  void SetBackgroundColors(float alpha);

  XButtonTimer _x;
  Engine::Vector3 _initialYesButtonPos{0, 67, 0}, _initialNoButtonPos{0, -67, 0};
  bool _multipleMode = false, _multipleQuestionMode = false, _multipleQuestionSingleChoiceMode = false,
       _multipleSwitched = false;
  int _currentMultipleIndex = 0, _currentQuestionModeIndex = 0;

 protected:
  void OnStart() override { Refresh(); }

 private:
  void PlayEmojiParticles(bool yes);
  void AnimateCanvasGroup();
  Engine::TweenGroup _handSeq;
};

class IDFAOptinPopupType2 : public OptinView {
 public:
  explicit IDFAOptinPopupType2(IDFAOptinUI& ui);
  OptinLabel TitleText, DescText, YesButton, NoButton;
  OptinButton XButton, NoButtonButton;
  std::string BackgroundSprite, TopIconSprite, ButtonSprite;
  OptinImage Hand, ThumbsUpEmoji, PensiveEmoji, WinkEmoji;
  bool OverlayShown = false;
  std::pair<float, float> PanelSize;
  float HandScale = 1;
  int ConfettiPlays = 0, EmojiParticlePlays = 0;
  std::string EmojiParticleTexture;

  void Refresh() override;
  void Update(float deltaTime) override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo();
  void OnXButtonClick();

  bool _hasTransitioned = false;
  XButtonTimer _x;

 protected:
  void OnStart() override { Refresh(); }

 private:
  void PlayParticles(bool yes);
  Engine::TweenGroup _handSeq;
};

class IDFAOptinPopupType4 : public OptinView {
 public:
  explicit IDFAOptinPopupType4(IDFAOptinUI& ui);
  OptinImage GameIconImage;
  OptinLabel TitleText, DescText, OptionYes, OptionNo;
  OptinButton XButton;
  void Refresh() override;
  void Update(float deltaTime) override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo();
  bool _hasTransitioned = false;
  XButtonTimer _x;
  Engine::Vector3 _initialIconPos{0, -117, 0}, _initialTextPos{0, -422, 0};

 private:
  void MoveTo(Engine::Vector3 title, Engine::Vector3 icon, std::function<void()> done);
};

class IDFAOptinPopupType5 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, OptionYes;
  OptinButton OptionButton, MoreInfoButton;
  Gdpr::UIToggleButton PrivacyToggle;
  bool ToggleRowShown = true, SeparatorShown = true;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnToggle();
  void OnMoreInfoClicked();
  void OnClickYes();
  bool OnClickLink();
  bool _moreInfoTransitioned = false;
};

class IDFAOptinPopupType6 : public OptinView {
 public:
  explicit IDFAOptinPopupType6(IDFAOptinUI& ui);
  OptinLabel TitleText, DescText, YesButton, NoButtonText;
  OptinButton NoButton;
  OptinImage EmojiYes, EmojiNo;
  std::pair<float, float> PanelSize;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo();

 protected:
  void OnStart() override { Refresh(); }
};

class IDFAOptinPopupType7 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, OptionYesText, OptionNoText;
  std::string LogoImage;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo();
  bool _multipleMode = false;
  int _currentMultipleIndex = 0;

 protected:
  void OnStart() override { Refresh(); }

 private:
  void StepScreen(int step);
};

class IDFAOptinPopupType8 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo() {}
  bool _multipleMode = false;
  int _multipleIndex = 0;

 protected:
  void OnStart() override { Refresh(); }
};

class IDFAOptinPopupType9 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, OptionYes;
  void Refresh() override { SetTexts(); }
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo() {}
};

class IDFAOptinPopupType10 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, OptionYesText, OptionNoText;
  std::string LogoImage;
  OptinImage EmojiYes, EmojiNo;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnOptionYes();
  void OnOptionNo();
  bool _multipleMode = false;
  int _currentMultipleIndex = 0;

 protected:
  void OnStart() override { Refresh(); }

 private:
  void StepScreen();
};

// The tap-to-fill bars.
class IDFAOptinPopupType11 : public OptinView {
 public:
  using OptinView::OptinView;
  static constexpr float kDecayPerSecond = 0.11f;
  OptinLabel TitleText, DescText, ProgressBarText, ButtonText;
  OptinImage Hand, DiamondIcon;
  float ProgressFill = 0, StickX = -10;
  float HandScale = 1, DiamondScale = 1;
  void Refresh() override;
  void Update(float deltaTime) override;
  void OnButtonClick();
  int _clickCount = 0;
  float _currentProgress = 0;
  bool _hasDecreaseProgress = false;

 protected:
  void UpdateBar();
  Engine::TweenGroup _handSeq, _diamondSeq;
  Engine::Tweener _progressTween, _stickTween;
};

class IDFAOptinPopupType12 : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, ButtonText;
  OptinImage Hand;
  float ProgressFill = 0;
  float HandScale = 1;
  void Refresh() override;
  void Update(float deltaTime) override;
  void OnButtonClick();
  int _clickCount = 0;
  float _currentProgress = 0;
  bool _hasDecreaseProgress = false;

 private:
  void UpdateBar();
  Engine::TweenGroup _handSeq;
  Engine::Tweener _progressTween;
};

// Type13 and Type14 share their buttons; they differ in the icons over the texts.
class IconChoiceView : public OptinView {
 public:
  using OptinView::OptinView;
  OptinLabel TitleText, DescText, OptionYesText, OptionNoText;
  OptinButton OptionYesButton, OptionNoButton;
  void Refresh() override;
  void SetTexts(int64_t textId = -1);
  void OnClickedYes();
  void OnClickedNo();
  bool _moreInfoTransitioned = false;

 protected:
  virtual void ShowIcon() = 0;
};

class IDFAOptinPopupType13 : public IconChoiceView {
 public:
  using IconChoiceView::IconChoiceView;
  OptinImage CatIcon, WarningIcon, GamesIcon;

 protected:
  void ShowIcon() override;
};

class IDFAOptinPopupType14 : public IconChoiceView {
 public:
  using IconChoiceView::IconChoiceView;
  OptinImage DefaultTopImage, WarningImage, OldImage;

 protected:
  void ShowIcon() override;
};

// The imitated system alert. What it launched is kept for inspection.
class IDFAOptinPopupType17 {
 public:
  explicit IDFAOptinPopupType17(IDFAOptinUI& ui) : _ui(ui) {}
  struct Alert {
    int buttons = 0;
    std::string title, desc, yes, no;
    bool vertical = false;
    bool operator==(const Alert&) const = default;
  };
  void Activate();
  void Refresh() {}
  void TransitionBase();
  void TransitionToMultiple(int index, int64_t textId);
  void CallNative(int btnCount, const std::string& title, const std::string& desc, const std::string& yes,
                  const std::string& no);
  bool OnChoice(bool choice);
  const OptinConfig* GetConfig() const;

  std::vector<Alert> Launched;
  bool _moreInfoTransitioned = false;
  bool _yesOnce = false;
  int _currentMultipleIndex = 0;

 private:
  IDFAOptinUI& _ui;
};

class IDFAOptinBanner : public OptinView {
 public:
  using OptinView::OptinView;
  void OnClickSettings();
  void OnCloseButton();
};

}  // namespace Orv::UI::IDFAOptin

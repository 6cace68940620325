/*
 * Implements the opt-in prompt screens: views that take config, extras and texts from one shared
 * IDFAOptinUI and hand the user's answer back to it. Refresh puts a view on its first screen and
 * applies the configured extras; the yes and no handlers then move to a further screen, return
 * through Refresh, or report through the OnClicked calls. The yes and no handlers of the drawn
 * views check IsActive first. Animations are tweens that write straight into view fields, so a
 * view has to outlive them, and looping ones are kept as handles so they can be killed before a
 * restart. Type17 draws nothing itself and launches native popups, whose answers come in through
 * OnChoice.
 */
#include "sdk_prompts/prompts/idfa_optin_views.h"

#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/prefs/preferences_store.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/log.h"

namespace Orv::UI::IDFAOptin {

namespace {

using Engine::Ease;
using Engine::Tweens;
using Engine::Vector3;

constexpr Rgba kBlue{48 / 255.0f, 123 / 255.0f, 246 / 255.0f, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};

// Takes a 0 to 255 level and gives an opaque grey; Grey(140) has about 0.55 in its three colour
// channels.
Rgba Grey(int v) { return {v / 255.0f, v / 255.0f, v / 255.0f, 1}; }

// Half the label's preferred width (0.5 em per character at 40 units) plus the gap.
float BesideLabel(const OptinLabel& label) { return static_cast<float>(label.text.size()) * 20.0f / 2.0f + 60.0f; }

// Captures value as a raw pointer in both lambdas, so the field must stay alive until the tween
// has ended or been killed.
Engine::Tweener FloatTo(const Engine::Object* target, float* value, float end, float duration) {
  return Tweens::To<float>(
      target, [value] { return *value; }, [value](float v) { *value = v; }, end, duration);
}

}  // namespace

// ---- shared parts ---------------------------------------------------------------------------------

OptinView::~OptinView() = default;

// OnStart runs on the first activation and not on later ones, because _started is not cleared
// here. Repeating the current state does nothing. _active is already set when OnStart runs, so
// code called from there sees the new state.
void OptinView::SetActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (active && !_started) {
    _started = true;
    OnStart();
  }
}

// Tweens are tagged with the shared UI object rather than with the view, so killing tweens by this
// target would also reach those of other views on the same UI.
const Engine::Object* OptinView::Target() const { return &_ui; }

// A textId of -1 stands for the config's main text. Pass null for a label the view lacks or fills
// itself. Returns false, with the labels untouched, when there is no config or no such text.
// Button labels come from the config's buttons and not from the text entry, so they are the same
// for any textId; a missing button leaves its label as it was.
bool OptinView::FillTexts(int64_t textId, OptinLabel* title, OptinLabel* desc, OptinLabel* yes, OptinLabel* no) {
  const OptinConfig* config = _ui.GetConfig();
  if (!config) return false;
  const OptinText* text = _ui.GetText(textId == -1 ? config->data().text_id() : textId);
  if (!text) return false;
  if (title) title->text = _ui.TranslateText(text->title());
  if (desc) desc->text = _ui.TranslateText(text->desc());
  if (yes)
    if (const DataButton* b = IDFAOptinUI::Button(*config, 1)) yes->text = _ui.TranslateText(b->text());
  if (no)
    if (const DataButton* b = IDFAOptinUI::Button(*config, 0)) no->text = _ui.TranslateText(b->text());
  return true;
}

// Sets the value to from at once, moves it to peak, then settles it at 1. done runs after both
// parts, so first 1.2 and second 0.8 mean a callback about 2 seconds after the call.
void OptinView::PopIn(float* value, float from, float peak, float first, float second, Ease ease,
                      std::function<void()> done) {
  *value = from;
  auto group = Tweens::Group();
  group.Append(FloatTo(Target(), value, peak, first).SetEase(ease))
      .Append(FloatTo(Target(), value, 1, second).SetEase(ease));
  group.SetTarget(Target());
  if (done) group.OnComplete(std::move(done));
}

// Kills the earlier sequence first, since two loops writing the same scale would fight over it.
// One cycle goes from 1 to 0.95 and back in 0.8 seconds and repeats, so the caller must keep the
// handle and end it with StopPulse.
void OptinView::Pulse(float* value, Engine::TweenGroup& sequence) {
  sequence.Kill();
  *value = 1;
  sequence = Tweens::Group();
  sequence.Append(FloatTo(Target(), value, 0.95f, 0.4f).SetEase(Ease::InQuad))
      .Append(FloatTo(Target(), value, 1, 0.4f).SetEase(Ease::OutQuad));
  sequence.SetLoops(-1).SetTarget(Target());
}

// A kill can land in mid-cycle, say at 0.97, so the scale is put back to 1 by hand.
void OptinView::StopPulse(Engine::TweenGroup& sequence, float* value) {
  sequence.Kill();
  *value = 1;
}

// Returns true in the one frame where the wait ends; runOut then blocks further ticks until it is
// cleared. With waitSeconds at 0 the first tick already succeeds, so callers can show the button
// on a true result without keeping a flag of their own.
bool XButtonTimer::Tick(float deltaTime) {
  if (!hasXButton || runOut) return false;
  timer += deltaTime;
  if (timer < static_cast<float>(waitSeconds)) return false;
  timer = 0;
  runOut = true;
  return true;
}

// ---- Type1 ----------------------------------------------------------------------------------------

IDFAOptinPopupType1::IDFAOptinPopupType1(IDFAOptinUI& ui) : OptinView(ui) {
  YesButton.position = _initialYesButtonPos;
  NoButton.position = _initialNoButtonPos;
}

// Changes the alpha alone and leaves the red, green and blue of both halves as they are; 0 makes
// them invisible.
void IDFAOptinPopupType1::SetBackgroundColors(float alpha) {
  BackgroundTop.color.a = alpha;
  BackgroundBottom.color.a = alpha;
}

// Works in two passes: first everything an extra or a later screen may have changed goes back to
// its default, then the configured extras are applied. A new extra that alters a field needs a
// matching reset in the first pass, or its effect stays after the extra is gone.
void IDFAOptinPopupType1::Refresh() {
  const bool dark = _ui.DarkMode;
  TitleText.color = DescText.color = dark ? _ui.DarkModeTextColor : _ui.LightModeTextColor;
  PopupBackgroundImage.color = dark ? _ui.DarkModePopupBackgroundColor : _ui.LightModePopupBackgroundColor;
  Seperator1.color = Seperator2.color = dark ? _ui.DarkModeSeperatorColor : _ui.LightModeSeperatorColor;
  XButtonLabelColor = dark ? kWhite : kBlack;

  _multipleSwitched = false;
  TitleText.shown = DescText.shown = true;
  TitleTopOffset = 0;
  QuestionIcon.shown = EmojiYes.shown = EmojiNo.shown = ArrowsLeft.shown = ArrowsRight.shown = false;
  BackgroundFull.shown = false;
  YesButton.shown = NoButton.shown = true;
  Seperator1.shown = Seperator2.shown = true;
  YesButton.position = _initialYesButtonPos;
  NoButton.position = _initialNoButtonPos;
  YesButtonOverlay.color = {0, 0, 0, 0};
  YesButton.color = NoButton.color = kBlue;
  SetBackgroundColors(0);
  XButton.shown = false;
  _x.Reset();
  Hand.shown = false;
  _multipleMode = _multipleQuestionMode = _multipleQuestionSingleChoiceMode = false;
  _currentMultipleIndex = _currentQuestionModeIndex = 0;
  EmojiNo.sprite = "PensiveEmojiSprite";
  WinkEmoji.shown = false;
  // Has to come before the extras loop, which starts the pulse again if the hand is configured;
  // otherwise an old loop would keep running on a hidden hand.
  StopPulse(_handSeq, &HandScale);

  // Extras are applied in list order and the last one to touch a field wins: FullSubliminalColors
  // followed by ButtonWideSubliminalColors ends with alpha 1, the other way round with 0.8.
  for (Extras extra : _ui.GetExtras()) {
    switch (extra) {
      case Extras::FullSubliminalColors: SetBackgroundColors(0.8f); break;
      case Extras::FullSubliminalColorsNoTransparency:
      case Extras::ButtonWideSubliminalColors: SetBackgroundColors(1); break;
      case Extras::SubliminalBackground:
        BackgroundFull.color = {1, 1, 1, 160 / 255.0f};
        BackgroundFull.shown = true;
        break;
      case Extras::SubliminalBackgroundFull:
        BackgroundFull.color = Grey(180);
        BackgroundFull.shown = true;
        break;
      case Extras::ArrowsLeftRight: ArrowsLeft.shown = ArrowsRight.shown = true; break;
      case Extras::EmojiButtons:
        EmojiYes.position = {BesideLabel(YesButton), 0, 0};
        EmojiNo.position = {BesideLabel(NoButton), 0, 0};
        EmojiYes.shown = EmojiNo.shown = true;
        break;
      case Extras::YoutubeIcon:
        EmojiNo.sprite = "YoutubeIconSprite";
        EmojiNo.position = {BesideLabel(NoButton), 0, 0};
        EmojiNo.shown = true;
        break;
      case Extras::HighlightedYes:
        YesButtonOverlay.color = {75 / 255.0f, 163 / 255.0f, 252 / 255.0f, 1};
        YesButton.color = kWhite;
        break;
      case Extras::XButton:
        // Arms the timer but leaves the button hidden; Update shows it once the wait is over.
        _x.hasXButton = true;
        if (const DataExtra* e = _ui.GetExtraData(Extras::XButton)) _x.waitSeconds = e->after_seconds();
        break;
      case Extras::Hand:
        Hand.shown = true;
        Pulse(&HandScale, _handSeq);
        break;
      case Extras::Multiple: _multipleMode = true; break;
      case Extras::MultipleQuestion: _multipleQuestionMode = true; break;
      case Extras::MultipleQuestionSingleChoice:
        // Sets both flags because SetTexts looks at the single-choice flag only inside the
        // question mode branch.
        _multipleQuestionMode = _multipleQuestionSingleChoiceMode = true;
        break;
      default: break;
    }
  }
  // The default positions were restored above, so a Refresh without this extra undoes the swap.
  if (_ui.HasExtra(Extras::ReversedButtons)) {
    YesButton.position = {0, 0, 0};
    NoButton.position = {0, 134, 0};
  }
  // Comes last because it reads the question mode flags and index set above and may hide NoButton
  // and Seperator2, which the reset has just shown.
  SetTexts(-1);
}

// Uses FillTexts for title and description but picks the button labels here, because the question
// modes show a different slice of the config's buttons on each screen.
void IDFAOptinPopupType1::SetTexts(int64_t textId) {
  static const std::map<std::string, std::string> kIcons = {
      {"$ICON_SUGAR", "IconSugar"}, {"$ICON_USAFLAG", "IconFlag"},  {"$ICON_ROSE", "IconRose"},
      {"$ICON_EARTH", "IconEarth"}, {"$ICON_VIOLET", "IconViolet"}, {"$ICON_APPLEVSANDROID", "IconAppleVAndroid"},
      {"$ICON_HEART", "IconHeart"}, {"$ICON_COW", "IconCow"},
  };
  const OptinConfig* config = _ui.GetConfig();
  if (!config || !FillTexts(textId, &TitleText, &DescText, nullptr, nullptr)) return;
  // The whole translated description must equal a key; a marker inside a longer sentence is shown
  // as plain text. On a match the icon takes the description's place and the title offset becomes
  // 170.
  if (auto icon = kIcons.find(DescText.text); icon != kIcons.end()) {
    QuestionIcon.sprite = icon->second;
    QuestionIcon.shown = true;
    TitleTopOffset = 170;
    DescText.shown = false;
  }
  const auto& buttons = config->data().buttons();
  std::vector<const DataButton*> candidates;
  // A lone button leaves nothing for the second slot, so that slot and its separator are hidden.
  if (buttons.size() == 1) {
    NoButton.shown = false;
    Seperator2.shown = false;
    for (const DataButton& b : buttons) candidates.push_back(&b);
  } else {
    int take = static_cast<int>(buttons.size()), skip = 0;
    // Buttons are paged by question: at index 1, pages of two give skip 2 and so buttons 2 and 3,
    // while single choice gives skip 1 and so button 1. Outside question mode all buttons are
    // candidates.
    if (_multipleQuestionMode) {
      take = _multipleQuestionSingleChoiceMode ? 1 : 2;
      skip = _currentQuestionModeIndex * take;
    }
    // The bound on buttons.size() covers a last page that is short or lies past the end; with no
    // candidates the labels keep their text.
    for (int i = skip; i < buttons.size() && i < skip + take; ++i) candidates.push_back(&buttons[i]);
    if (candidates.size() == 1) {
      NoButton.shown = false;
      Seperator2.shown = false;
    }
  }
  // Slots are filled by option value, 1 for yes and 0 for no, not by position in the list. The
  // first match wins, and without a match the old label stays.
  for (const DataButton* b : candidates)
    if (b->option() == 1) {
      YesButton.text = _ui.TranslateText(b->text());
      break;
    }
  for (const DataButton* b : candidates)
    if (b->option() == 0) {
      NoButton.text = _ui.TranslateText(b->text());
      break;
    }
}

void IDFAOptinPopupType1::Update(float deltaTime) {
  if (_x.Tick(deltaTime)) XButton.shown = true;
}

// Plays on each change of step: the canvas restarts transparent at 1.15 times its size, and Join
// runs the fade alongside the shrink, so both end after 0.25 seconds.
void IDFAOptinPopupType1::AnimateCanvasGroup() {
  CanvasAlpha = 0;
  CanvasScale = 1.15f;
  auto group = Tweens::Group();
  group.Append(FloatTo(Target(), &CanvasScale, 1, 0.25f)).Join(FloatTo(Target(), &CanvasAlpha, 1, 0.25f));
  group.SetTarget(Target());
}

void IDFAOptinPopupType1::PlayEmojiParticles(bool yes) {
  // However many effects play, the click is reported once, when the first one ends.
  auto reported = std::make_shared<bool>(false);
  // Taken at the press and passed along, so the report carries the moment of the tap and not the
  // end of the animation.
  const float pressedAt = Engine::Time::time();
  // The flag sits behind a shared_ptr because each PopIn gets its own copy of this lambda, and the
  // copies must agree on whether the click was reported. With confetti (1.2 + 0.8 seconds) and
  // happy face (0.9 + 0.5) together, the report goes out after about 1.4 seconds.
  auto report = [this, reported, yes, pressedAt] {
    if (*reported) return;
    *reported = true;
    if (yes)
      _ui.OnClickedYesAt(pressedAt, false);
    else
      _ui.OnClickedNoAt(pressedAt);
  };
  if (yes) {
    if (_ui.HasExtra(Extras::ConfettiParticle)) {
      ++ConfettiPlays;
      EmojiYes.shown = true;
      PopIn(&EmojiYes.scale, 0, 1.5f, 1.2f, 0.8f, Ease::InOutElastic, report);
    }
    if (_ui.HasExtra(Extras::HappyFaceParticle)) {
      EmojiParticleTexture = "HappyEmojiSprite";
      ++EmojiParticlePlays;
      EmojiYes.shown = true;
      PopIn(&EmojiYes.scale, 0, 1.5f, 0.9f, 0.5f, Ease::InOutElastic, report);
    }
    // Decoration only: it carries no report. OnOptionYes comes here only with the confetti or
    // happy face extra set, so one of the blocks above does the reporting.
    if (_ui.HasExtra(Extras::HappyThumbsUp)) {
      WinkEmoji.shown = true;
      WinkEmoji.scale = 0.5f;
      FloatTo(Target(), &WinkEmoji.scale, 1, 2).SetEase(Ease::OutElastic);
    }
  } else if (_ui.HasExtra(Extras::SadFaceParticle)) {
    EmojiParticleTexture = "PensiveEmojiSprite";
    ++EmojiParticlePlays;
    EmojiNo.shown = true;
    PopIn(&EmojiNo.scale, 0, 1.5f, 1.2f, 0.8f, Ease::InOutElastic, report);
  }
}

// Tries its cases in a fixed order: effect extras, then "multiple" steps, then question steps, and
// finally the plain report. An effect extra reports by itself when its animation ends, so the
// steps below are not walked in that case.
void IDFAOptinPopupType1::OnOptionYes() {
  if (!IsActive()) return;
  if (_ui.HasExtra(Extras::ConfettiParticle) || _ui.HasExtra(Extras::HappyFaceParticle)) {
    PlayEmojiParticles(true);
    return;
  }
  const OptinConfig* config = _ui.GetConfig();
  // Yes walks these steps only when the config has fewer than two buttons. With two or more, Yes
  // skips them and the walk belongs to OnPopupNo, which uses the same index.
  if (_multipleMode && config && config->data().buttons_size() < 2) {
    auto steps = _ui.Steps("multiple");
    // Once the index has passed the last step the press falls through to the cases below, so two
    // steps mean two further screens before the third Yes goes on.
    if (_currentMultipleIndex < static_cast<int>(steps.size())) {
      AnimateCanvasGroup();
      SetTexts(steps[_currentMultipleIndex]->text_id());
      ++_currentMultipleIndex;
      return;
    }
  }
  if (_multipleQuestionMode) {
    std::vector<const DataExtra*> steps;
    if (config)
      for (const DataExtra& e : config->data().extras())
        if (e.type() == "question_multiple" || e.type() == "question_multiple_single_button") steps.push_back(&e);
    // A stable sort keeps the config's sequence for steps with the same order value.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DataExtra* a, const DataExtra* b) { return a->order() < b->order(); });
    if (_currentQuestionModeIndex < static_cast<int>(steps.size())) {
      AnimateCanvasGroup();
      // The index must grow before SetTexts, which pages the buttons by it. The first Yes thus
      // shows the text of step 0 with the second page of buttons, since the opening screen already
      // used the first page.
      int old = _currentQuestionModeIndex++;
      SetTexts(steps[old]->text_id());
      return;
    }
  }
  _ui.OnClickedYes(false);
}

void IDFAOptinPopupType1::OnPopupNo() {
  if (!IsActive()) return;
  const OptinConfig* config = _ui.GetConfig();
  // The first No only swaps in the labels of buttons 3 and 2, which needs at least four buttons.
  // The flag lets the next No through to the checks below, and Refresh clears it.
  if (_ui.HasExtra(Extras::MultipleSwitch) && !_multipleSwitched) {
    if (config && config->data().buttons_size() >= 4) {
      YesButton.text = config->data().buttons(3).text();
      NoButton.text = config->data().buttons(2).text();
    }
    _multipleSwitched = true;
    return;
  }
  if (_ui.HasExtra(Extras::SadFaceParticle)) {
    PlayEmojiParticles(false);
    return;
  }
  // Unlike in OnOptionYes, the number of buttons does not matter here. When the steps are used up,
  // the press counts as a real No.
  if (_multipleMode) {
    auto steps = _ui.Steps("multiple");
    if (_currentMultipleIndex < static_cast<int>(steps.size())) {
      AnimateCanvasGroup();
      SetTexts(steps[_currentMultipleIndex]->text_id());
      ++_currentMultipleIndex;
      return;
    }
  }
  _ui.OnClickedNo();
}

void IDFAOptinPopupType1::OnClickedX() {
  if (IsActive()) _ui.OnClickedX();
}

// Returns true when a browser was launched; an inactive view and a refused link both give false.
// The index is only logged.
bool IDFAOptinPopupType1::OnTitleLinkClicked(int index, const std::string& linkId) {
  if (!IsActive()) return false;
  Engine::Debug::Log(std::to_string(index));
  // Link ids come from the backend's texts: only https addresses with a host open.
  if (!Internal::Utils::UrlUtils::IsSafeToOpen(linkId)) return false;
  Internal::Utils::DeviceUtils::LaunchInAppBrowser(linkId);
  return true;
}

// ---- Type2 ----------------------------------------------------------------------------------------

IDFAOptinPopupType2::IDFAOptinPopupType2(IDFAOptinUI& ui) : OptinView(ui) { PanelSize = ui.GetPopupSize(); }

// Also serves as the way back from the more-info screen, so it has to undo everything OnOptionNo
// changes there: both texts, the hidden No button and the hidden hand.
void IDFAOptinPopupType2::Refresh() {
  _hasTransitioned = false;
  XButton.shown = false;
  _x.Reset();
  YesButton.shown = NoButton.shown = true;
  Hand.shown = false;
  NoButtonButton.interactable = true;
  OverlayShown = true;
  ThumbsUpEmoji.shown = PensiveEmoji.shown = WinkEmoji.shown = false;
  StopPulse(_handSeq, &HandScale);
  SetTexts();
  if (_ui.HasExtra(Extras::XButton)) {
    _x.hasXButton = true;
    if (const DataExtra* e = _ui.GetExtraData(Extras::XButton)) _x.waitSeconds = e->after_seconds();
  }
  // Both branches set the same sprites and label colours, so a Refresh after the extra has changed
  // leaves nothing of the other look behind.
  if (_ui.HasExtra(Extras::Stylized)) {
    BackgroundSprite = "StylizedBackgroundSprite";
    ButtonSprite = "StylizedButtonSprite";
    TopIconSprite = "StylizedIconSprite";
    DescText.color = YesButton.color = NoButton.color = Grey(100);
  } else {
    BackgroundSprite = "NonStylizedBackgroundSprite";
    ButtonSprite = "NonStylizedButtonSprite";
    TopIconSprite = "NonStylizedIconSprite";
    DescText.color = Grey(140);
    YesButton.color = kWhite;
    NoButton.color = kBlue;
  }
  // The button stays visible; OnOptionNo checks this flag and drops the press.
  if (_ui.HasExtra(Extras::DisabledNo)) NoButtonButton.interactable = false;
  if (_ui.HasExtra(Extras::Hand)) {
    Hand.shown = true;
    Pulse(&HandScale, _handSeq);
  }
}

void IDFAOptinPopupType2::SetTexts(int64_t textId) { FillTexts(textId, &TitleText, &DescText, &YesButton, &NoButton); }

void IDFAOptinPopupType2::Update(float deltaTime) {
  if (_x.Tick(deltaTime)) XButton.shown = true;
}

// Reports once per press, with the time of the press, after the first PopIn has ended. The copies
// of report share one flag, because confetti and happy face may run together and each gets the
// callback.
void IDFAOptinPopupType2::PlayParticles(bool yes) {
  auto reported = std::make_shared<bool>(false);
  const float pressedAt = Engine::Time::time();
  auto report = [this, reported, yes, pressedAt] {
    if (*reported) return;
    *reported = true;
    if (yes)
      _ui.OnClickedYesAt(pressedAt, false);
    else
      _ui.OnClickedNoAt(pressedAt);
  };
  if (!yes) {
    EmojiParticleTexture = "PensiveEmojiSprite";
    ++EmojiParticlePlays;
    PensiveEmoji.shown = true;
    PopIn(&PensiveEmoji.scale, 0, 1.5f, 1.2f, 0.8f, Ease::InOutElastic, report);
    return;
  }
  if (_ui.HasExtra(Extras::ConfettiParticle)) {
    ++ConfettiPlays;
    ThumbsUpEmoji.shown = true;
    PopIn(&ThumbsUpEmoji.scale, 0, 1.5f, 1.2f, 0.8f, Ease::InOutElastic, report);
  }
  if (_ui.HasExtra(Extras::HappyFaceParticle)) {
    EmojiParticleTexture = "HappyEmojiSprite";
    ++EmojiParticlePlays;
    ThumbsUpEmoji.shown = true;
    PopIn(&ThumbsUpEmoji.scale, 0, 1.5f, 0.9f, 0.5f, Ease::InOutElastic, report);
  }
}

void IDFAOptinPopupType2::OnOptionYes() {
  if (!IsActive()) return;
  if (_ui.HasExtra(Extras::ConfettiParticle) || _ui.HasExtra(Extras::HappyFaceParticle)) {
    PlayParticles(true);
  } else if (_ui.HasExtra(Extras::HappyThumbsUp)) {
    WinkEmoji.shown = true;
    WinkEmoji.scale = 0.5f;
    const float pressedAt = Engine::Time::time();
    // Here the wink is the only effect, so its own completion has to send the report, 2 seconds
    // after the press but with the press time.
    FloatTo(Target(), &WinkEmoji.scale, 1, 2).SetEase(Ease::OutElastic).OnComplete([this, pressedAt] {
      _ui.OnClickedYesAt(pressedAt, false);
    });
  } else if (_hasTransitioned) {
    Refresh();
  } else {
    _ui.OnClickedYes(false);
  }
}

// The first No opens the more-info screen if the extra is set and has a data entry; without the
// entry the press goes on as an ordinary No.
void IDFAOptinPopupType2::OnOptionNo() {
  if (!IsActive() || !NoButtonButton.interactable) return;
  if (_ui.HasExtra(Extras::MoreInfoTransition) && !_hasTransitioned) {
    if (const DataExtra* e = _ui.GetExtraData(Extras::MoreInfoTransition)) {
      YesButton.text = "Back";
      DescText.text = e->text();
      _hasTransitioned = true;
      // Leaves "Back" as the one answer on this screen; Refresh shows the No button again.
      NoButton.shown = false;
      Hand.shown = false;
      return;
    }
  }
  if (_ui.HasExtra(Extras::SadFaceParticle)) {
    PlayParticles(false);
  } else if (!_hasTransitioned) {
    _ui.OnClickedNo();
  }
}

void IDFAOptinPopupType2::OnXButtonClick() {
  if (IsActive()) _ui.OnClickedX();
}

// ---- Type4 ----------------------------------------------------------------------------------------

IDFAOptinPopupType4::IDFAOptinPopupType4(IDFAOptinUI& ui) : OptinView(ui) {
  TitleText.position = _initialTextPos;
  GameIconImage.position = _initialIconPos;
  GameIconImage.shown = true;
}

// Moves title and icon together in 0.3 seconds from wherever they are now. done may be null;
// otherwise it runs when both have arrived.
void IDFAOptinPopupType4::MoveTo(Vector3 title, Vector3 icon, std::function<void()> done) {
  auto group = Tweens::Group();
  group
      .Append(Tweens::To<Vector3>(
          Target(), [this] { return TitleText.position; }, [this](Vector3 v) { TitleText.position = v; }, title, 0.3f))
      .Join(Tweens::To<Vector3>(
          Target(), [this] { return GameIconImage.position; }, [this](Vector3 v) { GameIconImage.position = v; }, icon,
          0.3f));
  group.SetTarget(Target());
  if (done) group.OnComplete(std::move(done));
}

void IDFAOptinPopupType4::Refresh() {
  _hasTransitioned = false;
  OptionYes.shown = OptionNo.shown = true;
  DescText.text = "";
  XButton.shown = false;
  _x.Reset();
  // Slides back instead of jumping, since Refresh is also what "Back" calls after OnOptionNo has
  // moved both parts.
  MoveTo(_initialTextPos, _initialIconPos, nullptr);
  if (_ui.HasExtra(Extras::XButton)) {
    _x.hasXButton = true;
    if (const DataExtra* e = _ui.GetExtraData(Extras::XButton)) _x.waitSeconds = e->after_seconds();
  }
  SetTexts();
}

void IDFAOptinPopupType4::SetTexts(int64_t textId) {
  // The opening screen has no description, so the text left by the more-info screen is cleared.
  if (FillTexts(textId, &TitleText, nullptr, &OptionYes, &OptionNo)) DescText.text = "";
}

void IDFAOptinPopupType4::Update(float deltaTime) {
  if (_x.Tick(deltaTime)) XButton.shown = true;
}

void IDFAOptinPopupType4::OnOptionYes() {
  if (!IsActive()) return;
  if (_hasTransitioned)
    Refresh();
  else
    _ui.OnClickedYes(false);
}

void IDFAOptinPopupType4::OnOptionNo() {
  // The second check matters because the more-info screen offers "Back" alone, so a No arriving
  // there has no meaning.
  if (!IsActive() || _hasTransitioned) return;
  if (_ui.HasExtra(Extras::MoreInfoTransition)) {
    if (const DataExtra* e = _ui.GetExtraData(Extras::MoreInfoTransition)) {
      OptionYes.text = "Back";
      _hasTransitioned = true;
      // Copied into a string of its own, because the callback runs 0.3 seconds later and must not
      // depend on the config entry still being there.
      std::string text = e->text();
      // The description is filled in when the slide has ended, not at the press.
      MoveTo({0, -315, 0}, {0, -20, 0}, [this, text] { DescText.text = text; });
      OptionNo.shown = false;
      return;
    }
  }
  _ui.OnClickedNo();
}

// ---- Type5 ----------------------------------------------------------------------------------------

void IDFAOptinPopupType5::Refresh() {
  // Starts with the toggle off. The option button is enabled by OnToggle, so the user has to
  // switch the toggle before a Yes can go through.
  PrivacyToggle.SetState(false);
  _moreInfoTransitioned = false;
  OptionButton.interactable = false;
  SeparatorShown = ToggleRowShown = true;
  MoreInfoButton.shown = false;
  SetTexts();
  if (_ui.HasExtra(Extras::MoreInfoTransition))
    MoreInfoButton.shown = true;
  else
    OptionButton.interactable = PrivacyToggle.State;
}

void IDFAOptinPopupType5::SetTexts(int64_t textId) { FillTexts(textId, &TitleText, &DescText, &OptionYes, nullptr); }

void IDFAOptinPopupType5::OnToggle() {
  if (!IsActive()) return;
  PrivacyToggle.Toggle();
  // The option button follows the toggle in both directions; switching it off again blocks
  // OnClickYes.
  OptionButton.interactable = PrivacyToggle.State;
}

void IDFAOptinPopupType5::OnMoreInfoClicked() {
  if (!IsActive()) return;
  _moreInfoTransitioned = true;
  if (const DataExtra* e = _ui.GetExtraData(Extras::MoreInfoTransition)) {
    OptionYes.text = "Back";
    DescText.text = e->text();
    // The button now reads "Back", so it must work whatever the toggle says. Refresh disables it
    // again.
    OptionButton.interactable = true;
    ToggleRowShown = SeparatorShown = false;
    MoreInfoButton.shown = false;
  }
}

// On the more-info screen this is the "Back" press. It goes through Refresh, which also turns the
// toggle off, so an earlier switch has to be made again.
void IDFAOptinPopupType5::OnClickYes() {
  if (!IsActive() || !OptionButton.interactable) return;
  if (_moreInfoTransitioned)
    Refresh();
  else
    _ui.OnClickedYes(false);
}

bool IDFAOptinPopupType5::OnClickLink() { return Gdpr::GdprSite::Open("/privacy", "OnClickLink"); }

// ---- Type6 ----------------------------------------------------------------------------------------

IDFAOptinPopupType6::IDFAOptinPopupType6(IDFAOptinUI& ui) : OptinView(ui) { PanelSize = ui.GetPopupSize(); }

void IDFAOptinPopupType6::Refresh() {
  EmojiYes.shown = EmojiNo.shown = false;
  YesButton.shown = true;
  NoButton.shown = true;
  NoButton.interactable = !_ui.HasExtra(Extras::DisabledNo);
  // Must run before the emoji are placed, because BesideLabel derives the offset from the length
  // of the label just filled in.
  SetTexts();
  if (_ui.HasExtra(Extras::EmojiButtons)) {
    // BesideLabel gives half the label width plus 60: five characters make 5 * 20 / 2 + 60 = 110.
    // It uses size(), which counts bytes, so accented or non-Latin text pushes the emoji further
    // out.
    EmojiYes.position = {BesideLabel(YesButton), 0, 0};
    EmojiNo.position = {BesideLabel(NoButtonText), 0, 0};
    EmojiYes.shown = EmojiNo.shown = true;
  }
}

void IDFAOptinPopupType6::SetTexts(int64_t textId) {
  FillTexts(textId, &TitleText, &DescText, &YesButton, &NoButtonText);
}

void IDFAOptinPopupType6::OnOptionYes() {
  if (IsActive()) _ui.OnClickedYes(false);
}

void IDFAOptinPopupType6::OnOptionNo() {
  if (IsActive() && NoButton.interactable) _ui.OnClickedNo();
}

// ---- Type7 ----------------------------------------------------------------------------------------

void IDFAOptinPopupType7::Refresh() {
  LogoImage = "YoutubeIcon";
  _currentMultipleIndex = 0;
  _multipleMode = _ui.HasExtra(Extras::Multiple);
  SetTexts();
}

void IDFAOptinPopupType7::SetTexts(int64_t textId) {
  FillTexts(textId, &TitleText, &DescText, &OptionYesText, &OptionNoText);
}

// Builds screen 1 or 2 of the No walk. SetTexts comes first and the fixed title and button labels
// after it, so of a step's text only the description remains visible.
void IDFAOptinPopupType7::StepScreen(int step) {
  auto steps = _ui.Steps("multiple");
  // Refresh sets the index to 0, which is why the index is written at the very end of this
  // function.
  if (step == 2) Refresh();
  LogoImage = "WarningIcon";
  // The walk's second screen uses the second step, the third the first.
  size_t at = step == 1 ? 1 : 0;
  // Without enough steps the texts are not refilled, and the fixed title and labels below still
  // apply. Screen 1 needs at least two steps, screen 2 one.
  if (at < steps.size()) SetTexts(steps[at]->text_id());
  TitleText.text = "Are you sure?";
  OptionYesText.text = step == 1 ? "OK" : "Back";
  OptionNoText.text = step == 1 ? "More Info" : "I understand and confirm";
  _currentMultipleIndex = step;
}

void IDFAOptinPopupType7::OnOptionYes() {
  if (!IsActive() || !_multipleMode) return;
  // On screens 0 and 1 the Yes button accepts; on screen 2 it reads "Back" and starts over.
  if (_currentMultipleIndex < 2)
    _ui.OnClickedYes(false);
  else
    Refresh();
}

// Declining takes three presses: the first two open screens 1 and 2, and the third reports the No.
// Without the Multiple extra both handlers ignore the press.
void IDFAOptinPopupType7::OnOptionNo() {
  if (!IsActive() || !_multipleMode) return;
  if (_currentMultipleIndex == 0)
    StepScreen(1);
  else if (_currentMultipleIndex == 1)
    StepScreen(2);
  else
    _ui.OnClickedNo();  // "I understand and confirm" declines
}

// ---- Type8 ----------------------------------------------------------------------------------------

void IDFAOptinPopupType8::Refresh() {
  _multipleIndex = 0;
  _multipleMode = _ui.HasExtra(Extras::Multiple);
  SetTexts();
}

void IDFAOptinPopupType8::SetTexts(int64_t textId) { FillTexts(textId, &TitleText, nullptr, nullptr, nullptr); }

// Each press uses up one step and shows its title; when none are left the press reports the Yes.
// With two steps, the third press reports. A step whose text is not found still counts, and the
// title then stays as it is.
void IDFAOptinPopupType8::OnOptionYes() {
  if (!IsActive()) return;
  auto steps = _ui.Steps("multiple");
  if (_multipleIndex < static_cast<int>(steps.size())) {
    if (const OptinText* text = _ui.GetText(steps[_multipleIndex]->text_id()))
      TitleText.text = _ui.TranslateText(text->title());
    ++_multipleIndex;
    return;
  }
  _ui.OnClickedYes(true);
}

// ---- Type9 ----------------------------------------------------------------------------------------

void IDFAOptinPopupType9::SetTexts(int64_t textId) { FillTexts(textId, &TitleText, &DescText, &OptionYes, nullptr); }

void IDFAOptinPopupType9::OnOptionYes() {
  if (IsActive()) _ui.OnClickedYes(false);
}

// ---- Type10 ---------------------------------------------------------------------------------------

void IDFAOptinPopupType10::Refresh() {
  LogoImage = "YoutubeIcon";
  EmojiYes.shown = EmojiNo.shown = false;
  _currentMultipleIndex = 0;
  _multipleMode = _ui.HasExtra(Extras::Multiple);
  // Fills the labels before the emoji are placed, since BesideLabel needs their final length.
  SetTexts();
  if (_ui.HasExtra(Extras::EmojiButtons)) {
    EmojiYes.position = {BesideLabel(OptionYesText), 0, 0};
    EmojiNo.position = {BesideLabel(OptionNoText), 0, 0};
    EmojiYes.shown = EmojiNo.shown = true;
  }
}

void IDFAOptinPopupType10::SetTexts(int64_t textId) {
  FillTexts(textId, &TitleText, &DescText, &OptionYesText, &OptionNoText);
}

void IDFAOptinPopupType10::StepScreen() {
  auto steps = _ui.Steps("multiple");
  LogoImage = "WarningIcon";
  if (!steps.empty()) SetTexts(steps[0]->text_id());
  // With AggressiveOptin the button labels and emoji of the first screen stay, and Yes keeps its
  // meaning. Otherwise Yes becomes "Back", a change that OnOptionYes has to match.
  if (!_ui.HasExtra(Extras::AggressiveOptin)) {
    OptionYesText.text = "Back";
    OptionNoText.text = "I understand and confirm";
    EmojiYes.shown = EmojiNo.shown = false;
  }
  // Set after SetTexts, which would otherwise overwrite it with the step's own title.
  TitleText.text = "Are you sure?";
  _currentMultipleIndex = 1;
}

void IDFAOptinPopupType10::OnOptionYes() {
  if (!IsActive() || !_multipleMode) return;
  // Yes accepts on the first screen, and on the step screen only with AggressiveOptin. In the
  // remaining case the button reads "Back" and Refresh returns to the start.
  if (_currentMultipleIndex == 0 || (_currentMultipleIndex == 1 && _ui.HasExtra(Extras::AggressiveOptin)))
    _ui.OnClickedYes(false);
  else
    Refresh();
}

void IDFAOptinPopupType10::OnOptionNo() {
  if (!IsActive() || !_multipleMode) return;
  if (_currentMultipleIndex == 0)
    StepScreen();
  else
    _ui.OnClickedNo();  // the step screen's No confirms the decline
}

// ---- Type11 and Type12 ----------------------------------------------------------------------------

void IDFAOptinPopupType11::Refresh() {
  Hand.shown = DiamondIcon.shown = false;
  _clickCount = 0;
  _currentProgress = 0;
  // Both tweens must be killed before the fields are zeroed, or a running one would write its old
  // progress back over them.
  _progressTween.Kill();
  _stickTween.Kill();
  ProgressFill = 0;
  // This is the stick's place at 0 percent, matching the formula in UpdateBar: 0 * 775 - 10.
  StickX = -10;
  ProgressBarText.text = "0%";
  _hasDecreaseProgress = false;
  StopPulse(_handSeq, &HandScale);
  StopPulse(_diamondSeq, &DiamondScale);
  if (_ui.HasExtra(Extras::Hand)) {
    Hand.shown = true;
    Pulse(&HandScale, _handSeq);
  }
  if (_ui.HasExtra(Extras::DiamondIcon)) {
    DiamondIcon.shown = true;
    Pulse(&DiamondScale, _diamondSeq);
  }
  if (_ui.HasExtra(Extras::KillProgress)) _hasDecreaseProgress = true;
  FillTexts(-1, &TitleText, &DescText, &ButtonText, nullptr);
}

void IDFAOptinPopupType11::Update(float deltaTime) {
  if (!_hasDecreaseProgress) return;
  // Scaling by the frame time makes the loss per second independent of the frame rate.
  _currentProgress -= kDecayPerSecond * deltaTime;
  if (_currentProgress <= 0) {
    _currentProgress = 0;
    return;
  }
  UpdateBar();
}

// Progress is kept from 0 to 1, and the upper bound is applied here so that extra taps cannot push
// the bar past its end. The old tweens are killed first because Update can call this in every
// frame, long before a 0.1 second tween has finished.
void IDFAOptinPopupType11::UpdateBar() {
  _currentProgress = std::min(_currentProgress, 1.0f);
  _progressTween.Kill();
  _stickTween.Kill();
  _progressTween = FloatTo(Target(), &ProgressFill, _currentProgress, 0.1f);
  // Maps progress to the stick's travel: 0.5 gives 377.5 and 1 gives 765.
  _stickTween = FloatTo(Target(), &StickX, _currentProgress * 775 - 10, 0.1f);
  // The small addition makes up for float rounding: a product of 28.99999 would be cut to 28 and
  // is shown as 29%.
  ProgressBarText.text = std::to_string(static_cast<int>(std::floor(_currentProgress * 100 + 1e-4f))) + "%";
}

void IDFAOptinPopupType11::OnButtonClick() {
  if (!IsActive()) return;
  // The entry's order value is read as percent per tap, so 5 adds 0.05. Without the entry taps are
  // still counted but do not move the bar.
  if (const DataExtra* amount = _ui.GetExtraData(Extras::ProgressAmount))
    _currentProgress += static_cast<float>(amount->order()) / 100.0f;
  ++_clickCount;
  UpdateBar();
  // Without a tap count the bar never reports.
  const DataExtra* count = _ui.GetExtraData(Extras::TapCount);
  // The number of taps decides, not the fill: a count of 20 reports on the twentieth tap however
  // much progress has decayed in between.
  if (count && _clickCount >= count->order()) _ui.OnClickedYes(true);
}

void IDFAOptinPopupType12::Refresh() {
  if (_ui.HasExtra(Extras::Hand)) {
    Hand.shown = true;
    Pulse(&HandScale, _handSeq);
  }
  if (_ui.HasExtra(Extras::KillProgress)) _hasDecreaseProgress = true;
  FillTexts(-1, &TitleText, &DescText, &ButtonText, nullptr);
}

void IDFAOptinPopupType12::Update(float deltaTime) {
  if (!_hasDecreaseProgress) return;
  // Shares Type11's decay constant, so a change there alters both views.
  _currentProgress -= IDFAOptinPopupType11::kDecayPerSecond * deltaTime;
  if (_currentProgress <= 0) {
    _currentProgress = 0;
    return;
  }
  UpdateBar();
}

// Same clamp and restart as in Type11, with the fill as the only thing animated.
void IDFAOptinPopupType12::UpdateBar() {
  _currentProgress = std::min(_currentProgress, 1.0f);
  _progressTween.Kill();
  _progressTween = FloatTo(Target(), &ProgressFill, _currentProgress, 0.1f);
}

void IDFAOptinPopupType12::OnButtonClick() {
  if (!IsActive()) return;
  if (const DataExtra* amount = _ui.GetExtraData(Extras::ProgressAmount))
    _currentProgress += static_cast<float>(amount->order()) / 100.0f;
  ++_clickCount;
  UpdateBar();
  // As in Type11, a report needs a TapCount entry, and the number of taps triggers it, not a full
  // bar.
  const DataExtra* count = _ui.GetExtraData(Extras::TapCount);
  if (count && _clickCount >= count->order()) _ui.OnClickedYes(false);
}

// ---- Type13 and Type14 ----------------------------------------------------------------------------

void IconChoiceView::Refresh() {
  _moreInfoTransitioned = false;
  SetTexts();
  OptionYesButton.shown = OptionNoButton.shown = true;
  // Comes after SetTexts because Type14's ShowIcon works on the title that was just filled in.
  ShowIcon();
}

void IconChoiceView::SetTexts(int64_t textId) {
  FillTexts(textId, &TitleText, &DescText, &OptionYesText, &OptionNoText);
}

void IconChoiceView::OnClickedYes() {
  // The more-info screen hides this button, so a press that arrives while it is hidden is dropped.
  if (IsActive() && OptionYesButton.shown) _ui.OnClickedYes(true);
}

// With the MoreInfoTransition extra this button switches between the two screens, first opening
// the info text and then acting as "Back" through Refresh. A No is reported only when that extra
// is not set.
void IconChoiceView::OnClickedNo() {
  if (!IsActive()) return;
  if (!_ui.HasExtra(Extras::MoreInfoTransition)) {
    _ui.OnClickedNo();
  } else if (_moreInfoTransitioned) {
    Refresh();
  } else {
    _moreInfoTransitioned = true;
    if (const DataExtra* e = _ui.GetExtraData(Extras::MoreInfoTransition)) {
      OptionNoText.text = "Back";
      DescText.text = e->text();
      OptionYesButton.shown = false;
    }
  }
}

void IDFAOptinPopupType13::ShowIcon() {
  // Clears all three and then shows one. A warning extra wins over a games extra, and the cat is
  // the fallback.
  WarningIcon.shown = CatIcon.shown = GamesIcon.shown = false;
  if (_ui.HasExtra(Extras::WarningIcon))
    WarningIcon.shown = true;
  else if (_ui.HasExtra(Extras::GamesIcon))
    GamesIcon.shown = true;
  else
    CatIcon.shown = true;
}

void IDFAOptinPopupType14::ShowIcon() {
  // The same precedence as in Type13: warning first, then games, then the default image.
  DefaultTopImage.shown = WarningImage.shown = OldImage.shown = false;
  TitleText.text = _ui.TranslateText(TitleText.text);
  if (_ui.HasExtra(Extras::WarningIcon))
    WarningImage.shown = true;
  else if (_ui.HasExtra(Extras::GamesIcon))
    OldImage.shown = true;
  else
    DefaultTopImage.shown = true;
}

// ---- Type17 ---------------------------------------------------------------------------------------

const OptinConfig* IDFAOptinPopupType17::GetConfig() const { return _ui.GetConfig(); }

// Clears _yesOnce, which otherwise makes OnChoice ignore further answers, then launches the first
// popup.
void IDFAOptinPopupType17::Activate() {
  _moreInfoTransitioned = false;
  _yesOnce = false;
  TransitionBase();
}

void IDFAOptinPopupType17::TransitionBase() { TransitionToMultiple(-1, -1); }

// A textId of -1 selects the main text with its desc; a step's text supplies native_desc instead.
// If the text is not found the popup is still launched, with an empty title and description. The
// index argument has no effect.
void IDFAOptinPopupType17::TransitionToMultiple(int /*index*/, int64_t textId) {
  const OptinConfig* config = GetConfig();
  if (!config) return;
  const OptinText* text = _ui.GetText(textId == -1 ? config->data().text_id() : textId);
  std::string title, desc;
  if (text) {
    title = _ui.TranslateText(text->title());
    desc = _ui.TranslateText(textId == -1 ? text->desc() : text->native_desc());
  }
  const DataButton* yes = IDFAOptinUI::Button(*config, 1);
  const DataButton* no = IDFAOptinUI::Button(*config, 0);
  // Counts the configured answers, giving 0 to 2. A missing button is also passed on as an empty
  // label.
  int count = (yes ? 1 : 0) + (no ? 1 : 0);
  CallNative(count, title, desc, yes ? yes->text() : "", no ? no->text() : "");
}

// Translates the title here, so callers may pass it raw; description and button labels go through
// unchanged and must arrive ready to show. The vertical variant takes no button count, but the
// entry in Launched records it in both cases.
void IDFAOptinPopupType17::CallNative(int btnCount, const std::string& title, const std::string& desc,
                                      const std::string& yes, const std::string& no) {
  using Internal::Utils::DeviceUtils;
  const bool vertical = _ui.HasExtra(Extras::VerticalNativeButtons);
  if (vertical)
    DeviceUtils::LaunchFakeTrackingNativePopup(_ui.TranslateText(title), desc, yes, no);
  else
    DeviceUtils::LaunchFakeTrackingNativePopupV2(btnCount, _ui.TranslateText(title), desc, yes, no);
  Launched.push_back({btnCount, _ui.TranslateText(title), desc, yes, no, vertical});
}

bool IDFAOptinPopupType17::OnChoice(bool choice) {
  if (!GetConfig() || _yesOnce) return false;
  // The more-info popup has a single "Back" button, so either value of choice returns to the base
  // popup. This has to be tested before choice is read, or "Back" could count as an answer.
  if (_moreInfoTransitioned) {
    _moreInfoTransitioned = false;
    TransitionBase();
    return true;
  }
  Components::Log::Instance().Debug(std::string("Type17 choice: ") + (choice ? "True" : "False"), "OnChoice");
  if (!choice) {
    if (_ui.HasExtra(Extras::Multiple)) {
      auto steps = _ui.Steps("multiple");
      // Also catches an empty list, as an index of 0 is then already too large. That protects both
      // the element access and the modulo below from a size of 0.
      if (_currentMultipleIndex >= static_cast<int>(steps.size())) {
        _currentMultipleIndex = 0;
        return false;
      }
      TransitionToMultiple(0, steps[_currentMultipleIndex]->text_id());
      // Wraps round after the last step: with three steps, successive No answers show steps 0, 1,
      // 2 and then 0 again.
      _currentMultipleIndex = (_currentMultipleIndex + 1) % static_cast<int>(steps.size());
    }
    if (_ui.HasExtra(Extras::MultipleEndless)) {
      auto steps = _ui.Steps("endless_multiple");
      // Getting past this check proves there is at least one step, which the access to steps[0]
      // relies on.
      if (_currentMultipleIndex >= static_cast<int>(steps.size())) {
        _currentMultipleIndex = 0;
        return false;
      }
      const OptinText* text = _ui.GetText(steps[0]->text_id());
      CallNative(1, text ? text->title() : "", text ? _ui.TranslateText(text->desc()) : "", "Back", "");
      return true;
    }
    if (_ui.HasExtra(Extras::MoreInfoTransition)) {
      // Set before the popup is launched, so the answer to it is taken as "Back" by the check at
      // the top.
      _moreInfoTransitioned = true;
      if (const DataExtra* e = _ui.GetExtraData(Extras::MoreInfoTransition)) {
        const OptinText* main = _ui.GetText(GetConfig()->data().text_id());
        CallNative(1, main ? main->title() : "", e->text(), "Back", "");
      }
      return true;
    }
    return false;
  }
  // Set before the report, so that a repeated native callback, or one arriving during
  // OnClickedYes, is turned away until the next Activate.
  _yesOnce = true;
  _ui.OnClickedYes(false);
  Engine::PlayerPrefs::SetInt(_ui.Key("_custom_choice_clicked"), 1);
  return true;
}

// ---- the banner -----------------------------------------------------------------------------------

void IDFAOptinBanner::OnClickSettings() { Internal::Utils::DeviceUtils::GoToTrackingSettings(); }
// Closing the banner shuts down the prompts through the shared UI and does not report a No.
void IDFAOptinBanner::OnCloseButton() { _ui.DisableAll(); }

}  // namespace Orv::UI::IDFAOptin

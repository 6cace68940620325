/*
 * Decides whether the rate-us prompt is due, shows it and handles the answer. ShouldShowThisLevel
 * weighs the remote settings against the player's record; Show then opens the panel, stores that
 * it was shown and stops game time. A No closes the panel and resumes at once, while a Yes first
 * plays the panel's animation and then starts the store review. Since time stands still, the
 * animation and its wait must run on real time, and both answers have to restore the time scale.
 * BuildTemplate creates the objects and binds the buttons.
 */
#include "sdk_prompts/ads/orv_review.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/touch_input.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_tweens.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/constants.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"
#include "sdk_prompts/ads/ads_analytics.h"

namespace Orv::UI::RateUS {

using Internal::GameConfig::OrvGameConfig;
using Keys = OrvGameConfig::GlobalConfigKeys;
using Overrides = OrvGameConfig::RemoteConfigGlobalConfigKeys;

// The remote text is set at scale 0 and so stays unseen until OnYes brings it in as the thank-you.
void RateUsPanelMiddle::Open(std::function<void()>) {
  gameObject()->SetActive(true);
  if (auto* text = _reviewText.Get()) {
    text->SetText(OrvGameConfig::Instance().GetStringValueWithOverride(Keys::RateUsText, Overrides::RateUsText));
    text->transform()->SetLocalScale(Engine::Vector3{0, 0, 0});
  }
}

// Reached after either answer, so a No marks the game rated as well. That mark is what stops
// ShouldShowThisLevel from asking again once the PlayCount is 3 or more.
void RateUsPanelMiddle::Close(std::function<void()> onComplete) {
  gameObject()->SetActive(false);
  if (onComplete) onComplete();
  if (auto* analytics = Ads::AdsAnalytics::Get()) analytics->SetGameRated();
}

// The buttons shrink for 0.15 s, the text fades in for 0.2 s and then slides up for 0.3 s, and the
// callback follows 0.625 s later, about 1.275 s in all.
void RateUsPanelMiddle::OnYes(std::function<void()> onComplete) {
  auto* text = _reviewText.Get();
  auto* yes = _yesButton.Get();
  auto* no = _noButton.Get();
  Engine::Handle<RateUsPanelMiddle> self(this);
  // The panel is held by handle because it may be destroyed before the tweens end.
  auto finish = [self, onComplete] {
    if (auto* panel = self.Get()) Engine::StartRoutine(panel, WaitAndRun(0.625f, onComplete), "WaitAndRun");
  };
  // Without the parts to animate the callback still has to run, because the caller resumes the
  // game in it.
  if (!text || !yes || !no) {
    finish();
    return;
  }
  auto* rect = Engine::UI::RectTransform::Of(text->gameObject());
  // The resting position is remembered and the text moved 100 units below it; the slide at the end
  // brings it back to exactly this point.
  const Engine::Vector2 p = rect->anchoredPosition();
  rect->SetAnchoredPosition({p.x, p.y - 100.0f});
  // SetUpdate(true) keeps the tween running at time scale 0. On game time it would never finish.
  Engine::Tweens::Scale(yes->transform(), 0.0f, 0.15f).SetUpdate(true);
  Engine::Handle<Engine::UI::Text> textHandle(text);
  // Both buttons shrink for the same time, so the text's entrance hangs on this one alone.
  Engine::Tweens::Scale(no->transform(), 0.0f, 0.15f).SetUpdate(true).OnComplete([textHandle, p, finish] {
    auto* label = textHandle.Get();
    if (!label) return;
    label->transform()->SetLocalScale(Engine::Vector3{1, 1, 1});
    auto color = label->color();
    color.a = 0;
    label->SetColor(color);
    Engine::UI::UITweens::Fade(label, 1.0f, 0.2f).SetUpdate(true);
    Engine::UI::UITweens::AnchorPos(Engine::UI::RectTransform::Of(label->gameObject()), p, 0.3f)
        .SetDelay(0.2f)
        .SetUpdate(true)
        .OnComplete(finish);
  });
}

void RateUsPanelMiddle::HandleKeys() {
  auto& input = Engine::TouchInput::Current();
  if (input.GetKeyDown(Engine::KeyCode::R)) Open(nullptr);
  if (input.GetKeyDown(Engine::KeyCode::T)) Close(nullptr);
}

// The parameters are taken by value so that the coroutine keeps its own copies across the wait;
// references could dangle by then.
Engine::Routine RateUsPanelMiddle::WaitAndRun(float delay, std::function<void()> callback) {
  Engine::WaitForSecondsRealtime wait{delay};
  co_yield wait;
  if (callback) callback();
}

}  // namespace Orv::UI::RateUS

namespace Orv::Core {

using Components::Log;
using Internal::GameConfig::OrvGameConfig;
using Internal::Storage::PrefsStorage;
using Internal::Utils::Constants;
using Keys = OrvGameConfig::GlobalConfigKeys;
using Overrides = OrvGameConfig::RemoteConfigGlobalConfigKeys;
using UI::RateUS::RateUsPanelMiddle;

// The object stays alive across scene loads, so the prompt is available wherever an interstitial
// is requested.
void OrvReview::Awake() {
  AutoSingletonComponent<OrvReview>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
  gameObject()->SetName(kObjectName);
}

void OrvReview::Update() {
  if (auto* panel = RateUsPanel.Get()) panel->HandleKeys();
}

// A setting of -1 turns that condition off, and exactly one of level and session must be set for
// the last two lines to match. With level 5 and session -1 the prompt is due at 5 successful
// levels; with level -1 and session 2, in the second session after its first completed level.
bool OrvReview::ShouldShowThisLevel() {
  auto& config = OrvGameConfig::Instance();
  const int level = config.GetIntValueWithOverride(Keys::RateUsShowLevel, Overrides::RateUsShowLevel);
  const int session = config.GetIntValueWithOverride(Keys::RateUsShowSession, Overrides::RateUsShowSession);
  const bool shown = PrefsStorage::Instance().HasKey(Constants::RateUs);
  const int type = config.GetIntValueWithOverride(Keys::RateUsType, Overrides::RateUsType);
  auto* analytics = Ads::AdsAnalytics::Get();
  const auto user = analytics ? analytics->UserData() : std::nullopt;
  // The zero defaults serve the log line only; an unknown player is turned away below.
  const Ads::AdsUserFacts facts = user.value_or(Ads::AdsUserFacts{});
  Engine::Debug::Log("Trying to show RateUS: ShowedBefore: " + std::string(shown ? "True" : "False") +
                     " ShowType: " + std::to_string(type) + " ShowLevel: " + std::to_string(level) +
                     " ShowSession: " + std::to_string(session) + " PlayCount: " + std::to_string(facts.PlayCount) +
                     " CurrentSession: " + std::to_string(facts.AmountSession));
  // Without the player's record nothing is known about the player: never due.
  if (!user) return false;
  // From three plays on, an unrated player is always due, whether or not the prompt was shown
  // before. A rated player who has not seen it falls through to the configured level or session.
  if (facts.PlayCount >= 3) {
    if (shown) return !facts.IsGameRated;
    if (!facts.IsGameRated) return true;
  } else if (shown) {
    return false;
  }
  if (session == -1) return level != -1 && facts.SuccessfulLevels == level;
  // The pointer needs no check here: a user record can only have come from it.
  return level == -1 && facts.AmountSession == session && analytics->SessionCompletedLevelCount() == 1;
}

// Must be followed by one of the two answers, as they set the time scale back.
void OrvReview::Show() {
  Log::Instance().Debug("Showing rate us", "Show");
  if (auto* panel = RateUsPanel.Get()) panel->Open(nullptr);
  auto* analytics = Ads::AdsAnalytics::Get();
  const auto user = analytics ? analytics->UserData() : std::nullopt;
  // Kept for the answer, so the choice is logged with the play count at which the question was
  // asked.
  _lastShowedLevel = user ? user->PlayCount : 0;
  if (analytics) {
    auto& config = OrvGameConfig::Instance();
    analytics->SendRateUsImpression(
        config.GetIntValueWithOverride(Keys::RateUsType, Overrides::RateUsType),
        config.GetIntValueWithOverride(Keys::RateUsShowLevel, Overrides::RateUsShowLevel),
        config.GetIntValueWithOverride(Keys::RateUsShowSession, Overrides::RateUsShowSession));
  }
  // Stored on showing, not on answering, so a prompt left open when the game is closed still
  // counts as shown.
  PrefsStorage::Instance().SetInt(Constants::RateUs, 1);
  Engine::Time::SetTimeScale(0.0f);
}

// Close marks the game rated, so without a panel the mark is made directly and the outcome is the
// same. There is no animation to wait for, and the game resumes immediately.
void OrvReview::OnNoButtonClicked() {
  if (auto* panel = RateUsPanel.Get())
    panel->Close(nullptr);
  else if (auto* analytics = Ads::AdsAnalytics::Get())
    analytics->SetGameRated();
  if (auto* analytics = Ads::AdsAnalytics::Get()) {
    const auto user = analytics->UserData();
    analytics->LogRateUsChoice(user ? user->AmountSession : 0, _lastShowedLevel, false);
  }
  Engine::Time::SetTimeScale(kGameTimeScale);
}

// The choice is logged first, before the animation, so it is recorded even if the game is closed
// during the thank-you.
void OrvReview::OnYesButtonClicked() {
  if (auto* analytics = Ads::AdsAnalytics::Get()) {
    const auto user = analytics->UserData();
    analytics->LogRateUsChoice(user ? user->AmountSession : 0, _lastShowedLevel, true);
  }
  Engine::Handle<OrvReview> self(this);
  auto then = [self] {
    auto* review = self.Get();
    if (!review) return;
    // The review routine runs on this component and not on the panel, whose object the Close below
    // makes inactive.
    if (auto* orv = Orv::Registered()) Engine::StartRoutine(review, orv->StartReview(), "StartReview");
    Engine::Time::SetTimeScale(kGameTimeScale);
    if (auto* panel = review->RateUsPanel.Get()) panel->Close(nullptr);
  };
  // Without a panel the steps run at once, so the review still starts and the game still resumes.
  if (auto* panel = RateUsPanel.Get())
    panel->OnYes(then);
  else
    then();
}

// ---- the template -----------------------------------------------------------------------------

namespace {

namespace Build = Engine::UI::Build;

// The panel's texts keep a plain text's look (its defaults).
Build::TextStyle PlainText() { return {36.0f, Engine::UI::TextAnchor::UpperLeft, Engine::Color::white()}; }

Engine::UI::Button* MakeButton(const std::string& name, const std::string& label, Engine::GameObject* parent,
                               Engine::Vector2 position) {
  Build::ButtonParts parts =
      Build::MakeButton(name, parent, position, {360.0f, 140.0f}, Engine::Color::white(), PlainText());
  parts.label->SetText(label);
  return parts.button;
}

}  // namespace

// The review sits on the root, which stays active, and the panel on a child that can be switched
// off. Update can therefore read the keys while the panel is closed.
Engine::GameObject* OrvReview::BuildTemplate(Engine::Transform* parent) {
  Engine::GameObject* root = Engine::GameObject::Create("RateUS", parent);
  auto* review = root->AddComponent<OrvReview>();

  Engine::GameObject* canvasObject = Engine::UI::CreateUIObject("RateUsCanvas", root->transform());
  canvasObject->AddComponent<Engine::UI::Canvas>()->SetSortingOrder(900);
  Engine::GameObject* panelObject = Build::Child("RateUsPanel", canvasObject, {540.0f, 960.0f}, {900.0f, 700.0f});
  panelObject->AddComponent<Engine::UI::Image>()->SetColor(Engine::Color::white());
  auto* panel = panelObject->AddComponent<RateUsPanelMiddle>();
  panel->_reviewText =
      Build::Label(Build::Child("ReviewText", panelObject, {0.0f, 120.0f}, {820.0f, 240.0f}), PlainText());
  panel->_yesButton = MakeButton("YesButton", "Yes", panelObject, {200.0f, -200.0f});
  panel->_noButton = MakeButton("NoButton", "No", panelObject, {-200.0f, -200.0f});
  review->RateUsPanel = panel;

  // The listeners hold a handle, so a click after the review is destroyed does nothing.
  Engine::Handle<OrvReview> handle(review);
  panel->_yesButton.Get()->onClick.AddListener([handle] {
    if (auto* r = handle.Get()) r->OnYesButtonClicked();
  });
  panel->_noButton.Get()->onClick.AddListener([handle] {
    if (auto* r = handle.Get()) r->OnNoButtonClicked();
  });
  // Starts hidden; Show makes it active through Open.
  panelObject->SetActive(false);
  return root;
}

// Registers only the builder; the objects are created when the template is instantiated.
void OrvReview::RegisterTemplate(Engine::TemplateRegistry& templates) {
  templates.Register(Components::AutoInitialize::kRateUsTemplate,
                     [](Engine::Transform* parent) { return BuildTemplate(parent); });
}

}  // namespace Orv::Core

/*
 * Builds and runs three small popups: settings, flag picker and rating. Each Build function
 * creates the widget tree and wires the clicks through a handle to the screen, so a late click on
 * a destroyed screen does nothing. From there the open and close hooks drive the state: settings
 * reads the current vibration and consent state at each opening, the flag picker borrows buttons
 * from a pool and must give them back, and the rating screen delays its close button. Only the
 * flag picker needs injected services; the others call global managers.
 */
#include "meta/screens/menu_screens.h"

#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"
#include "meta/screens/screen_kit.h"
#include "platform/ad_mediation/ad_mediation.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::PopupSystem::Scripts::SubtleAnimationStrategy;
using Vennik::PopupSystem::Scripts::TweenPopupAnimation;

namespace {
// The consent library's manager, when the SDK made one.
auto* Consent() {
  using Quillon::UserConsent::UserConsentManager;
  // The manager is looked up afresh at each use and not stored, so one that is created after the
  // screen is still found. Callers must handle null.
  return UserConsentManager::HasInstance() ? &UserConsentManager::Instance() : nullptr;
}
}  // namespace

// ---- settings ----------------------------------------------------------------------------------

void SettingsScreen::SetReferences(const References& r) {
  // Has to run before Awake. Awake attaches the click listeners through these handles, and with
  // empty handles it would skip both buttons without a word.
  _vibrationToggle = Engine::Handle<Vennik::UI::Toggle>(r.vibrationToggle);
  _consentSettingsButton = Engine::Handle<Engine::UI::Button>(r.consentSettingsButton);
  _privacySettingsButton = Engine::Handle<Engine::UI::Button>(r.privacySettingsButton);
  _noInternetWidget = Engine::Handle<Engine::GameObject>(r.noInternetWidget);
}

// The listeners capture a handle and not `this`, so they can tell whether the screen still exists
// when a click arrives. The returned tokens are kept for OnDestroy, which needs them to detach
// exactly these two listeners.
void SettingsScreen::Awake() {
  SetAnimationStrategy(std::make_shared<TweenPopupAnimation>());
  Engine::Handle<SettingsScreen> self(this);
  if (auto* b = _consentSettingsButton.Get())
    _consentToken = b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->OnShowGDPRButtonClick();
    });
  if (auto* b = _privacySettingsButton.Get())
    _privacyToken = b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->OnShowCMPButtonClicked();
    });
}

void SettingsScreen::OnDestroy() {
  if (auto* b = _consentSettingsButton.Get()) b->onClick.RemoveListener(_consentToken);
  if (auto* b = _privacySettingsButton.Get()) b->onClick.RemoveListener(_privacyToken);
}

void SettingsScreen::OnOpenBegan() {
  Popup<SettingsScreen>::OnOpenBegan();
  // The switch is set again at each opening, so it shows the present vibration state even if that
  // changed while the screen was closed.
  if (auto* t = _vibrationToggle.Get()) t->Setup(Vennik::Vibration::IsActive());
  SetCMPButtonActiveState();
}

void SettingsScreen::SetCMPButtonActiveState() {
  auto* consent = Consent();
  // Without a consent manager the button is hidden. The test comes first in the condition, so
  // NeedShowCMPButton is not called on null.
  SetShown(_privacySettingsButton.Get(), consent && consent->NeedShowCMPButton());
}

// The argument is ignored and the stored setting is flipped. The switch and the setting agree
// because OnOpenBegan starts the switch from the stored state.
void SettingsScreen::OnVibrationToggleChanged(bool) { Vennik::Vibration::Toggle(); }

void SettingsScreen::OnShowGDPRButtonClick() {
  if (auto* consent = Consent()) consent->ShowGdprFromSettings();
}

void SettingsScreen::OnShowCMPButtonClicked() {
  auto* consent = Consent();
  if (!consent) return;
  Engine::Handle<SettingsScreen> self(this);
  // Exactly two outcomes are wired up, completion and no internet. The form can answer long after
  // the tap, so both callbacks go through the handle and do nothing if the screen has been
  // destroyed.
  consent->ShowCMPFromSettings(
      [self] {
        if (auto* s = self.Get()) s->OnCMPCompleted();
      },
      [self] {
        if (auto* s = self.Get()) s->OnCMPInternetFailed();
      });
}

void SettingsScreen::OnCMPCompleted() {
  // Passes the new choice on to ad mediation straight away. The manager is fetched again here
  // because this runs later than the tap that opened the form.
  if (auto* consent = Consent()) Platform::AdMediation::Current().SetHasUserConsent(consent->HasUserConsent());
}

void SettingsScreen::OnCMPInternetFailed() {
  if (auto* widget = _noInternetWidget.Get()) widget->SetActive(true);
}

void SettingsScreen::OnBackButtonClicked() { Close(false); }

Engine::GameObject* BuildSettingsScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  // The widgets are collected in a References struct on the way down and handed over in one call
  // at the end. A widget missed here leaves a null handle, which the screen's methods skip.
  SettingsScreen* screen = MakeScreenRoot<SettingsScreen>(parent, "SettingsScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  ScreenPanel(root, "SettingsPanel", {0, -135}, {920, 1330});
  SettingsScreen::References r;
  ScreenText(root, "VibrationLabel", {0, 430}, "VIBRATION");
  // The switch: its track, the two marks, and the knob that covers the mark of the state left.
  Engine::GameObject* toggleObject = B::Child("VibrationToggle", root, {0, 300}, {300, 120});
  auto* track = toggleObject->AddComponent<Engine::UI::Image>();
  track->SetColor({0.25f, 0.28f, 0.35f, 1.0f});
  r.vibrationToggle = toggleObject->AddComponent<Vennik::UI::Toggle>();
  r.vibrationToggle->_bgImage = Engine::Handle<Engine::UI::Image>(track);
  // Makes one half of the switch. The track is 300 wide and each mark 150, so centres at -75 and
  // 75 cover -150 to 0 and 0 to 150 with no overlap.
  auto mark = [&](const char* name, const char* word, float x) {
    Engine::GameObject* object = B::Child(name, toggleObject, {x, 0}, {150, 120});
    B::Label(object, {40, Engine::UI::TextAnchor::MiddleCenter, {0.96f, 0.96f, 0.96f, 1.0f}}, word)
        ->SetRaycastTarget(false);
    return Engine::Handle<Engine::UI::RectTransform>(Engine::UI::RectTransform::Of(object));
  };
  r.vibrationToggle->_onRect = mark("OnMark", "ON", -75);
  r.vibrationToggle->_offRect = mark("OffMark", "OFF", 75);
  Engine::GameObject* knob = B::Child("Knob", toggleObject, {75, 0}, {140, 104});
  auto* knobImage = knob->AddComponent<Engine::UI::Image>();
  knobImage->SetColor({0.95f, 0.75f, 0.2f, 1.0f});
  // The knob lies on top of the track. It must not catch taps itself, or a tap on it would not
  // reach the switch; the two marks are set the same way.
  knobImage->SetRaycastTarget(false);
  r.vibrationToggle->_markerRect = Engine::Handle<Engine::UI::RectTransform>(Engine::UI::RectTransform::Of(knob));
  Engine::Handle<SettingsScreen> self(screen);
  // The switch reports changes through this listener only, and it is added here and not in Awake,
  // unlike the two consent buttons.
  r.vibrationToggle->_onValueChanged.AddListener([self](bool v) {
    if (auto* s = self.Get()) s->OnVibrationToggleChanged(v);
  });
  auto consent = B::MakeButton("ConsentSettingsButton", root, {0, 0}, {640, 130}, {1, 1, 1, 1});
  if (consent.label) consent.label->SetText(SettingsScreen::ConsentButtonLabel);
  r.consentSettingsButton = consent.button;
  auto privacy = B::MakeButton("PrivacySettingsButton", root, {0, -200}, {640, 130}, {1, 1, 1, 1});
  if (privacy.label) privacy.label->SetText(SettingsScreen::PrivacyButtonLabel);
  r.privacySettingsButton = privacy.button;
  r.noInternetWidget = B::Child("NoInternetWidget", root, {0, -400}, {600, 120});
  B::Label(r.noInternetWidget, {}, "No internet connection");
  // Starts hidden; OnCMPInternetFailed turns it on.
  r.noInternetWidget->SetActive(false);
  ScreenButton(screen, root, "BackButton", "BACK", {0, -700}, &SettingsScreen::OnBackButtonClicked);
  // No InjectScreen call follows, as it does for the flag screen, because this class is not
  // Injectable and has no Construct.
  screen->SetReferences(r);
  return root;
}

// ---- flags -------------------------------------------------------------------------------------

void FlagScreen::Construct(Data::User::UserDataController& userDataController, Data::FlagContainer& flagContainer,
                           View::FlagButtonItemView::Pool& pool) {
  // The three services are borrowed, not owned. They are null until injection, which is why the
  // methods below test them.
  _userDataController = &userDataController;
  _flagContainer = &flagContainer;
  _pool = &pool;
}

void FlagScreen::Awake() { SetAnimationStrategy(std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f)); }

void FlagScreen::OnDestroy() { Release(); }

void FlagScreen::OnOpenBegan() {
  Popup<FlagScreen>::OnOpenBegan();
  Setup();
}

void FlagScreen::Setup() {
  // Giving back the old buttons first makes Setup repeatable. Without this a second opening would
  // add a second click listener and a second row of buttons.
  Release();
  Engine::Handle<FlagScreen> self(this);
  // The click event is static and shared by all flag buttons, so one subscription covers the whole
  // grid. It is made before the early return below, and Release removes it in either case.
  _clickToken = View::FlagButtonItemView::OnClicked.Add([self](Data::Sprite sprite) {
    if (auto* s = self.Get()) s->OnClicked(sprite);
  });
  if (!_flagContainer || !_pool) return;
  for (const Data::Sprite& flag : _flagContainer->Flags) {
    View::FlagButtonItemView* b = _pool->Spawn();
    if (!b) continue;
    if (auto* c = _container.Get()) b->transform()->SetParent(c, false);
    // Moving each button to the end as it is placed makes the child order follow the catalogue,
    // whatever order the pool hands buttons out in.
    b->transform()->SetAsLastSibling();
    b->gameObject()->SetActive(true);
    b->Setup(flag);
    // A pooled button may have been used before, so its scale is set afresh along with its parent,
    // active state and picture.
    b->transform()->SetLocalScale({1, 1, 1});
    _activeFlagButtons.emplace_back(b);
  }
}

void FlagScreen::OnClicked(const Data::Sprite& sprite) {
  if (IsClosing() || !_userDataController || !_flagContainer) return;
  const auto& flags = _flagContainer->Flags;
  // The click carries a picture, not a position, so the index is found by comparison. With flags
  // A, B, C a click on C stores 2; if the same picture were listed twice, the first index would be
  // stored.
  auto it = std::find(flags.begin(), flags.end(), sprite);
  // A picture that is not in the catalogue keeps the flag the player had.
  if (it != flags.end()) {
    _userDataController->Earning().FlagIndex = static_cast<int>(it - flags.begin());
    _userDataController->Save();
  }
  Close(false);
}

void FlagScreen::Release() {
  // Zero stands for "not subscribed", and the list is emptied at the end, so a repeated call does
  // nothing. That matters because Setup, Clear, OnClosed and OnDestroy all come through here.
  // Buttons that no longer exist give a null handle and are skipped.
  if (_clickToken) View::FlagButtonItemView::OnClicked.Remove(_clickToken);
  _clickToken = 0;
  for (auto& h : _activeFlagButtons)
    if (auto* b = h.Get(); b && _pool) _pool->Despawn(b);
  _activeFlagButtons.clear();
}

void FlagScreen::Clear() {
  Release();
  Popup<FlagScreen>::Clear();
}

void FlagScreen::OnClosed() {
  Release();
  Popup<FlagScreen>::OnClosed();
}

Engine::GameObject* BuildFlagScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  FlagScreen* screen = MakeScreenRoot<FlagScreen>(parent, "FlagScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  screen->SetContainer(B::Child("Container", root, {0, 0}, {900, 1200})->transform());
  // Injection comes after the container is set, so the screen is complete when its services
  // arrive.
  InjectScreen(root, parent);
  return root;
}

// ---- rate us -----------------------------------------------------------------------------------

void RateUsScreen::SetReferences(Engine::UI::Button* closeButton, std::vector<Engine::UI::Image*> starImages,
                                 std::string starFullSprite, std::string starEmptySprite) {
  _closeButton = Engine::Handle<Engine::UI::Button>(closeButton);
  // The list is emptied first, so a second call replaces the stars and does not add to them.
  _starImages.clear();
  for (auto* i : starImages) _starImages.emplace_back(i);
  _starFullSprite = std::move(starFullSprite);
  _starEmptySprite = std::move(starEmptySprite);
}

void RateUsScreen::Awake() { SetAnimationStrategy(std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f)); }

void RateUsScreen::OnOpenBegan() {
  Popup<RateUsScreen>::OnOpenBegan();
  SetShown(_closeButton.Get(), false);
}

void RateUsScreen::OnOpened() {
  Popup<RateUsScreen>::OnOpened();
  // The wait starts when the opening has finished, not when it begins, so the close button appears
  // one second after the screen is fully open.
  _closeEnableRoutine = RoutineManager::DoAfterGivenTime(
      1.0f, WhileLive<RateUsScreen>(this, [](RateUsScreen& s) { SetShown(s._closeButton.Get(), true); }));
}

void RateUsScreen::OnCloseBegan() {
  Popup<RateUsScreen>::OnCloseBegan();
  // If the screen closes within that first second, the pending routine would otherwise show the
  // button in the middle of closing.
  RoutineManager::StopChildRoutine(_closeEnableRoutine);
}

void RateUsScreen::OnCloseButtonClicked() { Close(false); }

void RateUsScreen::OnStarButtonClicked(int index) {
  // One rating per copy: later stars change nothing.
  if (_rated || IsClosing()) return;
  _rated = true;
  // The index counts from 0 and the chosen star is included. A tap on star 2 fills stars 0, 1 and
  // 2 and empties 3 and 4.
  for (size_t i = 0; i < _starImages.size(); ++i)
    if (auto* star = _starImages[i].Get())
      star->SetSprite(static_cast<int>(i) <= index ? _starFullSprite : _starEmptySprite);
  // Index 4 is the fifth star: the store page opens if an address is set, and the screen closes at
  // once. Lower ratings keep the screen up for 0.4 s with the chosen stars showing; `_rated`
  // blocks further taps during that wait.
  if (index == 4) {
    if (!StoreListingAddress.empty())
      Engine::Application::OpenURL(StoreListingAddress + Engine::Application::identifier());
    Close(false);
    return;
  }
  Engine::Tweens::DelayedCall(0.4f, WhileLive<RateUsScreen>(this, [](RateUsScreen& s) { s.Close(false); }))
      .SetUpdate(true);
}

Engine::GameObject* BuildRateUsScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  RateUsScreen* screen = MakeScreenRoot<RateUsScreen>(parent, "RateUsScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  ScreenPanel(root, "RateUsPanel", {0, 200}, {960, 800});
  std::vector<Engine::UI::Image*> stars;
  Engine::Handle<RateUsScreen> self(screen);
  for (int i = 0; i < 5; ++i) {
    // Centres run from -320 to 320 in steps of 160, with star 2 at 0. Stars are 140 wide, which
    // leaves a gap of 20 between neighbours.
    auto parts = B::MakeButton("Star" + std::to_string(i), root, {-320.0f + 160.0f * i, 0}, {140, 140}, {1, 1, 1, 1});
    parts.image->SetSprite("UI/StarEmpty");
    stars.push_back(parts.image);
    // `i` is captured by value, so each star keeps its own index after the loop has moved on.
    parts.button->onClick.AddListener([self, i] {
      if (auto* s = self.Get()) s->OnStarButtonClicked(i);
    });
  }
  auto* close = ScreenButton(screen, root, "CloseButton", "X", {400, 500}, &RateUsScreen::OnCloseButtonClicked);
  Engine::UI::RectTransform::Of(close->gameObject())->SetSizeDelta({140, 140});
  screen->SetReferences(close, stars, "UI/StarFull", "UI/StarEmpty");
  return root;
}

}  // namespace Core::UI::Screen

// The one instantiation that the header's extern declaration refers to. It has to stay in a file
// that sees the full types of all three dependencies.
template class Engine::Injectable<Core::UI::Screen::FlagScreen>;

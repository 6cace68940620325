/*
 * Drives the small in-game displays: a health bar, labels that follow a point in the world, the
 * nickname labels, the coin balance and the shot texts. Apart from the following label, which
 * works out its place anew in each LateUpdate, the views subscribe to an event or signal in Start
 * and react in callbacks. They unsubscribe in OnDestroy rather than on hiding, because several of
 * them hide themselves and rely on a later signal to show them again. Widgets are tested before
 * use, so a view with a missing part does less instead of failing.
 */
#include "meta/screens/hud_views.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/rendering/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_builder.h"
#include "meta/screens/start_screen.h"

namespace Core::UI::View {

using namespace Signals::Level;
using namespace Signals::Logic;

// ---- health bar --------------------------------------------------------------------------------

void HealthBarView::SetDamageable(::IDamageable* damageable, Engine::UI::Slider* healthSlider) {
  _damageable = Engine::Handle<::IDamageable>(damageable);
  _healthSlider = Engine::Handle<Engine::UI::Slider>(healthSlider);
}

void HealthBarView::Start() {
  if (auto* d = _damageable.Get()) {
    // The callback holds a handle, so an event that arrives after the view is gone does nothing.
    Engine::Handle<HealthBarView> self(this);
    _token = d->OnDamaged().Add([self](float current, float total) {
      if (auto* v = self.Get()) v->OnDamaged(current, total);
    });
  }
  // Starts hidden. OnDamaged shows the bar when an event reports full health.
  if (auto* s = _healthSlider.Get()) s->gameObject()->SetActive(false);
}

void HealthBarView::OnDestroy() {
  // If the damageable went first, its event went with it and there is nothing to remove.
  if (auto* d = _damageable.Get()) d->OnDamaged().Remove(_token);
  _token = 0;
}

// Sets the fill as a fraction, so 30 of 120 gives 0.25. A partial value moves the bar but does not
// show a hidden one; only full health does.
void HealthBarView::OnDamaged(float current, float total) {
  auto* slider = _healthSlider.Get();
  if (!slider) return;
  // A zero maximum shows an empty bar rather than dividing by zero.
  slider->SetValue(total > 0 ? current / total : 0.0f);
  // The order of these two tests decides the overlap: at 1 of 1 the first hides the bar and the
  // second shows it again, so it ends visible.
  if (current <= 1) slider->gameObject()->SetActive(false);
  if (std::abs(current - total) < 0.01f) slider->gameObject()->SetActive(true);
}

// ---- labels ------------------------------------------------------------------------------------

void FollowingLabel::SetTarget(Engine::Transform* target, Engine::Vector3 offset) {
  _target = Engine::Handle<Engine::Transform>(target);
  _targetFollowOffset = offset;
}

// The offset is added in world space, before any projection. Once the target is gone the result is
// empty and LateUpdate leaves the label where it last stood.
std::optional<Engine::Vector3> FollowingLabel::FollowedPoint() const {
  auto* t = _target.Get();
  if (!t) return std::nullopt;
  return t->position() + _targetFollowOffset;
}

void FollowingLabel::LateUpdate() {
  std::optional<Engine::Vector3> followed = FollowedPoint();
  if (!followed) return;
  Engine::Vector3 point = *followed;
  // A screen-space canvas draws in screen pixels: the label goes where the game camera shows the
  // point, kept whole inside the canvas. A point behind the camera is not shown.
  Engine::UI::Canvas* canvas = Engine::UI::Canvas::RootCanvasOf(gameObject());
  Engine::Camera* camera = Engine::Camera::main();
  // With no canvas or no camera to project through, the label is put at the world point itself.
  if (!canvas || !camera) {
    transform()->SetPosition(point);
    return;
  }
  Engine::Vector3 screen = camera->WorldToScreenPoint(point);
  // Moved far away rather than deactivated, so that this method keeps running and can bring the
  // label back when the point is in front again.
  if (screen.z <= 0) {
    transform()->SetPosition({-100000, -100000, 0});
    return;
  }
  auto area = canvas->rectTransform()->GetWorldCorners();
  auto own = Engine::UI::RectTransform::Of(gameObject())->GetWorldCorners();
  // Corners 0 and 2 are taken as opposite ones, giving half the label's size. Insetting the canvas
  // by that much keeps the label whole, provided its position is its middle.
  float halfW = std::abs(own[2].x - own[0].x) * 0.5f, halfH = std::abs(own[2].y - own[0].y) * 0.5f;
  // On a canvas from 0 to 1080, a label 200 wide may range from 100 to 980, so x = 1050 becomes
  // 980. A label 1200 wide gives lo 600 and hi 480, for which std::clamp is undefined, so it is
  // centred at 540 instead.
  auto keepInside = [](float v, float lo, float hi) { return lo <= hi ? std::clamp(v, lo, hi) : (lo + hi) * 0.5f; };
  float x = keepInside(screen.x, area[0].x + halfW, area[2].x - halfW);
  float y = keepInside(screen.y, area[0].y + halfH, area[2].y - halfH);
  transform()->SetPosition({x, y, 0});
}

void PlayerUiView::Construct(Engine::SignalBus& signalBus, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                             Data::User::UserDataController& userDataController) {
  _signalBus = &signalBus;
  // Held as a handle, unlike the other two services, so OnDestroy can tell whether the manager
  // still exists.
  _gamePopupManager = Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager>(&popupManager);
  _userDataController = &userDataController;
}

void PlayerUiView::Start() {
  // The signal reports only later changes, so the first name has to be read from the profile.
  if (_userDataController)
    if (auto* t = _nicknameText.Get()) t->SetText(_userDataController->Profile().Nickname);
  if (_signalBus) {
    _subscriptions.push_back(
        _signalBus->Subscribe<Signals::Common::NicknameChangedSignal>(this, &PlayerUiView::OnNicknameChanged));
    // Shown again at every level start, as the opponent's label is.
    _subscriptions.push_back(_signalBus->Subscribe<LevelStartedSignal>(this, &PlayerUiView::OnLevelStarted));
  }
  if (auto* popups = _gamePopupManager.Get()) {
    Engine::Handle<PlayerUiView> self(this);
    _openedToken = popups->OnOpened.Add([self](std::type_index type) {
      if (auto* v = self.Get()) v->GamePopupManager_OnOpened(type);
    });
  }
}

void PlayerUiView::OnDestroy() {
  // The bus was given this object as receiver, so no subscription may outlive it.
  if (_signalBus)
    for (auto& s : _subscriptions) _signalBus->Unsubscribe(s);
  _subscriptions.clear();
  if (auto* popups = _gamePopupManager.Get()) popups->OnOpened.Remove(_openedToken);
  _openedToken = 0;
}

// Hides the label when the start screen opens; other popups leave it alone. OnLevelStarted shows
// it again.
void PlayerUiView::GamePopupManager_OnOpened(std::type_index type) {
  if (type == std::type_index(typeid(Screen::StartScreen))) gameObject()->SetActive(false);
}

void PlayerUiView::OnNicknameChanged(const Signals::Common::NicknameChangedSignal& signal) {
  if (auto* t = _nicknameText.Get()) t->SetText(signal.Nickname);
}

void PlayerUiView::OnLevelStarted() { gameObject()->SetActive(true); }

void EnemyUiView::Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                            Data::FlagContainer& flagContainer) {
  _signalBus = &signalBus;
  _levelController = &levelController;
  _flagContainer = &flagContainer;
}

void EnemyUiView::SetParts(Engine::UI::Text* nicknameText, Engine::UI::Image* flagImage) {
  _nicknameText = Engine::Handle<Engine::UI::Text>(nicknameText);
  _flagImage = Engine::Handle<Engine::UI::Image>(flagImage);
}

void EnemyUiView::Start() {
  // Subscribes before hiding itself, since the level start signal is what makes the label visible.
  if (_signalBus) {
    _subscriptions.push_back(_signalBus->Subscribe<LevelStartedSignal>(this, &EnemyUiView::OnLevelStarted));
    _subscriptions.push_back(_signalBus->Subscribe<LevelEndedSignal>(this, &EnemyUiView::OnLevelEnded));
    _subscriptions.push_back(_signalBus->Subscribe<MatchUpFoundSignal>(this, &EnemyUiView::OnMatchUpFound));
  }
  gameObject()->SetActive(false);
}

void EnemyUiView::OnDestroy() {
  if (_signalBus)
    for (auto& s : _subscriptions) _signalBus->Unsubscribe(s);
  _subscriptions.clear();
}

// Fills in the label without showing it. A match without an opponent clears the name.
void EnemyUiView::OnMatchUpFound(const MatchUpFoundSignal& signal) {
  if (auto* t = _nicknameText.Get()) t->SetText(signal.Opponent ? signal.Opponent->Nickname : "");
  // The flag is drawn at random and has no tie to the opponent, so the same one may appear with
  // another flag next time. With no flags to draw from, the old picture stays.
  if (_flagContainer && !_flagContainer->Flags.empty())
    if (auto* image = _flagImage.Get())
      image->SetSprite(
          _flagContainer->Flags[Engine::Random::Range(0, static_cast<int>(_flagContainer->Flags.size()))].Path);
}

void EnemyUiView::OnLevelStarted() {
  // Training and bonus levels keep the label hidden, as does a missing level controller.
  bool shown = _levelController && !_levelController->IsInTrainingLevel() && !_levelController->IsInBonusLevel();
  gameObject()->SetActive(shown);
}

void EnemyUiView::OnLevelEnded() { gameObject()->SetActive(false); }

// ---- coins and shot texts ----------------------------------------------------------------------

void CoinAmountView::Construct(Engine::SignalBus& signalBus, Controller::Game::CurrencyController& currencyController) {
  _signalBus = &signalBus;
  _currencyController = &currencyController;
}

void CoinAmountView::Start() {
  // The callback captures the bare view pointer, so the unsubscribe in OnDestroy is what keeps it
  // from being called on a destroyed view. The direct Write afterwards shows the balance before
  // any change is signalled.
  if (_signalBus) _subscription = _signalBus->Subscribe<Signals::Common::CoinAmountChangedSignal>([this] { Write(); });
  Write();
}

void CoinAmountView::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_subscription);
}

CoinAmountView* BuildCoinAmountView(Engine::GameObject* parent, Engine::Vector2 position) {
  namespace B = Engine::UI::Build;
  // Measured from the panel's centre, the icon spans -125 to -55 and the text -45 to 125, so both
  // fit the 260-wide panel with a gap of 10.
  Engine::GameObject* panel = B::Child("CoinAmountView", parent, position, {260, 90});
  B::Child("CoinIcon", panel, {-90, 0}, {70, 70})->AddComponent<Engine::UI::Image>()->SetColor({1, 0.82f, 0.2f, 1});
  // Light: the balance stands on the screens' dark backdrops and over the room.
  Engine::UI::Text* text = B::Label(B::Child("BalanceText", panel, {40, 0}, {170, 90}),
                                    {44, Engine::UI::TextAnchor::MiddleCenter, {0.96f, 0.96f, 0.96f, 1.0f}}, "0");
  auto* view = panel->AddComponent<CoinAmountView>();
  view->SetText(text);
  return view;
}

// Reads the balance afresh from the controller each time, so a missed or repeated signal cannot
// make the figure drift.
void CoinAmountView::Write() {
  if (_currencyController)
    if (auto* t = _coinAmountText.Get()) t->SetText(std::to_string(_currencyController->CurrentCoinAmount()));
}

void BounceShotAmountText::Start() {
  if (_signalBus)
    _subscription = _signalBus->Subscribe<BounceShotOccuredSignal>(this, &BounceShotAmountText::OnBounceShotOccured);
  // The count belongs to this view and starts again at 0 with each new one.
  _bounceShotAmount = 0;
  if (auto* t = _bounceShotAmountText.Get()) t->SetText("x0");
}

void BounceShotAmountText::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_subscription);
}

void BounceShotAmountText::OnBounceShotOccured() {
  // Counted even when there is no text to show it, so the number stays right.
  ++_bounceShotAmount;
  if (auto* t = _bounceShotAmountText.Get()) t->SetText("x" + std::to_string(_bounceShotAmount));
}

// Pairs each word with its tilt in degrees around z. PlayAnimation wraps by the size of this list,
// so an entry can be added without touching anything else.
const std::vector<std::pair<const char*, float>>& PerfectTextView::FeedbackTextRotations() {
  static const std::vector<std::pair<const char*, float>> rotations{
      {"Wow!", 15.0f}, {"Perfect!", 7.5f}, {"Epic!", 0.0f}, {"Great!", -7.5f}, {"Amazing!", -15.0f}};
  return rotations;
}

void PerfectTextView::Start() {
  if (_signalBus) _subscription = _signalBus->Subscribe<BallPerfectCollectSignal>([this] { PlayAnimation(); });
  // Taken before any pop changes the scale. Each pop is measured from this value, so one cut short
  // does not distort the next.
  _initialScale = transform()->localScale();
  gameObject()->SetActive(false);
}

void PerfectTextView::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_subscription);
}

void PerfectTextView::PlayAnimation() {
  auto* text = _perfectText.Get();
  if (!text) return;
  // Uses the stored index first and advances it afterwards, so the words come in list order. With
  // five entries, index 4 is followed by (4 + 1) % 5 = 0.
  const auto& entry = FeedbackTextRotations()[static_cast<size_t>(_lastShowedTextIndex)];
  text->SetText(entry.first);
  Engine::Vector3 euler = text->transform()->localEulerAngles();
  text->transform()->SetLocalEulerAngles({euler.x, euler.y, entry.second});
  _lastShowedTextIndex = (_lastShowedTextIndex + 1) % static_cast<int>(FeedbackTextRotations().size());
  gameObject()->SetActive(true);
  // A new shot starts over: the running pop is cut without its callbacks.
  Engine::Tweens::Kill(transform());
  // Scaling is registered on the view's transform and fading on the text, so both have to be cut.
  // A surviving old completion could hide the view in the middle of the new pop.
  Engine::Tweens::Kill(text);
  Engine::Color c = text->color();
  text->SetColor({c.r, c.g, c.b, 0});
  // Starts transparent at twice the normal size, then shrinks into place while fading in.
  transform()->SetLocalScale(_initialScale * 2.0f);
  Engine::Handle<Engine::UI::Text> t(text);
  // Registers the tween on the text, which is how the Kill above finds it. The getter and setter
  // check the handle at every step, since the text may vanish while it runs.
  auto fade = [t](float to, float duration) {
    return Engine::Tweens::To<float>(
        t.Get(), [t] { return t ? t->color().a : 0.0f; },
        [t](float a) {
          if (auto* x = t.Get()) {
            Engine::Color k = x->color();
            x->SetColor({k.r, k.g, k.b, a});
          }
        },
        to, duration);
  };
  fade(1.0f, 0.2f);
  Engine::Handle<PerfectTextView> self(this);
  Engine::Vector3 initial = _initialScale;
  // Settles at normal size after 0.75 s, well after the 0.2 s fade-in. Only then are the two
  // leaving tweens created.
  Engine::Tweens::Scale(transform(), initial, 0.75f).SetEase(Engine::Ease::OutBounce).OnComplete([self, initial, fade] {
    PerfectTextView* v = self.Get();
    if (!v) return;
    // Counted from the landing, this fade runs from 0.45 to 0.55 s and the growth below from 0.35
    // to 0.55 s. Both end together, about 1.3 s after the pop began, so the view is hidden just as
    // the text turns transparent. Change the delays as a pair.
    fade(0.0f, 0.1f).SetDelay(0.45f);
    Engine::Tweens::Scale(v->transform(), initial * 3.0f, 0.2f).SetDelay(0.35f).OnComplete([self] {
      if (auto* w = self.Get()) w->gameObject()->SetActive(false);
    });
  });
}

}  // namespace Core::UI::View

// Instantiates injection for the views that take services. The health bar and the following label
// are not listed, as they get what they need through setters.
template class Engine::Injectable<Core::UI::View::PlayerUiView>;
template class Engine::Injectable<Core::UI::View::EnemyUiView>;
template class Engine::Injectable<Core::UI::View::CoinAmountView>;
template class Engine::Injectable<Core::UI::View::BounceShotAmountText>;
template class Engine::Injectable<Core::UI::View::PerfectTextView>;

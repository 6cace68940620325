/*
 * Animates two pop labels as chained tweens: an entry of 0.75 seconds, whose completion starts a
 * delayed exit, whose completion hides the object. The bounce label plays as soon as its signal
 * arrives, while the combo signal only writes the number and PlayAnimation is a separate call.
 * Start records the resting position or scale that every run begins from and returns to, so it has
 * to run before the first animation.
 */
#include "meta/hud/shot_texts.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"
#include "game/signals/signals.h"

namespace Core::UI::View {

using Engine::Ease;
using Engine::Tweens;
using Engine::UI::UITweens;
using Signals::Logic::BounceShotOccuredSignal;
using Signals::Logic::ComboOccuredSignal;

namespace {
template <class T, class F>
std::function<void()> WhileAlive(T* view, F&& step) {
  Engine::Handle<T> self(view);
  return [self, step = std::forward<F>(step)]() mutable {
    if (T* v = self.Get(); v && !v->IsDestroyPending()) step(*v);
  };
}

void SetAlpha(Engine::UI::Text* text, float alpha) {
  Engine::Color c = text->color();
  c.a = alpha;
  text->SetColor(c);
}

// A new shot restarts the pop over a running one: its tweens are dropped first.
void KillTweens(Engine::UI::Text* text) {
  // Fades are registered on the text and scaling on its transform, so both targets have to be
  // cleared.
  Tweens::Kill(text);
  Tweens::Kill(text->transform());
}
}  // namespace

// ---- bounce shot -------------------------------------------------------------------------------

Engine::UI::RectTransform* BounceShotTextView::RectTransform() {
  // Looked up on first use and cached. The result can be null when the object has no such
  // component, so callers check it.
  if (!_rectTransform)
    _rectTransform = Engine::Handle<Engine::UI::RectTransform>(GetComponent<Engine::UI::RectTransform>());
  return _rectTransform.Get();
}

void BounceShotTextView::Start() {
  if (_signalBus) _tokens.Add(_signalBus->Subscribe<BounceShotOccuredSignal>([this] { OnBounceShotOccured(); }));
  if (auto* rect = RectTransform()) _initialAnchoredPos = rect->anchoredPosition();
  gameObject()->SetActive(false);
}

void BounceShotTextView::OnDestroy() { _tokens.Release(_signalBus); }

void BounceShotTextView::OnBounceShotOccured() { PlayAnimation(); }

void BounceShotTextView::PlayAnimation() {
  auto* text = _bounceShotText.Get();
  auto* rect = RectTransform();
  if (!text || !rect) return;
  // The fade runs on the text and the move on the rect. If either survived, the exit of an earlier
  // pop could fade or hide the new one.
  Tweens::Kill(text);
  Tweens::Kill(rect);
  rect->SetAnchoredPosition(_initialAnchoredPos);
  gameObject()->SetActive(true);
  SetAlpha(text, 0);
  UITweens::Fade(text, 1, 0.2f);
  float restY = _initialAnchoredPos.y;
  // Only y is animated, from DropHeight to the resting height: with a resting y of 20 the label
  // travels 80 units and bounces there.
  rect->SetAnchoredPosition({_initialAnchoredPos.x, DropHeight});
  UITweens::AnchorPosY(rect, restY, 0.75f)
      .SetEase(Ease::OutBounce)
      .OnComplete(WhileAlive(this, [](BounceShotTextView& v) {
        auto* t = v._bounceShotText.Get();
        auto* r = v.RectTransform();
        if (!t || !r) return;
        // The two exit tweens end together: the fade takes 0.45 + 0.1 and the move 0.35 + 0.2,
        // both 0.55 seconds. The whole pop lasts 0.75 + 0.55 = 1.3 seconds.
        UITweens::Fade(t, 0, 0.1f).SetDelay(0.45f);
        // The second stage gets its own alive check, because the view can be destroyed during the
        // delay as well.
        UITweens::AnchorPosY(r, DropHeight, 0.2f).SetDelay(0.35f).OnComplete(WhileAlive(&v, [](BounceShotTextView& w) {
          if (auto* rr = w.RectTransform()) rr->SetAnchoredPosition(w._initialAnchoredPos);
          w.gameObject()->SetActive(false);
        }));
      }));
}

// ---- combo -------------------------------------------------------------------------------------

void ComboTextView::Start() {
  if (_signalBus)
    _tokens.Add(_signalBus->Subscribe<ComboOccuredSignal>(
        [this](const ComboOccuredSignal& s) { OnComboOccured(s.ComboCount); }));
  if (auto* count = _comboCountText.Get()) _initialScale = count->transform()->localScale();
  gameObject()->SetActive(false);
}

void ComboTextView::OnDestroy() { _tokens.Release(_signalBus); }

// A count of 3 reads "x3". Visibility and tweens are left to PlayAnimation.
void ComboTextView::OnComboOccured(int comboCount) {
  if (auto* count = _comboCountText.Get()) count->SetText("x" + std::to_string(comboCount));
}

void ComboTextView::PlayAnimation() {
  auto* desc = _comboDescText.Get();
  auto* count = _comboCountText.Get();
  if (!desc || !count) return;
  KillTweens(desc);
  KillTweens(count);
  gameObject()->SetActive(true);
  SetAlpha(desc, 0);
  UITweens::Fade(desc, 1, 0.2f);
  SetAlpha(count, 0);
  // The number lands from twice its resting scale and later leaves towards three times that scale,
  // so a resting scale of 1 goes 2, 1, 3.
  count->transform()->SetLocalScale(_initialScale * 2.0f);
  UITweens::Fade(count, 1, 0.2f);
  Tweens::Scale(count->transform(), _initialScale, 0.75f)
      .SetEase(Ease::OutBounce)
      .OnComplete(WhileAlive(this, [](ComboTextView& v) {
        auto* c = v._comboCountText.Get();
        if (!c) return;
        UITweens::Fade(c, 0, 0.1f).SetDelay(0.45f);
        Tweens::Scale(c->transform(), v._initialScale * 3.0f, 0.2f)
            .SetDelay(0.35f)
            .OnComplete(WhileAlive(&v, [](ComboTextView& w) {
              if (auto* d = w._comboDescText.Get()) UITweens::Fade(d, 0, 0.1f);
              w.gameObject()->SetActive(false);
            }));
      }));
}

}  // namespace Core::UI::View

/*
 * Fades an image between transparent and the configured alpha, and passes clicks to the callback
 * stored on opening. Each open or close first kills the running fade, so two fades do not compete
 * for the same alpha. Without an image there is nothing to fade, and the end callbacks run before
 * the call returns.
 */
#include "framework/popups/background_item.h"

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_tweens.h"

namespace Vennik::PopupSystem::Scripts {

Engine::UI::Image* DefaultBackground::BackgroundImage() {
  if (!_backgroundImage) _backgroundImage = Engine::Handle<Engine::UI::Image>(GetComponent<Engine::UI::Image>());
  return _backgroundImage.Get();
}

void DefaultBackground::SetBackgroundImage(Engine::UI::Image* image) {
  _backgroundImage = Engine::Handle<Engine::UI::Image>(image);
}

void DefaultBackground::SetAlpha(float alpha) {
  if (auto* image = BackgroundImage()) image->SetAlpha(alpha);
}

void DefaultBackground::StopAnimations() {
  if (auto* image = BackgroundImage()) Engine::Tweens::Kill(image);
}

void DefaultBackground::Setup() { SetAlpha(0.0f); }

void DefaultBackground::Clear() {
  StopAnimations();
  _closeCallback = nullptr;
  SetAlpha(0.0f);
}

void DefaultBackground::Open(std::function<void()> closeCallback, std::function<void()> onOpened) {
  _closeCallback = std::move(closeCallback);
  StopAnimations();
  Setup();
  auto* image = BackgroundImage();
  if (!image) {
    if (onOpened) onOpened();
    return;
  }
  Engine::UI::UITweens::Fade(image, _config.destinationAlphaValue, _config.openAnimDuration).OnComplete([onOpened] {
    if (onOpened) onOpened();
  });
}

void DefaultBackground::Close(std::function<void()> onClosed) {
  StopAnimations();
  auto* image = BackgroundImage();
  // The fade can outlive this component, so its completion goes through a handle. Clearing comes
  // before onClosed, which therefore finds the close callback gone.
  Engine::Handle<DefaultBackground> self(this);
  auto finish = [self, onClosed] {
    if (DefaultBackground* b = self.Get()) b->Clear();
    if (onClosed) onClosed();
  };
  if (!image) {
    finish();
    return;
  }
  Engine::UI::UITweens::Fade(image, 0.0f, _config.closeAnimDuration).OnComplete(finish);
}

void DefaultBackground::OnPointerClick(Engine::UI::PointerEventData&) {
  if (_closeCallback) {
    // Called through a copy, because the click may start a close that clears _closeCallback and
    // would destroy the function while it runs.
    auto callback = _closeCallback;
    callback();
  }
}

}  // namespace Vennik::PopupSystem::Scripts

#pragma once
// The item behind a popup that dims the scene and may close the popup on a click.

#include <functional>

#include "engine/core/component.h"
#include "engine/ui/event_system.h"

namespace Engine::UI {
class Image;
}

namespace Vennik::PopupSystem::Scripts {

class BackgroundItem : public Engine::Component, public Engine::UI::IPointerClickHandler {
 public:
  virtual void Setup() = 0;
  // Goes transparent and forgets the close callback.
  virtual void Clear() = 0;
  virtual void Open(std::function<void()> closeCallback, std::function<void()> onOpened) = 0;
  virtual void Close(std::function<void()> onClosed) = 0;
  void OnPointerClick(Engine::UI::PointerEventData& eventData) override = 0;
  // Stops running fades without their callbacks.
  virtual void StopAnimations() {}

  const std::function<void()>& CloseCallback() const { return _closeCallback; }

 protected:
  std::function<void()> _closeCallback;
};

// A full-screen image whose alpha fades to 0.75 when open; only the alpha changes.
class DefaultBackground : public BackgroundItem {
 public:
  struct Config {
    float destinationAlphaValue = 0.75f;
    float openAnimDuration = 0.25f;
    float closeAnimDuration = 0.25f;
  };
  DefaultBackground() = default;
  explicit DefaultBackground(Config config) : _config(config) {}

  // The image (on this object when not set).
  Engine::UI::Image* BackgroundImage();
  void SetBackgroundImage(Engine::UI::Image* image);
  const Config& config() const { return _config; }

  void Setup() override;
  void Clear() override;
  void Open(std::function<void()> closeCallback, std::function<void()> onOpened) override;
  void Close(std::function<void()> onClosed) override;
  void OnPointerClick(Engine::UI::PointerEventData& eventData) override;
  void StopAnimations() override;

 private:
  void SetAlpha(float alpha);
  Config _config;
  Engine::Handle<Engine::UI::Image> _backgroundImage;
};

}  // namespace Vennik::PopupSystem::Scripts

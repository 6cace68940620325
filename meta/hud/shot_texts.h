#pragma once
// Pop texts on shot signals: a bouncing label on a bounce shot and the combo label. They fade and
// bounce in, hold, blow away and hide. The praise word and the bounce count live with the screens
// (meta/screens/hud_views.h).

#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/ui/text.h"
#include "meta/hud/match_hud.h"

namespace Engine::UI {
class RectTransform;
}

namespace Core::UI::View {

class BounceShotTextView : public Engine::Component, public Engine::Injectable<BounceShotTextView> {
 public:
  static constexpr float DropHeight = 100.0f;
  Engine::Handle<Engine::UI::Text> _bounceShotText;

  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  void OnBounceShotOccured();
  Engine::UI::RectTransform* RectTransform();

 private:
  void PlayAnimation();
  Engine::SignalBus* _signalBus = nullptr;
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  Engine::Vector2 _initialAnchoredPos{};
  SignalTokens _tokens;
};

class ComboTextView : public Engine::Component, public Engine::Injectable<ComboTextView> {
 public:
  Engine::Handle<Engine::UI::Text> _comboDescText;
  Engine::Handle<Engine::UI::Text> _comboCountText;

  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  void OnComboOccured(int comboCount);
  // The pop animation; nothing in the game starts it.
  void PlayAnimation();

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Engine::Vector3 _initialScale{1, 1, 1};
  SignalTokens _tokens;
};

}  // namespace Core::UI::View

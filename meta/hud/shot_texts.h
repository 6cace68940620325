#pragma once
// Short texts on shot signals: a rotating praise word on a perfect shot, a bouncing label on a
// bounce shot, the running count of bounce shots and the combo label. The pop views fade and
// bounce in, hold, blow away and hide.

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

class PerfectTextView : public Engine::Component, public Engine::Injectable<PerfectTextView> {
 public:
  Engine::Handle<Engine::UI::Text> _perfectText;
  // Praise word and its tilt in degrees, in showing order.
  const std::vector<std::pair<std::string, float>> _feedbackTextRotations{
      {"Wow!", 15.0f}, {"Perfect!", 7.5f}, {"Epic!", 0.0f}, {"Great!", -7.5f}, {"Amazing!", -15.0f}};

  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  void OnBallPerfectCollect();
  int LastShowedTextIndex() const { return _lastShowedTextIndex; }

 private:
  void PlayAnimation();
  Engine::SignalBus* _signalBus = nullptr;
  Engine::Vector3 _initialScale{1, 1, 1};
  int _lastShowedTextIndex = 0;
  SignalTokens _tokens;
};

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

class BounceShotAmountText : public Engine::Component, public Engine::Injectable<BounceShotAmountText> {
 public:
  Engine::Handle<Engine::UI::Text> _bounceShotAmountText;

  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  void OnBounceShotOccured();
  int BounceShotAmount() const { return _bounceShotAmount; }

 private:
  void Write();
  Engine::SignalBus* _signalBus = nullptr;
  int _bounceShotAmount = 0;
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

#pragma once
// One-finger swipes, measured in 1080 x 1920 reference units. A swipe ends when the finger lifts,
// when its upward movement stalls (less than 20 units in a 0.35 s window) or after 3.5 s.

#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "engine/input/touch_input.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Throwing {

class SwipeInput : public IDragInput, public Engine::ITickable {
 public:
  static constexpr float TotalSwipeTime = 3.5f;
  static constexpr float SwipeSettlementControlTime = 0.35f;
  static constexpr float SwipeSettlementControlPositionByY = 20.0f;

  using Inject = Engine::Deps<Engine::SignalBus>;
  explicit SwipeInput(Engine::SignalBus& signalBus);
  ~SwipeInput() override;
  SwipeInput(const SwipeInput&) = delete;
  SwipeInput& operator=(const SwipeInput&) = delete;

  bool IsDuringInteraction() const override { return _isDuringInteraction; }
  float Horizontal() const override { return 0; }
  float Vertical() const override { return 0; }
  void SetActive(bool status) override { _isActive = status; }
  bool IsActive() const { return _isActive; }
  Engine::Vector2 DragStartScreenPosition() const override { return _dragStart; }
  Engine::Vector2 DragCurrentScreenPosition() const override { return _dragCurrent; }
  Engine::Vector2 DragEndScreenPosition() const override { return _dragEnd; }
  void Tick() override {}

  Engine::Vector2 GetNormalizedScreenPosition(Engine::Vector2 screenPosition) const;

 private:
  void OnLevelStarted() { _isActive = _isLevelRunning = true; }
  void OnLevelQuit() { _isActive = _isLevelRunning = false; }
  void OnLevelEnded() { _isActive = _isLevelRunning = false; }
  // A bounce shot's extra ball wakes the input, but a ball landing after the level's end does not.
  void OnBounceShotOccured() {
    if (_isLevelRunning) _isActive = true;
  }
  void OnFingerDown(const Engine::Finger& finger);
  void OnFingerUp(const Engine::Finger& finger);
  void OnFingerSet(const Engine::Finger& finger);
  void BeginSwipe(Engine::Vector2 position);
  void EndSwipe(Engine::Vector2 position);
  static float Now();

  Engine::SignalBus& _signalBus;
  Engine::TouchInput& _touch;
  Engine::Vector2 _referenceResolution{1080, 1920};
  bool _isDuringInteraction = false;
  Engine::Vector2 _dragStart, _dragCurrent, _dragEnd;
  bool _isActive = false;
  bool _isLevelRunning = false;
  bool _isDuringSwipe = false;
  float _swipeStartTime = 0;
  float _lastSettlementControlTime = 0;
  float _lastSettlementControlPositionByY = 0;
  // Harmless when the touch service went first at shutdown.
  Engine::Subscription _fingerDown, _fingerUp, _fingerUpdate;
};

}  // namespace Core::Throwing

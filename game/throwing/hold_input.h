#pragma once
// A second drag input driven by the primary pointer (the window maps the mouse to the first
// finger), polled each frame, in raw screen pixels, with no time limit or settlement check. No
// installer binds it.

#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Throwing {

class HoldInput : public IDragInput, public Engine::ITickable {
 public:
  using Inject = Engine::Deps<Engine::SignalBus>;
  explicit HoldInput(Engine::SignalBus& signalBus);
  ~HoldInput() override;
  HoldInput(const HoldInput&) = delete;
  HoldInput& operator=(const HoldInput&) = delete;

  bool IsDuringInteraction() const override { return _isDuringInteraction; }
  float Horizontal() const override { return _horizontal; }
  float Vertical() const override { return _vertical; }
  void SetActive(bool status) override { _isActive = status; }
  Engine::Vector2 DragStartScreenPosition() const override { return _dragStart; }
  Engine::Vector2 DragCurrentScreenPosition() const override { return _dragCurrent; }
  Engine::Vector2 DragEndScreenPosition() const override { return _dragEnd; }
  void Tick() override;

 private:
  void OnLevelStarted() { _isActive = true; }
  void OnLevelQuit() { _isActive = false; }
  void OnLevelEnded() { _isActive = false; }

  Engine::SignalBus& _signalBus;
  bool _isActive = false;
  bool _isDuringInteraction = false;
  float _horizontal = 0, _vertical = 0;
  Engine::Vector2 _dragStart, _dragCurrent, _dragEnd;
};

}  // namespace Core::Throwing

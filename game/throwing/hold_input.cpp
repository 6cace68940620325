/*
 * Polls the first finger at each Tick and turns its press, hold and release into drag events,
 * while level signals switch the polling on and off.
 */
#include "game/throwing/hold_input.h"

#include "engine/input/touch_input.h"
#include "game/signals/signals.h"

namespace Core::Throwing {

using namespace Signals::Level;

HoldInput::HoldInput(Engine::SignalBus& signalBus) : _signalBus(signalBus) {
  _signalBus.Subscribe<LevelStartedSignal>(this, &HoldInput::OnLevelStarted);
  _signalBus.Subscribe<LevelQuitSignal>(this, &HoldInput::OnLevelQuit);
  _signalBus.Subscribe<LevelEndedSignal>(this, &HoldInput::OnLevelEnded);
}

HoldInput::~HoldInput() { _signalBus.UnsubscribeAll(this); }

void HoldInput::Tick() {
  // Going inactive during a drag sends no end event; the drag stays open until an active Tick sees
  // the finger released.
  if (!_isActive) return;
  const auto& fingers = Engine::TouchInput::Current().Fingers();
  if (fingers.empty()) return;
  const Engine::Finger& primary = fingers.front();
  if (primary.down) {
    _isDuringInteraction = true;
    _horizontal = _vertical = 0;
    // Stored before the event, so handlers read the new start.
    _dragStart = primary.screenPosition;
    OnDragStarted.Invoke();
  } else if (primary.isTouching()) {
    _dragCurrent = primary.screenPosition;
  } else {
    _dragEnd = primary.screenPosition;
    _isDuringInteraction = false;
    OnDragEnded.Invoke();
  }
}

}  // namespace Core::Throwing

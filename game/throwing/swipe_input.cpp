/*
 * Turns finger callbacks into one swipe at a time, with a start and an end event. OnFingerDown
 * opens the swipe, OnFingerUp closes it, and OnFingerSet closes it early on a timeout or a stall;
 * after that, held frames are ignored until a finger goes down again. Level signals decide whether
 * the callbacks count.
 */
#include "game/throwing/swipe_input.h"

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "game/signals/signals.h"

namespace Core::Throwing {

using namespace Signals::Level;
using namespace Signals::Logic;

SwipeInput::SwipeInput(Engine::SignalBus& signalBus) : _signalBus(signalBus), _touch(Engine::TouchInput::Current()) {
  _fingerDown = _touch.FingerDown.Subscribe([this](const Engine::Finger& f) { OnFingerDown(f); });
  _fingerUp = _touch.FingerUp.Subscribe([this](const Engine::Finger& f) { OnFingerUp(f); });
  _fingerUpdate = _touch.FingerUpdate.Subscribe([this](const Engine::Finger& f) { OnFingerSet(f); });
  _signalBus.Subscribe<LevelStartedSignal>(this, &SwipeInput::OnLevelStarted);
  _signalBus.Subscribe<LevelQuitSignal>(this, &SwipeInput::OnLevelQuit);
  _signalBus.Subscribe<LevelEndedSignal>(this, &SwipeInput::OnLevelEnded);
  _signalBus.Subscribe<BounceShotOccuredSignal>(this, &SwipeInput::OnBounceShotOccured);
}

SwipeInput::~SwipeInput() { _signalBus.UnsubscribeAll(this); }

float SwipeInput::Now() { return Engine::Time::unscaledTime(); }

Engine::Vector2 SwipeInput::GetNormalizedScreenPosition(Engine::Vector2 p) const {
  Engine::Vector2 screen = _touch.ScreenSize();
  // Without a screen size the raw position passes through, which avoids a division by zero.
  if (screen.x <= 0 || screen.y <= 0) return p;
  return {p.x * _referenceResolution.x / screen.x, p.y * _referenceResolution.y / screen.y};
}

void SwipeInput::BeginSwipe(Engine::Vector2 position) {
  _isDuringSwipe = true;
  _swipeStartTime = Now();
  _isDuringInteraction = true;
  _dragStart = position;
  OnDragStarted.Invoke();
}

void SwipeInput::EndSwipe(Engine::Vector2 position) {
  _isDuringSwipe = false;
  _isDuringInteraction = false;
  // The next swipe's first check therefore measures its height from 0: at y 15 it ends the swipe,
  // at y 300 it lets it go on.
  _lastSettlementControlPositionByY = 0;
  _dragEnd = position;
  OnDragEnded.Invoke();
}

void SwipeInput::OnFingerDown(const Engine::Finger& finger) {
  if (!_isActive || _isDuringSwipe) return;
  BeginSwipe(GetNormalizedScreenPosition(finger.screenPosition));
}

void SwipeInput::OnFingerUp(const Engine::Finger& finger) {
  // Dropped while inactive, so a swipe cut off by SetActive(false) stays open until a later
  // callback ends it.
  if (!_isActive || !_isDuringSwipe) return;
  EndSwipe(GetNormalizedScreenPosition(finger.screenPosition));
}

void SwipeInput::OnFingerSet(const Engine::Finger& finger) {
  if (!_isActive || !_isDuringSwipe) return;
  Engine::Vector2 position = GetNormalizedScreenPosition(finger.screenPosition);
  float now = Now();
  if (now - _swipeStartTime > TotalSwipeTime) {
    EndSwipe(position);
    return;
  }
  _dragCurrent = position;
  // The time of the last check carries over between swipes, so the first check can fall on the
  // first held frame or up to 0.35 s later.
  if (now - _lastSettlementControlTime < SwipeSettlementControlTime) return;
  // Only the rise in y since the last check counts, so moving sideways or down is a stall too.
  if (_dragCurrent.y - _lastSettlementControlPositionByY <= SwipeSettlementControlPositionByY) {
    EndSwipe(position);
    return;
  }
  _lastSettlementControlTime = now;
  _lastSettlementControlPositionByY = _dragCurrent.y;
}

}  // namespace Core::Throwing

/*
 * Shows, hides, moves and turns scene props in answer to signals. The confetti view handles the
 * level's end by itself, while the search props share MatchUpStageProp, whose Start lets the
 * subclass set up or note its pose and then routes three search signals to its overrides.
 * Construct has to supply the signal bus before Start, since without it nothing is subscribed.
 * OnDestroy ends the subscriptions because their callbacks hold a raw this.
 */
#include "game/effects/effect_views.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "game/signals/signals.h"

namespace Core::View {

using Signals::Level::LevelEndedSignal;
using Signals::Logic::MatchUpFoundSignal;
using Signals::Logic::MatchUpSearchEndedSignal;
using Signals::Logic::MatchUpSearchStartedSignal;

void ConfettiEffectView::Start() {
  if (_signalBus)
    _levelEnded =
        _signalBus->Subscribe<LevelEndedSignal>([this](const LevelEndedSignal& s) { OnLevelEnded(s.IsSuccessful); });
  // Hidden only after subscribing. The signal arrives through the bus, so the inactive object can
  // still be switched on by a win.
  gameObject()->SetActive(false);
}

void ConfettiEffectView::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_levelEnded);
  // Drops a hide that is still waiting when the view is destroyed within the 3 s.
  Vennik::RoutineManager::StopChildRoutine(_hide);
}

void ConfettiEffectView::OnLevelEnded(bool isSuccessful) {
  if (!isSuccessful) return;
  gameObject()->SetActive(true);
  // A later win restarts the 3 s rather than being cut short by the earlier hide.
  Vennik::RoutineManager::StopChildRoutine(_hide);
  // The delayed hide keeps a handle instead of this, so it can tell whether the view still exists.
  Engine::Handle<ConfettiEffectView> self(this);
  _hide = Vennik::RoutineManager::DoAfterGivenTime(VisibleDuration, [self] {
    if (auto* v = self.Get(); v && !v->IsDestroyPending()) v->gameObject()->SetActive(false);
  });
}

void ColaTextView::Construct(Data::GameSettings& gameSettings) {
  gameObject()->SetActive(gameSettings.IsColaThemeEnabled);
}

void MatchUpStageProp::Start() {
  // Runs before the bus check and the subscriptions, so the authored pose is noted even without a
  // bus and before a search signal can change it.
  NoteStart();
  if (!_signalBus) return;
  _started = _signalBus->Subscribe<MatchUpSearchStartedSignal>([this] { OnMatchUpSearchStarted(); });
  _found = _signalBus->Subscribe<MatchUpFoundSignal>([this] { OnMatchUpFound(); });
  _ended = _signalBus->Subscribe<MatchUpSearchEndedSignal>([this] { OnMatchUpSearchEnded(); });
}

void MatchUpStageProp::OnDestroy() {
  if (!_signalBus) return;
  _signalBus->Unsubscribe(_started);
  _signalBus->Unsubscribe(_found);
  _signalBus->Unsubscribe(_ended);
}

// Hidden until a match is found. The end of a search changes nothing here, so a shown prop stays
// visible until the next search starts.
void MatchUpActivater::NoteStart() { gameObject()->SetActive(false); }
void MatchUpActivater::OnMatchUpSearchStarted() { gameObject()->SetActive(false); }
void MatchUpActivater::OnMatchUpFound() { gameObject()->SetActive(true); }

void MatchUpMover::NoteStart() { _initialPosition = transform()->position(); }
void MatchUpMover::OnMatchUpSearchStarted() {
  // A move still running from an earlier match would otherwise pull the prop away from the
  // position set next.
  Engine::Tweens::Kill(transform());
  transform()->SetPosition(_matchUpStartPosition);
}
// The 0.5 s move begins wherever the prop is now, normally the search start position.
void MatchUpMover::OnMatchUpFound() {
  Engine::Tweens::Kill(transform());
  Engine::Tweens::Move(transform(), _matchUpFoundPosition, MoveDuration);
}
// Jumps back without a tween to the position noted at start, even if the found move is only half
// done.
void MatchUpMover::OnMatchUpSearchEnded() {
  Engine::Tweens::Kill(transform());
  transform()->SetPosition(_initialPosition);
}

// Same scheme as MatchUpMover, with Euler angles in place of positions.
void MatchUpRotater::NoteStart() { _initialRotation = transform()->eulerAngles(); }
void MatchUpRotater::OnMatchUpSearchStarted() {
  Engine::Tweens::Kill(transform());
  transform()->SetEulerAngles(_matchUpStartRotation);
}
void MatchUpRotater::OnMatchUpFound() {
  Engine::Tweens::Kill(transform());
  Engine::Tweens::Rotate(transform(), _matchUpFoundRotation, RotateDuration);
}
// Stops a turn in progress and restores the noted angles at once, leaving the prop ready for
// another search.
void MatchUpRotater::OnMatchUpSearchEnded() {
  Engine::Tweens::Kill(transform());
  transform()->SetEulerAngles(_initialRotation);
}

}  // namespace Core::View

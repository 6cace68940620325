/*
 * Drives the two figures from damage reports of the parent's health, level signals and popup
 * events. The shared base finds the health, the animator and the tagged cup and dizzy effect in
 * Start, then turns each damage report into a drunk step plus a drink or a pass-out. The derived
 * classes decide what they subscribe to, when they reset and when a throw calls its listeners.
 * Construct has to run before Start, since Subscribe uses the bus and popup manager it stores.
 * OnDestroy gives the subscriptions back and stops the pending cup timer.
 */
#include "game/sides/character_animation.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "framework/extensions/transform_extension_methods.h"
#include "framework/routines/routine_manager.h"
#include "game/sides/health.h"
#include "game/signals/signals.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Vennik::RoutineManager;

namespace {
bool Is(const std::optional<std::type_index>& screen, std::type_index type) { return screen && *screen == type; }
}  // namespace

// ---- shared ----------------------------------------------------------------------------------

void CharacterAnimationBase::Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                                       Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _gamePopupManager = Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager>(&gamePopupManager);
}

IDamageable* CharacterAnimationBase::Damageable() {
  // One search only, and a failed one counts too: a health added to the parent after the first
  // call is not picked up.
  if (!_damageableSearched) {
    _damageableSearched = true;
    if (Engine::Transform* parent = transform()->parent())
      _damageable = Engine::Handle<IDamageable>(parent->GetComponent<IDamageable>());
  }
  return _damageable.Get();
}

void CharacterAnimationBase::Start() {
  Subscribe();
  if (IDamageable* health = Damageable())
    _damagedToken = health->OnDamaged().Add([this](float current, float max) { OnDamaged(current, max); });
  _initialRotation = transform()->localEulerAngles();
  Engine::Animator* animator = GetComponent<Engine::Animator>();
  if (!animator) animator = GetComponentInChildren<Engine::Animator>(true);
  _animator = Engine::Handle<Engine::Animator>(animator);
  using Vennik::Extensions::TransformExtensionMethods;
  _cupVisual = Engine::Handle<Engine::Transform>(
      TransformExtensionMethods::GetComponentInChildrenWithTag<Engine::Transform>(transform(), CupTag));
  _dizzyEffect = Engine::Handle<Engine::Transform>(
      TransformExtensionMethods::GetComponentInChildrenWithTag<Engine::Transform>(transform(), DizzyEffectTag));
  if (auto* cup = _cupVisual.Get()) cup->gameObject()->SetActive(false);
  if (auto* dizzy = _dizzyEffect.Get()) dizzy->gameObject()->SetActive(false);
}

void CharacterAnimationBase::OnDestroy() {
  Unsubscribe();
  // Uses the cached handle, not Damageable(), so teardown starts no new search; the null check
  // covers a health that went first.
  if (IDamageable* health = _damageable.Get(); health && _damagedToken) health->OnDamaged().Remove(_damagedToken);
  _damagedToken = 0;
  RoutineManager::StopChildRoutine(_cupHideDelay);
  _cupHideDelay = {};
}

void CharacterAnimationBase::UnsubscribeSignals() {
  // By token: the subscriptions know their signals, so this holds up whatever order things go in.
  if (_signalBus)
    for (const auto& token : _subscriptions) _signalBus->Unsubscribe(token);
  _subscriptions.clear();
}

void CharacterAnimationBase::SetTrigger(int32_t id) {
  if (auto* animator = _animator.Get()) animator->SetTrigger(id);
}

void CharacterAnimationBase::SetDrunkLevel(float drunkPercentage) {
  // Leaves before anything is written: in safe mode the step, the dizzy effect and the animator
  // stay as they were.
  if (SafeMode()) return;
  if (auto* dizzy = _dizzyEffect.Get()) dizzy->gameObject()->SetActive(drunkPercentage > 0.5f);
  // Truncation gives steps 0 to 4: with 0.6 of the health lost, 0.6 * 4 = 2.4 is step 2, and only
  // a full loss reaches step 4. Dizziness needs more than half, so exactly 0.5 is step 2 without
  // it.
  float scaled = drunkPercentage * static_cast<float>(TotalDrunkLevel - 1);
  // A maximum of 0 makes OnDamaged divide 0 by 0. Converting NaN or infinity to int is undefined,
  // so those become step 0.
  int step = std::isfinite(scaled) ? static_cast<int>(scaled) : 0;
  if (auto* animator = _animator.Get()) animator->SetInteger(CharacterAnimationHash::DrunkLevel, step);
  // Fires only when the step changes, and after the integer is set, so the graph has the new level
  // when it reacts.
  if (step != _currentDrunkLevel) SetTrigger(CharacterAnimationHash::ChangeDrunkLevel);
  _currentDrunkLevel = step;
}

void CharacterAnimationBase::Reset() {
  SetDrunkLevel(0.0f);
  SetTrigger(CharacterAnimationHash::Reset);
  HideCup();
}

void CharacterAnimationBase::Clear() {
  SetDrunkLevel(0.0f);
  Reset();
}

void CharacterAnimationBase::HideCup() {
  if (auto* cup = _cupVisual.Get()) cup->gameObject()->SetActive(false);
}

void CharacterAnimationBase::RestoreRotation() { transform()->SetLocalEulerAngles(_initialRotation); }

void CharacterAnimationBase::PlayDrink() {
  if (SafeMode()) return;
  if (auto* cup = _cupVisual.Get()) cup->gameObject()->SetActive(true);
  SetTrigger(CharacterAnimationHash::Drink);
  // A new drink restarts the wait: with drinks at 0 s and 2 s the cup goes at 5 s, not at 3 s.
  RoutineManager::StopChildRoutine(_cupHideDelay);
  // The delay may outlast the figure, so the callback holds a handle and checks it instead of
  // using this.
  Engine::Handle<CharacterAnimationBase> self(this);
  _cupHideDelay = RoutineManager::DoAfterGivenTime(CupHideDelay, [self] {
    if (auto* figure = self.Get()) figure->HideCup();
  });
}

void CharacterAnimationBase::PlayPassOut() {
  if (!SafeMode()) SetTrigger(CharacterAnimationHash::PassOut);
}

void CharacterAnimationBase::OnDamaged(float current, float max) {
  // A refill arrives here as (max, max): drunk step 0, but still a drink. After a hit
  // DefaultHealth holds either 0 or more than 1, so the 0.01 margin below does not take a living
  // side for an empty one.
  SetDrunkLevel(1.0f - current / max);
  if (std::fabs(current) < 0.01f)
    PlayPassOut();
  else
    PlayDrink();
}

// ---- opponent --------------------------------------------------------------------------------

void DefaultCharacterAnimation::Subscribe() {
  if (_signalBus) {
    _subscriptions.push_back(_signalBus->Subscribe<LevelLoadedSignal>(this, &DefaultCharacterAnimation::Clear));
    // The end of a level hides the cup only; the drunk step and dizziness stay until a reset.
    _subscriptions.push_back(_signalBus->Subscribe<LevelEndedSignal>(this, &DefaultCharacterAnimation::HideCup));
    _subscriptions.push_back(_signalBus->Subscribe<LevelQuitSignal>(this, &DefaultCharacterAnimation::HideCup));
  }
  if (auto* popups = _gamePopupManager.Get()) {
    Engine::Handle<DefaultCharacterAnimation> self(this);
    _openedToken = popups->OnOpened.Add([self](std::type_index type) {
      DefaultCharacterAnimation* figure = self.Get();
      if (!figure) return;
      if (Is(CharacterScreens::MatchUpScreen, type)) {
        figure->SetDrunkLevel(0.0f);
        figure->Reset();
      } else if (Is(CharacterScreens::StartScreen, type)) {
        figure->SetDrunkLevel(0.0f);
        figure->Reset();
        figure->RestoreRotation();
      }
    });
  }
  SetDrunkLevel(0.0f);
  Reset();
}

void DefaultCharacterAnimation::Unsubscribe() {
  UnsubscribeSignals();
  if (auto* popups = _gamePopupManager.Get(); popups && _openedToken) popups->OnOpened.Remove(_openedToken);
  _openedToken = 0;
}

void DefaultCharacterAnimation::OnThrowTriggered() {
  // The list is emptied before the call, so each listener serves one release only, and one added
  // from inside a listener waits for the next throw.
  auto pending = std::move(_onThrew);
  _onThrew = {};
  pending.Invoke();
}

bool DefaultCharacterAnimation::OnAnimationEvent(const std::string& handler) {
  if (handler != "OnThrowTriggered") return false;
  OnThrowTriggered();
  return true;
}

// ---- player ----------------------------------------------------------------------------------

void PlayerCharacterAnimation::PlayThrow() {
  // No animation is triggered: the listeners run inside this call, so they have to be registered
  // before it. The list is taken out first, as in the opponent's release.
  auto pending = std::move(_onComplete);
  _onComplete = {};
  pending.Invoke();
}

void PlayerCharacterAnimation::Clear() {
  CharacterAnimationBase::Clear();
  _isClearedAtStartScreen = true;
}

void PlayerCharacterAnimation::FullReset() {
  _isClearedAtStartScreen = true;
  SetDrunkLevel(0.0f);
  Reset();
}

void PlayerCharacterAnimation::Subscribe() {
  if (_signalBus) {
    _subscriptions.push_back(
        _signalBus->Subscribe<LevelStartedSignal>(this, &PlayerCharacterAnimation::OnLevelStarted));
    _subscriptions.push_back(_signalBus->Subscribe<LevelLoadedSignal>(this, &PlayerCharacterAnimation::FullReset));
    _subscriptions.push_back(
        _signalBus->Subscribe<MatchUpSearchStartedSignal>(this, &PlayerCharacterAnimation::FullReset));
    _subscriptions.push_back(_signalBus->Subscribe<PlayerRevivedSignal>(this, &PlayerCharacterAnimation::FullReset));
    _subscriptions.push_back(_signalBus->Subscribe<LevelEndedSignal>(this, &PlayerCharacterAnimation::HideCup));
    _subscriptions.push_back(_signalBus->Subscribe<LevelQuitSignal>(this, &PlayerCharacterAnimation::HideCup));
  }
  if (auto* popups = _gamePopupManager.Get()) {
    Engine::Handle<PlayerCharacterAnimation> self(this);
    _openedToken = popups->OnOpened.Add([self](std::type_index type) {
      PlayerCharacterAnimation* figure = self.Get();
      // The flag lets the first start screen after a level's start turn the figure back, once. A
      // full reset in between sets it too, and then the opening changes nothing. Drunk step and
      // dizziness are not touched here.
      if (!figure || !Is(CharacterScreens::StartScreen, type) || figure->_isClearedAtStartScreen) return;
      figure->_isClearedAtStartScreen = true;
      figure->RestoreRotation();
    });
    _closedToken = popups->OnClosed.Add([self](std::type_index type) {
      PlayerCharacterAnimation* figure = self.Get();
      if (!figure) return;
      for (const auto& screen : CharacterScreens::ResultScreens)
        if (screen == type) {
          figure->FullReset();
          return;
        }
    });
  }
  FullReset();
}

void PlayerCharacterAnimation::Unsubscribe() {
  UnsubscribeSignals();
  if (auto* popups = _gamePopupManager.Get()) {
    if (_openedToken) popups->OnOpened.Remove(_openedToken);
    if (_closedToken) popups->OnClosed.Remove(_closedToken);
  }
  _openedToken = _closedToken = 0;
}

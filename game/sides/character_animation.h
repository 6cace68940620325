#pragma once
// The figures at both ends of the table: they throw, drink when their side loses a cup, grow
// drunk in five steps, get dizzy past half the health lost and pass out at zero. Safe mode turns
// every drinking visual off; throws and resets still play.
//
// The animator graph (data/Animations/Figure.json) carries the triggers "Reset", "Throw",
// "Drink", "PassOut", "ChangeDrunkLevel", the integer "DrunkLevel", and calls OnThrowTriggered at
// the release frame of its uninterruptible throw, so every throw reaches its release.

#include <cstdint>
#include <functional>
#include <optional>
#include <typeindex>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"

class IDamageable;

class ICharacterAnimation {
 public:
  virtual ~ICharacterAnimation() = default;
  virtual void ThrowPointListener(std::function<void()> callback) = 0;
  virtual void Reset() = 0;
  virtual void PlayThrow() = 0;
  virtual void PlayDrink() = 0;
  virtual void PlayPassOut() = 0;
};

struct CharacterAnimationHash {
  static constexpr int32_t Reset = Engine::StringToHash("Reset");
  static constexpr int32_t Throw = Engine::StringToHash("Throw");
  static constexpr int32_t Drink = Engine::StringToHash("Drink");
  static constexpr int32_t PassOut = Engine::StringToHash("PassOut");
  static constexpr int32_t DrunkLevel = Engine::StringToHash("DrunkLevel");
  static constexpr int32_t ChangeDrunkLevel = Engine::StringToHash("ChangeDrunkLevel");
};

// The screens the figures react to. The screens' module fills these in (typeid of each screen);
// an unset one never matches.
struct CharacterScreens {
  static inline std::optional<std::type_index> StartScreen;
  static inline std::optional<std::type_index> MatchUpScreen;
  // Closing one of these fully resets the player's figure.
  static inline std::vector<std::type_index> ResultScreens;
};

// What both figures share.
class CharacterAnimationBase : public Engine::Component, public ICharacterAnimation {
 public:
  static constexpr int TotalDrunkLevel = 5;
  static constexpr const char* AnimatorGraphPath = "Animations/Figure";
  static constexpr const char* CupTag = "Cup";
  static constexpr const char* DizzyEffectTag = "DizzyEffect";
  static constexpr float CupHideDelay = 3.0f;

  using ConstructDeps = Engine::Deps<
      Engine::SignalBus, Core::Data::GameSettings,
      Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Core::Data::BindingIds::GamePopupManager>>;
  void Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                 Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager);

  void SetDrunkLevel(float drunkPercentage);
  void Reset() override;
  virtual void Clear();
  void PlayDrink() override;
  void PlayPassOut() override;

  int CurrentDrunkLevel() const { return _currentDrunkLevel; }
  Engine::Animator* Animator() const { return _animator.Get(); }
  Engine::Transform* CupVisual() const { return _cupVisual.Get(); }
  Engine::Transform* DizzyEffect() const { return _dizzyEffect.Get(); }

  void Start() override;
  void OnDestroy() override;

 protected:
  virtual void Subscribe() = 0;
  virtual void Unsubscribe() = 0;
  void OnDamaged(float current, float max);
  void HideCup();
  void RestoreRotation();
  bool SafeMode() const { return _gameSettings && _gameSettings->IsSafeMode; }
  IDamageable* Damageable();
  void SetTrigger(int32_t id);
  void UnsubscribeSignals();

  Engine::SignalBus* _signalBus = nullptr;
  Core::Data::GameSettings* _gameSettings = nullptr;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _gamePopupManager;
  std::vector<Engine::SignalSubscription> _subscriptions;
  int _openedToken = 0;
  int _closedToken = 0;

 private:
  Engine::Handle<IDamageable> _damageable;
  bool _damageableSearched = false;
  int _damagedToken = 0;
  Engine::Handle<Engine::Animator> _animator;
  Engine::Handle<Engine::Transform> _cupVisual;
  Engine::Handle<Engine::Transform> _dizzyEffect;
  int _currentDrunkLevel = 0;
  Engine::Vector3 _initialRotation;
  Engine::RoutineHandle _cupHideDelay;
};

// The opponent's figure: its throw releases at the animation's release frame.
class DefaultCharacterAnimation : public CharacterAnimationBase, public Engine::Injectable<DefaultCharacterAnimation> {
 public:
  Engine::GameObject* Object() const { return gameObject(); }
  void ThrowPointListener(std::function<void()> callback) override { _onThrew.Add(std::move(callback)); }
  void PlayThrow() override { SetTrigger(CharacterAnimationHash::Throw); }
  // The animation event at the release frame.
  void OnThrowTriggered();
  bool OnAnimationEvent(const std::string& handler) override;

 protected:
  void Subscribe() override;
  void Unsubscribe() override;

 private:
  Vennik::Extensions::MulticastAction<> _onThrew;
};

// The player's figure: releases at once, and has its own reset rules between matches.
class PlayerCharacterAnimation : public CharacterAnimationBase, public Engine::Injectable<PlayerCharacterAnimation> {
 public:
  void ThrowPointListener(std::function<void()> callback) override { _onComplete.Add(std::move(callback)); }
  void PlayThrow() override;
  void Clear() override;
  bool IsClearedAtStartScreen() const { return _isClearedAtStartScreen; }

 protected:
  void Subscribe() override;
  void Unsubscribe() override;

 private:
  void FullReset();
  void OnLevelStarted() { _isClearedAtStartScreen = false; }
  Vennik::Extensions::MulticastAction<> _onComplete;
  bool _isClearedAtStartScreen = false;
};

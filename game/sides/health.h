#pragma once
// A side's health: stored and reported here, the per-hit amount is the owning side's business.

#include "engine/core/component.h"
#include "framework/extensions/multicast_action.h"

namespace Engine {
class GameObject;
}

class IDamageable {
 public:
  virtual ~IDamageable() = default;
  // (current health, maximum health)
  virtual Vennik::Extensions::MulticastAction<float, float>& OnDamaged() = 0;
  virtual Vennik::Extensions::MulticastAction<>& OnDead() = 0;
  virtual float CurrentHealth() const = 0;
  virtual float MaxHealth() const = 0;
  virtual Engine::GameObject* Target() const = 0;
  virtual void Setup(float maxHealth) = 0;
  virtual void Clear() = 0;
  virtual void TakeDamage(float damageAmount) = 0;
};

class DefaultHealth : public Engine::Component, public IDamageable {
 public:
  Vennik::Extensions::MulticastAction<float, float>& OnDamaged() override { return _onDamaged; }
  Vennik::Extensions::MulticastAction<>& OnDead() override { return _onDead; }
  float CurrentHealth() const override { return _currentHealth; }
  float MaxHealth() const override { return _maxHealth; }
  Engine::GameObject* Target() const override { return gameObject(); }

  // Full refill, announced through OnDamaged(max, max).
  void Setup(float maxHealth) override;
  // Empties the OnDamaged list only.
  void Clear() override { _onDamaged.Clear(); }
  // A remainder of 1 or less (or not a number) counts as 0; OnDead follows whenever health is 0.
  void TakeDamage(float damageAmount) override;

 private:
  Vennik::Extensions::MulticastAction<float, float> _onDamaged;
  Vennik::Extensions::MulticastAction<> _onDead;
  float _currentHealth = 0.0f;
  float _maxHealth = 0.0f;
};

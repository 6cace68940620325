/*
 * Keeps one side's health and announces each refill and hit to its listeners.
 */
#include "game/sides/health.h"

void DefaultHealth::Setup(float maxHealth) {
  _currentHealth = maxHealth;
  _maxHealth = maxHealth;
  if (_onDamaged) _onDamaged.Invoke(maxHealth, maxHealth);
}

void DefaultHealth::TakeDamage(float damageAmount) {
  float next = _currentHealth - damageAmount;
  _currentHealth = next > 1.0f ? next : 0.0f;  // NaN compares false: dead too
  // Damage is reported before death, with the new health already stored.
  if (_onDamaged) _onDamaged.Invoke(_currentHealth, _maxHealth);
  if (_currentHealth <= 0.0f && _onDead) _onDead.Invoke();
}

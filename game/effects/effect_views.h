#pragma once
// Scene props that react to signals on their own: confetti after a won level, the cola-theme
// text, and the stage props of the opponent search.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "game/data/game_settings.h"

namespace Core::View {

class ConfettiEffectView : public Engine::Component, public Engine::Injectable<ConfettiEffectView> {
 public:
  static constexpr float VisibleDuration = 3.0f;
  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  void OnLevelEnded(bool isSuccessful);

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Engine::SignalSubscription _levelEnded;
  Engine::RoutineHandle _hide;
};

// Active exactly when the cola theme is on, decided once when injected.
class ColaTextView : public Engine::Component, public Engine::Injectable<ColaTextView> {
 public:
  void Construct(Data::GameSettings& gameSettings);
};

// A base for the three search props: subscribes to the search signals at start.
class MatchUpStageProp : public Engine::Component {
 public:
  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void Start() override;
  void OnDestroy() override;
  virtual void OnMatchUpSearchStarted() = 0;
  virtual void OnMatchUpFound() = 0;
  virtual void OnMatchUpSearchEnded() = 0;

 protected:
  virtual void NoteStart() = 0;

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Engine::SignalSubscription _started, _found, _ended;
};

class MatchUpActivater : public MatchUpStageProp, public Engine::Injectable<MatchUpActivater> {
 public:
  void OnMatchUpSearchStarted() override;
  void OnMatchUpFound() override;
  void OnMatchUpSearchEnded() override {}

 protected:
  void NoteStart() override;
};

class MatchUpMover : public MatchUpStageProp, public Engine::Injectable<MatchUpMover> {
 public:
  static constexpr float MoveDuration = 0.5f;
  Engine::Vector3 _matchUpStartPosition{};
  Engine::Vector3 _matchUpFoundPosition{};
  void OnMatchUpSearchStarted() override;
  void OnMatchUpFound() override;
  void OnMatchUpSearchEnded() override;
  Engine::Vector3 InitialPosition() const { return _initialPosition; }

 protected:
  void NoteStart() override;

 private:
  Engine::Vector3 _initialPosition{};
};

class MatchUpRotater : public MatchUpStageProp, public Engine::Injectable<MatchUpRotater> {
 public:
  static constexpr float RotateDuration = 0.5f;
  Engine::Vector3 _matchUpStartRotation{};
  Engine::Vector3 _matchUpFoundRotation{};
  void OnMatchUpSearchStarted() override;
  void OnMatchUpFound() override;
  void OnMatchUpSearchEnded() override;

 protected:
  void NoteStart() override;

 private:
  Engine::Vector3 _initialRotation{};
};

}  // namespace Core::View

#pragma once
// The first-play tutorial: while the player is in the training house and has not finished it,
// runs its steps in order (one registered step: the swipe hand). Finished for good when the
// training house ends, or at once when the game starts outside it.

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/force_calculation_settings.h"
#include "game/data/game_settings.h"
#include "game/throwing/throwing_interfaces.h"
#include "meta/tutorial/throw_force_amount_view.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"
#include "meta/tutorial/tutorial_step.h"

namespace Core::Controller::Game {
class LevelController;
}

namespace Tutorial {

class TutorialController {
 public:
  static constexpr const char* CompletedCheckKey = "CompletedCheckKey";
  static constexpr const char* CurrentStepKey = "CurrentStepKey";

  using Inject = Engine::Deps<Engine::SignalBus, Core::Data::GameSettings, Core::Data::ForceCalculationSettings,
                              Core::Controller::Game::LevelController, Engine::Optional<IDragInput>,
                              Engine::Optional<TutorialHandAnimationView>>;
  TutorialController(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                     Core::Data::ForceCalculationSettings& forceCalculationSettings,
                     Core::Controller::Game::LevelController& levelController, IDragInput* dragInput,
                     TutorialHandAnimationView* handView);
  ~TutorialController();
  TutorialController(const TutorialController&) = delete;
  TutorialController& operator=(const TutorialController&) = delete;

  // The one controller while it lives.
  static TutorialController* Instance;

  // True outside the training level (quick match, house 0); else the stored flag.
  static bool IsCompleted();
  static void Finish();
  // Destroys the hand's scene object.
  void Clear();
  int GetCurrentStepIndex() const;
  void SetCurrentStepIndex(int index);
  void StartStep(int index);
  void EndStep(const Steps::ITutorialStep& step);

  const std::vector<std::unique_ptr<Steps::ITutorialStep>>& StepList() const { return _steps; }

  Engine::SignalBus& SignalBus;
  Core::Data::ForceCalculationSettings& ForceCalculationSettings;
  Core::Controller::Game::LevelController& LevelController;
  IDragInput* DragInput;
  Engine::Handle<TutorialHandAnimationView> HandAnimationView;
  // The force slider (a scene component), set by whoever places it; the tweens on its scene
  // object are completed when a step ends.
  Engine::Handle<IThrowForceAmountView> ThrowForceAmountView;
  // The slider's scene object, or null.
  Engine::GameObject* ThrowForceAmountObject() const;

 private:
  void OnGameStarted();

  std::vector<std::unique_ptr<Steps::ITutorialStep>> _steps;
};

}  // namespace Tutorial

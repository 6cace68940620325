/*
 * Keeps an ordered list of tutorial steps and stores the current index and the finished flag in
 * the preferences. The constructor either closes the tutorial at once or registers its step and
 * waits for the game-started signal, which starts the step at the stored index. A step reports
 * back through EndStep, which starts the following one or, after the last, destroys the hand and
 * stores the flag.
 */
#include "meta/tutorial/tutorial_controller.h"

#include <string>
#include <typeinfo>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "framework/prefs/preference_extensions.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"
#include "meta/tutorial/swipe_to_fill_slider_step.h"

namespace Tutorial {

using Vennik::Utilities::PreferenceExtensions;

TutorialController* TutorialController::Instance = nullptr;

TutorialController::TutorialController(Engine::SignalBus& signalBus, Core::Data::GameSettings&,
                                       Core::Data::ForceCalculationSettings& forceCalculationSettings,
                                       Core::Controller::Game::LevelController& levelController, IDragInput* dragInput,
                                       TutorialHandAnimationView* handView)
    : SignalBus(signalBus),
      ForceCalculationSettings(forceCalculationSettings),
      LevelController(levelController),
      DragInput(dragInput),
      HandAnimationView(handView) {
  // Must precede IsCompleted, which reaches the level controller through Instance.
  Instance = this;
  // The level controller is built first, so this reads the stored house in quick-match mode:
  // a player who starts outside the training house is finished for good.
  if (IsCompleted()) {
    Finish();
    Clear();
    return;
  }
  _steps.push_back(std::make_unique<Steps::SwipeToFillSliderStep>(*this));
  SignalBus.Subscribe<Signals::GameStartedSignal>(this, &TutorialController::OnGameStarted);
}

TutorialController::~TutorialController() {
  SignalBus.UnsubscribeAll(this);
  _steps.clear();
  // A newer controller may already have taken the slot, and it must keep it.
  if (Instance == this) Instance = nullptr;
}

bool TutorialController::IsCompleted() {
  if (Instance && !Instance->LevelController.IsInTrainingLevel()) return true;
  return PreferenceExtensions::GetBool(CompletedCheckKey, false);
}

void TutorialController::Finish() { PreferenceExtensions::SetBool(CompletedCheckKey, true); }

Engine::GameObject* TutorialController::ThrowForceAmountObject() const {
  // The view interface is not itself a component, so its scene object is found by a cross-cast; an
  // unset slider gives null.
  auto* component = dynamic_cast<Engine::Component*>(ThrowForceAmountView.Get());
  return component ? component->gameObject() : nullptr;
}

void TutorialController::Clear() {
  if (auto* hand = HandAnimationView.Get()) Engine::Destroy(hand->gameObject());
}

int TutorialController::GetCurrentStepIndex() const { return Engine::PlayerPrefs::GetInt(CurrentStepKey, 0); }

void TutorialController::SetCurrentStepIndex(int index) { Engine::PlayerPrefs::SetInt(CurrentStepKey, index); }

void TutorialController::StartStep(int index) {
  // The stored index can lie outside the list: index 5 with one step is logged and starts nothing.
  if (index < 0 || index >= static_cast<int>(_steps.size())) {
    Engine::Debug::LogError("TutorialController: no tutorial step " + std::to_string(index) + " of " +
                            std::to_string(_steps.size()));
    return;
  }
  _steps[static_cast<size_t>(index)]->Start();
}

void TutorialController::EndStep(const Steps::ITutorialStep& step) {
  for (size_t i = 0; i < _steps.size(); ++i) {
    // Steps are matched by exact dynamic type, not by address, so the list should hold one step
    // per type. A step whose type is not listed changes nothing.
    if (typeid(*_steps[i]) != typeid(step)) continue;
    if (i + 1 < _steps.size()) {
      // Stored before the next step starts, so a later launch resumes at that step.
      SetCurrentStepIndex(static_cast<int>(i + 1));
      StartStep(static_cast<int>(i + 1));
    } else {
      Clear();
      Finish();
    }
    return;
  }
}

void TutorialController::OnGameStarted() { StartStep(GetCurrentStepIndex()); }

}  // namespace Tutorial

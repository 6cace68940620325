#pragma once
// The rate-us prompt: it takes an interstitial's turn when due, asks whether the player likes the
// game and, on yes, starts the store's in-app review flow. The game is paused (time scale 0)
// while the panel is open; an answer restores the game's 1.75.

#include <functional>

#include "engine/core/object.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "sdk/core/auto_singleton_component.h"

namespace Engine {
class TemplateRegistry;
class GameObject;
class Transform;
}  // namespace Engine

namespace Orv::UI::RateUS {

class RateUsPanelMiddle : public Components::AutoSingletonComponent<RateUsPanelMiddle> {
 public:
  Engine::Handle<Engine::UI::Text> _reviewText;
  Engine::Handle<Engine::UI::Button> _yesButton;
  Engine::Handle<Engine::UI::Button> _noButton;

  // Shows the panel with the remote text; the callback is not used.
  void Open(std::function<void()> onComplete);
  // Hides the panel, runs the callback, marks the game rated (saved at once).
  void Close(std::function<void()> onComplete);
  // The thank-you animation in unscaled time, then the callback after 0.625 s of real time.
  void OnYes(std::function<void()> onComplete);
  static Engine::Routine WaitAndRun(float delay, std::function<void()> callback);
  // The testers' keys of this frame: R opens the panel, T closes it, without the prompt's steps.
  void HandleKeys();
};

}  // namespace Orv::UI::RateUS

namespace Orv::Core {

class OrvReview : public Components::AutoSingletonComponent<OrvReview> {
 public:
  static constexpr const char* kObjectName = "_Orv_Review";
  static constexpr float kGameTimeScale = 1.75f;

  Engine::Handle<UI::RateUS::RateUsPanelMiddle> RateUsPanel;
  int _lastShowedLevel = 0;

  void Awake() override;
  // The panel's keys are read here: the panel's own object is inactive while it is closed.
  void Update() override;
  // Whether the prompt is due at this interstitial request.
  bool ShouldShowThisLevel();
  void Show();
  void OnNoButtonClicked();
  void OnYesButtonClicked();

  // The SDK's rate-us template "Prefabs/RateUS": the review object with its panel above the
  // game's screens, the buttons bound to the answers.
  static Engine::GameObject* BuildTemplate(Engine::Transform* parent);
  static void RegisterTemplate(Engine::TemplateRegistry& templates);
};

}  // namespace Orv::Core

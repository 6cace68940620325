#pragma once
// One short chance to continue a lost level for a rewarded video, under a three-step countdown.

#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/popups/popup.h"

namespace Core::UI::Screen {

class IScreenAds;

class ReviveScreen : public Vennik::PopupSystem::Scripts::Popup<ReviveScreen>, public Engine::Injectable<ReviveScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/ReviveScreen";
  static constexpr float ReviveAllowanceDuration = 3;
  static constexpr const char* RevivePlacement = "Revive Screen - Revive";

  using ConstructDeps = Engine::Deps<Engine::SignalBus, Engine::Optional<IScreenAds>>;
  void Construct(Engine::SignalBus& signalBus, IScreenAds* adsController);
  void SetReferences(Engine::UI::Text* timerText, Engine::UI::Image* timerImage, Engine::UI::Button* reviveButton);

  void Awake() override;
  void OnReviveButtonClicked();

  bool IsDuringRewarded() const { return _isDuringRewarded; }

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  static Engine::Routine TimerImplementation(Engine::Handle<ReviveScreen> screen);
  void StartTimer();
  void ShowNumber(int value);
  void FillFromFull();
  void OnRewardedResult(bool isSuccessful);

  Engine::Handle<Engine::UI::Text> _timerText;
  Engine::Handle<Engine::UI::Image> _timerImage;
  Engine::Handle<Engine::UI::Button> _reviveButton;
  Engine::SignalBus* _signalBus = nullptr;
  IScreenAds* _adsController = nullptr;
  bool _isDuringRewarded = false;
  bool _outcomeChosen = false;  // revived or gave up: at most one per copy
  Engine::RoutineHandle _timerRoutine;
};

Engine::GameObject* BuildReviveScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::ReviveScreen>;

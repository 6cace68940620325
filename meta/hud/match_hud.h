#pragma once
// The match HUD of the game scene: remaining balls, the force slider and the swipe trail. They
// read controllers and settings and never change game state.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_line_renderer.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/flow/level_controller.h"
#include "game/flow/throw_turn_controller.h"
#include "game/throwing/throwing_interfaces.h"
#include "meta/tutorial/throw_force_amount_view.h"

class IThrower;
class IDragInput;
class IForceCalculatorStrategy;

namespace Signals::Logic {
struct ThrowTurnChangedSignal;
}  // namespace Signals::Logic

namespace Core::UI::View {

// Unsubscribes every signal token it holds when it goes.
class SignalTokens {
 public:
  void Add(Engine::SignalSubscription token) { _tokens.push_back(token); }
  void Release(Engine::SignalBus* bus);

 private:
  std::vector<Engine::SignalSubscription> _tokens;
};

class RemainingBallAmountView : public Engine::Component, public Engine::Injectable<RemainingBallAmountView> {
 public:
  static constexpr const char* InfiniteText = "∞";
  static constexpr float ShowDuration = 0.5f;
  static constexpr float HideDuration = 0.35f;

  Engine::Handle<Engine::UI::Text> _ballAmountText;

  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::ThrowTurnController& throwTurnController);
  void Start() override;
  void OnDestroy() override;

  void OnLevelLoaded();
  void OnLevelStarted();
  void OnLevelQuit();
  void OnLevelEnded();
  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnBallAmountChanged(int remaining);

 private:
  int FullCount() const;
  void SetCount(int count);
  void Hide();

  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::ThrowTurnController* _throwTurnController = nullptr;
  Engine::Handle<IThrower> _currentThrower;
  Engine::Subscription _ballAmountSubscription;
  Engine::Vector3 _initialScale{1, 1, 1};
  SignalTokens _tokens;
};

class ThrowForceAmountView : public Engine::Component,
                             public Engine::Injectable<ThrowForceAmountView>,
                             public Tutorial::IThrowForceAmountView {
 public:
  static constexpr int ForceSliderInputType = 1;
  static constexpr float ResetDelay = 1.0f;

  Engine::Handle<Engine::UI::Slider> _amountSlider;
  Engine::Handle<Engine::UI::Image> _fillImage;
  Engine::Handle<Engine::UI::Text> _percentageText;
  Engine::Color _highlightColor{1.0f, 0.85f, 0.1f, 1};

  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, IDragInput& dragInput,
                 IForceCalculatorStrategy& forceCalculatorStrategy);
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void SetSliderValue(float value) override;
  void EnablePercentageText(bool status);
  void SetPercentageTextActive(bool visible) override { EnablePercentageText(visible); }
  // False while the tutorial animates the slider itself.
  void SetActive(bool status) override { _shouldUpdateSlider = status; }
  bool ShouldUpdateSlider() const { return _shouldUpdateSlider; }

  void OnLevelStarted();
  void OnLevelQuit();
  void OnLevelEnded();
  void OnDragStarted();
  void OnDragEnded();

  // "%{0}" with value x 100 rounded half to even (product in single precision).
  static std::string PercentageText(float value);

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  IDragInput* _dragInput = nullptr;
  IForceCalculatorStrategy* _forceCalculatorStrategy = nullptr;
  bool _shouldUpdateSlider = false;
  Engine::RoutineHandle _sliderResetRoutine;
  Engine::Color _initialColor = Engine::Color::white();
  SignalTokens _tokens;
  Engine::Subscription _dragStarted, _dragEnded;
};

class SwipeVisualizerView : public Engine::Component, public Engine::Injectable<SwipeVisualizerView> {
 public:
  Engine::Handle<Engine::UI::UILineRenderer> _lineRenderer;
  // The canvas size in canvas units; the drag input reports reference-screen units.
  Engine::Vector2 _gameCanvasSize{1080, 1920};

  void Construct(IDragInput& dragInput);
  void Start() override;
  void Update() override;

  void OnDragStarted();
  void OnDragEnded();
  bool ShouldShowTrail() const { return _shouldShowTrail; }
  // A point of the reference screen (1080 x 1920, origin bottom left) in canvas units from the centre.
  Engine::Vector2 ToCanvasPosition(Engine::Vector2 screenPosition) const;

 private:
  IDragInput* _dragInput = nullptr;
  bool _shouldShowTrail = false;
  Engine::Vector2 _startPosition{};
  Engine::Subscription _dragStarted, _dragEnded;
};

// The health bars and the name labels live with the screens (meta/screens/hud_views.h).

}  // namespace Core::UI::View

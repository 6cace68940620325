#pragma once
// Parts of the match HUD: the health bars and the name labels of the player and the opponent,
// which follow a target object.

#include <optional>

#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/flag_container.h"
#include "game/flow/level_controller.h"
#include "game/sides/health.h"
#include "game/signals/signals.h"
#include "meta/progression/currency_controller.h"
#include "meta/user/user_data_controller.h"

namespace Core::UI::View {

class HealthBarView : public Engine::Component {
 public:
  // The side whose health is shown; set with the scene.
  void SetDamageable(::IDamageable* damageable, Engine::UI::Slider* healthSlider);
  void Start() override;
  void OnDestroy() override;
  void OnDamaged(float current, float total);
  Engine::UI::Slider* HealthSlider() const { return _healthSlider.Get(); }

 private:
  Engine::Handle<::IDamageable> _damageable;
  Engine::Handle<Engine::UI::Slider> _healthSlider;
  int _token = 0;
};

// A label that follows a point above its target while shown: under a screen-space canvas, where the
// game camera shows that point, kept inside the screen; elsewhere at the point itself.
class FollowingLabel : public Engine::Component {
 public:
  void SetTarget(Engine::Transform* target, Engine::Vector3 offset);
  void LateUpdate() override;
  // The world point followed: the target's position plus the offset (none without a target).
  std::optional<Engine::Vector3> FollowedPoint() const;

 protected:
  Engine::Handle<Engine::Transform> _target;
  Engine::Vector3 _targetFollowOffset{};
};

class PlayerUiView : public FollowingLabel, public Engine::Injectable<PlayerUiView> {
 public:
  using ConstructDeps =
      Engine::Deps<Engine::SignalBus,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Data::User::UserDataController>;
  void Construct(Engine::SignalBus& signalBus, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Data::User::UserDataController& userDataController);
  void SetNicknameText(Engine::UI::Text* text) { _nicknameText = Engine::Handle<Engine::UI::Text>(text); }
  void Start() override;
  void OnDestroy() override;
  Engine::UI::Text* NicknameText() const { return _nicknameText.Get(); }

 private:
  void GamePopupManager_OnOpened(std::type_index type);
  void OnNicknameChanged(const Signals::Common::NicknameChangedSignal& signal);
  void OnLevelStarted();
  Engine::Handle<Engine::UI::Text> _nicknameText;
  Engine::SignalBus* _signalBus = nullptr;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _gamePopupManager;
  Data::User::UserDataController* _userDataController = nullptr;
  std::vector<Engine::SignalSubscription> _subscriptions;
  int _openedToken = 0;
};

class EnemyUiView : public FollowingLabel, public Engine::Injectable<EnemyUiView> {
 public:
  using ConstructDeps = Engine::Deps<Engine::SignalBus, Controller::Game::LevelController, Data::FlagContainer>;
  void Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                 Data::FlagContainer& flagContainer);
  void SetParts(Engine::UI::Text* nicknameText, Engine::UI::Image* flagImage);
  void Start() override;
  void OnDestroy() override;
  Engine::UI::Text* NicknameText() const { return _nicknameText.Get(); }
  Engine::UI::Image* FlagImage() const { return _flagImage.Get(); }

 private:
  void OnLevelStarted();
  void OnLevelEnded();
  void OnMatchUpFound(const Signals::Logic::MatchUpFoundSignal& signal);
  Engine::Handle<Engine::UI::Text> _nicknameText;
  Engine::Handle<Engine::UI::Image> _flagImage;
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Data::FlagContainer* _flagContainer = nullptr;
  std::vector<Engine::SignalSubscription> _subscriptions;
};

// The coin balance label: the balance read at every coin change.
class CoinAmountView : public Engine::Component, public Engine::Injectable<CoinAmountView> {
 public:
  using ConstructDeps = Engine::Deps<Engine::SignalBus, Controller::Game::CurrencyController>;
  void Construct(Engine::SignalBus& signalBus, Controller::Game::CurrencyController& currencyController);
  void SetText(Engine::UI::Text* text) { _coinAmountText = Engine::Handle<Engine::UI::Text>(text); }
  void Start() override;
  void OnDestroy() override;

 private:
  void Write();
  Engine::Handle<Engine::UI::Text> _coinAmountText;
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Engine::SignalSubscription _subscription;
};

// A coin balance label under `parent`: a coin icon and the balance beside it.
CoinAmountView* BuildCoinAmountView(Engine::GameObject* parent, Engine::Vector2 position);

// Bounce shots of both sides since the game scene started: "x{count}".
class BounceShotAmountText : public Engine::Component, public Engine::Injectable<BounceShotAmountText> {
 public:
  using ConstructDeps = Engine::Deps<Engine::SignalBus>;
  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void SetText(Engine::UI::Text* text) { _bounceShotAmountText = Engine::Handle<Engine::UI::Text>(text); }
  void Start() override;
  void OnDestroy() override;

 private:
  void OnBounceShotOccured();
  Engine::Handle<Engine::UI::Text> _bounceShotAmountText;
  Engine::SignalBus* _signalBus = nullptr;
  Engine::SignalSubscription _subscription;
  int _bounceShotAmount = 0;
};

// A praise word, tilted by its angle, popped on every perfect shot.
class PerfectTextView : public Engine::Component, public Engine::Injectable<PerfectTextView> {
 public:
  using ConstructDeps = Engine::Deps<Engine::SignalBus>;
  void Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }
  void SetText(Engine::UI::Text* text) { _perfectText = Engine::Handle<Engine::UI::Text>(text); }
  void Start() override;
  void OnDestroy() override;
  Engine::UI::Text* PerfectText() const { return _perfectText.Get(); }

 private:
  void PlayAnimation();
  static const std::vector<std::pair<const char*, float>>& FeedbackTextRotations();
  Engine::Handle<Engine::UI::Text> _perfectText;
  Engine::SignalBus* _signalBus = nullptr;
  Engine::SignalSubscription _subscription;
  Engine::Vector3 _initialScale{1, 1, 1};
  int _lastShowedTextIndex = 0;
};

}  // namespace Core::UI::View

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::View::PlayerUiView>;
extern template class Engine::Injectable<Core::UI::View::EnemyUiView>;
extern template class Engine::Injectable<Core::UI::View::CoinAmountView>;
extern template class Engine::Injectable<Core::UI::View::BounceShotAmountText>;
extern template class Engine::Injectable<Core::UI::View::PerfectTextView>;

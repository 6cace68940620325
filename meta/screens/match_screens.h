/*
 * Declares two popups that get their services by injection and their widgets from a builder. For
 * each screen, ConstructDeps lists the services, Construct receives them, SetReferences receives
 * the widgets, and a Build function at the end creates the screen under a given parent. Widgets
 * are held in handles and services in plain pointers that start null, so neither is usable until
 * those calls have been made. Signal subscriptions are kept as members beside a pointer to the
 * bus.
 */
#pragma once
// The screens around a match: the pretended opponent search and the in-match overlay.

#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/tween/tween.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {
// Forward declarations are enough because the header uses these types only as references, pointers
// and template arguments. A source file that calls into them, or instantiates the injection code,
// has to include their full headers.
class LevelController;
class MatchUpController;
class BonusLevelController;
class CurrencyController;
class CoinEffectController;
}  // namespace Core::Controller::Game
namespace Core::Data::User {
class UserDataController;
}

namespace Core::UI::Screen {

class MatchUpScreen : public Vennik::PopupSystem::Scripts::Popup<MatchUpScreen>,
                      public Engine::Injectable<MatchUpScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/MatchUpScreen";
  static constexpr const char* SearchingText = "SEARCHING...";
  static constexpr const char* FoundText = "FOUND...";
  static constexpr const char* StartingText = "STARTING...";
  // Both events are static, so one listener list serves the whole program and outlives any single
  // screen. A listener added here stays until it is removed, whatever happens to the screen that
  // was open at the time.
  static inline Vennik::Extensions::MulticastAction<> OnScreenOpened;
  static inline Vennik::Extensions::MulticastAction<> OnScreenClosed;

  using ConstructDeps = Engine::Deps<Engine::SignalBus, Controller::Game::LevelController,
                                     Controller::Game::MatchUpController, Data::User::UserDataController>;
  // The parameters follow the order of the types in ConstructDeps; change the two lists together.
  void Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                 Controller::Game::MatchUpController& matchUpController,
                 Data::User::UserDataController& userDataController);
  void SetReferences(Engine::UI::Slider* slider, Engine::UI::Text* infoText, Engine::UI::Text* playerNickname,
                     Engine::UI::Text* enemyNickname);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnMatchUpStarted();
  void OnMatchUpFound(const Signals::Logic::MatchUpFoundSignal& signal);
  void OnMatchUpSearchEnded();
  void OnDuringSearch(float progress);
  void Setup();

 protected:
  void OnOpened() override;
  void OnClosed() override;

 private:
  bool LastLevelWasQuickMatch() const;
  void Unsubscribe();

  Engine::Handle<Engine::UI::Slider> _matchUpProgressSlider;
  Engine::Handle<Engine::UI::Text> _infoText;
  Engine::Handle<Engine::UI::Text> _playerNickname;
  Engine::Handle<Engine::UI::Text> _enemyNickname;
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  Data::User::UserDataController* _userDataController = nullptr;
  std::vector<Engine::SignalSubscription> _subscriptions;
  int _progressToken = 0;
};

class InGameScreen : public Vennik::PopupSystem::Scripts::Popup<InGameScreen>, public Engine::Injectable<InGameScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/InGameScreen";
  // The amount takes the place of {0}: 5 coins read "+5".
  static constexpr const char* CoinPopFormat = "+{0}";

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Controller::Game::LevelController, Controller::Game::BonusLevelController,
                   Controller::Game::CurrencyController, Engine::Optional<Controller::Game::CoinEffectController>>;
  // The coin effect controller is the one dependency marked Optional above, so it comes as a
  // pointer where the others come as references. It may be null and needs a test before use.
  void Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                 Controller::Game::BonusLevelController& bonusLevelController,
                 Controller::Game::CurrencyController& currencyController,
                 Controller::Game::CoinEffectController* coinEffectController);
  void SetReferences(Engine::GameObject* houseProgressBar, Engine::UI::Text* coinAmountText,
                     Engine::GameObject* coinPanelRect, Engine::GameObject* coinAnimStartRect);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);

  // Get() can give null, before SetReferences or after the object is gone, so callers of these two
  // getters have to test the result.
  Engine::GameObject* HouseProgressBar() const { return _houseProgressBar.Get(); }
  Engine::UI::Text* CoinAmountText() const { return _coinAmountText.Get(); }

 protected:
  void OnOpened() override;

 private:
  Engine::Handle<Engine::GameObject> _houseProgressBar;
  Engine::Handle<Engine::UI::Text> _coinAmountText;
  Engine::Handle<Engine::GameObject> _coinPanelRect, _coinAnimStartRect;
  Controller::Game::CoinEffectController* _coinEffectController = nullptr;
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::BonusLevelController* _bonusLevelController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Engine::SignalSubscription _cupSubscription;
};

Engine::GameObject* BuildMatchUpScreen(Engine::Transform* parent);
Engine::GameObject* BuildInGameScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::MatchUpScreen>;
// Extern declarations stop files that include this header from instantiating the injection code,
// which would need the forward-declared types in full. One source file must hold the matching
// explicit instantiations, or linking fails.
extern template class Engine::Injectable<Core::UI::Screen::InGameScreen>;

/*
 * Declares the four popups that can follow a match, together with one builder function for each.
 * Every class is a Popup that takes its services through Construct, in the order its ConstructDeps
 * lists them, and its widgets through SetReferences. Public click handlers carry the player's
 * choices, while the protected overrides hook into opening and closing. Services are held as plain
 * pointers and widgets as engine handles, so both are empty until those two calls have been made.
 * The ads service is optional in all four, so code that uses it has to cope with a null pointer.
 */
#pragma once
// The screens after a quick match: the win screen (coins, Win More, leaderboard, next match or
// home), the fail screen, and the league's fail and reset screens.

#include <functional>

#include "engine/di/di_container.h"
#include "engine/rendering/particle_system.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/popups/popup.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/data/reward_settings.h"
#include "meta/screens/leaderboard_view.h"

namespace Core::Controller::Game {
// Forward declarations are enough here because the classes below only hold pointers to these
// controllers or take references to them. A source file that calls into a controller has to
// include its full header.
class LevelController;
class MatchUpController;
class CurrencyController;
class LeaderboardController;
class StoreController;
class RewardController;
}  // namespace Core::Controller::Game

namespace Core::UI::Screen {

// Declared but not defined here, since the screens only keep a pointer to it. It is requested as
// Engine::Optional, which is why every Construct below takes it as a pointer while the other
// services arrive as references.
class IScreenAds;
using GamePopupManager = Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>;

// The richest of the four screens: besides the navigation services it needs currency, rewards, the
// store and the leaderboard. The class passes itself to both base templates, so a new screen
// copied from it must change the name in both places, in ConstructDeps's Construct and in the
// extern template list at the end.
class WinScreen : public Vennik::PopupSystem::Scripts::Popup<WinScreen>, public Engine::Injectable<WinScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/WinScreen";
  // The {0} is a placeholder for a number; with 3 in its place the label reads "CLAIM x3".
  static constexpr const char* WinMoreFormat = "CLAIM x{0}";
  static constexpr const char* WinMorePlacement = "Win Screen - Win More";

  using ConstructDeps =
      Engine::Deps<Data::GameSettings, Data::RewardSettings, GamePopupManager, Controller::Game::LevelController,
                   Controller::Game::StoreController, Controller::Game::MatchUpController, Engine::Optional<IScreenAds>,
                   Controller::Game::CurrencyController, Controller::Game::RewardController,
                   Controller::Game::LeaderboardController>;
  // Parameters must stay in the same order and number as the types in ConstructDeps, so a new
  // dependency has to be added to both lists at the same position. Every service is kept as a raw
  // pointer in the fields below, which means the screen owns none of them and they have to outlive
  // it. Only adsController may be null.
  void Construct(Data::GameSettings& gameSettings, Data::RewardSettings& rewardSettings,
                 Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::LevelController& levelController, Controller::Game::StoreController& storeController,
                 Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController,
                 Controller::Game::CurrencyController& currencyController,
                 Controller::Game::RewardController& rewardController,
                 Controller::Game::LeaderboardController& leaderboardController);

  // Groups the nine widgets by name. Four of them share the Button type, so in a plain parameter
  // list two swapped buttons would still compile. Members default to null, so a widget that is not
  // filled in stays null rather than holding garbage.
  struct References {
    Engine::UI::Button* winMoreButton = nullptr;
    Engine::UI::Button* nextMatchButton = nullptr;
    Engine::UI::Button* noThanksButton = nullptr;
    Engine::UI::Button* homeButton = nullptr;
    Engine::UI::Text* winMoreText = nullptr;
    Engine::UI::Text* coinAmountText = nullptr;
    Engine::UI::Text* trophyAmountText = nullptr;
    Engine::ParticleSystem* confettiEffect = nullptr;
    View::LeaderboardView* leaderboardView = nullptr;
  };
  void SetReferences(const References& references);

  void Awake() override;

  void OnNextButtonClicked();
  void OnWinMoreButtonClicked();
  void OnGoHomeButtonClicked();
  void OnNoThanksButtonClicked();
  void OnPlayerPromoted();

  // Times the leaderboard animation ran (the rows are the leaderboard view's).
  int LeaderboardAnimations() const { return _leaderboardAnimations; }

 protected:
  // An override of one of these hooks replaces the base version, so it has to call the
  // Popup<WinScreen> one itself to keep the base behaviour, as ReviveScreen does in its own
  // overrides.
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  void AnimateLeaderboard();
  void OnLeaderboardAnimated();
  void OpenPrize();

  // Handles rather than raw pointers, because the widgets are engine objects that can be destroyed
  // apart from this class. Fetch the widget with Get() and test it for null at each use instead of
  // keeping the raw result.
  Engine::Handle<Engine::UI::Button> _winMoreButton, _nextMatchButton, _noThanksButton, _homeButton;
  Engine::Handle<Engine::UI::Text> _winMoreText, _coinAmountText, _trophyAmountText;
  Engine::Handle<Engine::ParticleSystem> _confettiEffect;
  Engine::Handle<View::LeaderboardView> _leaderboardView;
  // These stay null until Construct has run, so nothing called earlier may dereference them.
  Data::GameSettings* _gameSettings = nullptr;
  Data::RewardSettings* _rewardSettings = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::StoreController* _storeController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  IScreenAds* _adsController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Controller::Game::RewardController* _rewardController = nullptr;
  Controller::Game::LeaderboardController* _leaderboardController = nullptr;
  // Holds the started routine so that it can be stopped later; without the handle a delayed step
  // could not be cancelled when the screen closes.
  Engine::RoutineHandle _noThanksEnableRoutine;
  // Read from outside through LeaderboardAnimations(). It is a count, separate from the flag
  // below, which can only tell whether the move has begun.
  int _leaderboardAnimations = 0;
  // The player's row moves once per screen, however many choices ask for it.
  bool _leaderboardMoveStarted = false;
  bool _leaving = false;
};

// The plain counterpart of the win screen, with three buttons and no reward, currency or
// leaderboard services. It overrides Start as well as Awake, which WinScreen does not.
class FailScreen : public Vennik::PopupSystem::Scripts::Popup<FailScreen>, public Engine::Injectable<FailScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/FailScreen";

  using ConstructDeps = Engine::Deps<Data::GameSettings, GamePopupManager, Controller::Game::LevelController,
                                     Controller::Game::MatchUpController, Engine::Optional<IScreenAds>>;
  // Same rule as in WinScreen: the order follows ConstructDeps, and the last parameter is the
  // optional one that may be null.
  void Construct(Data::GameSettings& gameSettings, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController);
  // All three parameters have the same type, so the compiler cannot catch a wrong order: home,
  // formation, rematch.
  void SetReferences(Engine::UI::Button* homeButton, Engine::UI::Button* formationButton,
                     Engine::UI::Button* rematchButton);

  void Awake() override;
  void Start() override;

  void OnTryAgainButtonClicked();
  void OnFormationButtonClicked();
  void OnGoHomeButtonClicked();

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Button> _homeButton, _formationButton, _rematchButton;
  Data::GameSettings* _gameSettings = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  IScreenAds* _adsController = nullptr;
  Engine::RoutineHandle _rematchButtonEnableRoutine;
  bool _leaving = false;
};

// Close to FailScreen in services and hooks, but it adds a text for the matches that remain and
// offers a next match instead of a rematch.
class LeagueFailScreen : public Vennik::PopupSystem::Scripts::Popup<LeagueFailScreen>,
                         public Engine::Injectable<LeagueFailScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/LeagueFailScreen";
  // The trailing space separates the count from the word appended after it: 3 gives "3 Remaining
  // Matches", 1 gives "1 Remaining Match" and 0 gives "0 Remaining Matches". Trimming it would run
  // the two words together.
  static constexpr const char* RemainingFormat = "{0} Remaining ";
  static constexpr const char* MatchWord = "Match";
  static constexpr const char* MatchesWord = "Matches";

  using ConstructDeps = Engine::Deps<Data::GameSettings, GamePopupManager, Controller::Game::LevelController,
                                     Controller::Game::MatchUpController, Engine::Optional<IScreenAds>>;
  void Construct(Data::GameSettings& gameSettings, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController);
  // The text comes first and then three buttons of one type, so keep the order home, formation,
  // next match; swapped buttons would compile.
  void SetReferences(Engine::UI::Text* remainingMatchText, Engine::UI::Button* homeButton,
                     Engine::UI::Button* formationButton, Engine::UI::Button* nextMatchButton);

  void Awake() override;
  void Start() override;

  void OnNextMatchButtonClicked();
  void OnFormationButtonClicked();
  void OnGoHomeButtonClicked();

  // "{0} Remaining " with the count, then "Match" for exactly one and "Matches" otherwise.
  static std::string RemainingText(int remaining);

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Text> _remainingMatchText;
  Engine::Handle<Engine::UI::Button> _homeButton, _formationButton, _nextMatchButton;
  Data::GameSettings* _gameSettings = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  IScreenAds* _adsController = nullptr;
  Engine::RoutineHandle _rematchButtonEnableRoutine;
  bool _leaving = false;
};

// Takes neither game nor reward settings, only the popup manager, the ads service and two
// controllers. It is the one screen here with a flag for a running video, because an extra match
// is earned by watching one.
class LeagueResetScreen : public Vennik::PopupSystem::Scripts::Popup<LeagueResetScreen>,
                          public Engine::Injectable<LeagueResetScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/LeagueResetScreen";
  static constexpr const char* PlusMatchPlacement = "League Reset Screen - Plus Match";

  using ConstructDeps = Engine::Deps<GamePopupManager, Engine::Optional<IScreenAds>, Controller::Game::LevelController,
                                     Controller::Game::MatchUpController>;
  // The optional ads pointer is second here, not last or in the middle as in the other screens,
  // following this class's own ConstructDeps.
  void Construct(Vennik::PopupSystem::Scripts::PopupManager& popupManager, IScreenAds* adsController,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::MatchUpController& matchUpController);
  // Order is home, restart, plus match; again nothing but position tells the buttons apart.
  void SetReferences(Engine::UI::Button* goHomeButton, Engine::UI::Button* restartLeagueButton,
                     Engine::UI::Button* plusMatchButton);

  void Awake() override;

  void OnPlusMatchButtonClicked();
  void OnResetButtonClicked();
  void OnGoHomeButtonClicked();

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Button> _goHomeButton, _restartLeagueButton, _plusMatchButton;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  IScreenAds* _adsController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  Engine::RoutineHandle _buttonEnableRoutine;
  bool _leaving = false;
  bool _isDuringRewardedAd = false;  // a video for one more match is showing
};

// Free functions, so a caller can create a screen under a parent transform without knowing its
// widgets or calling SetReferences itself.
Engine::GameObject* BuildWinScreen(Engine::Transform* parent);
Engine::GameObject* BuildFailScreen(Engine::Transform* parent);
Engine::GameObject* BuildLeagueFailScreen(Engine::Transform* parent);
Engine::GameObject* BuildLeagueResetScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::WinScreen>;
// An extern template stops each including file from instantiating these members itself. Every line
// therefore needs a matching explicit instantiation in one source file, or the link fails; a new
// screen needs both.
extern template class Engine::Injectable<Core::UI::Screen::FailScreen>;
extern template class Engine::Injectable<Core::UI::Screen::LeagueFailScreen>;
extern template class Engine::Injectable<Core::UI::Screen::LeagueResetScreen>;

/*
 * Declares four popups that receive their services through Construct and, where they keep widgets,
 * those through SetReferences. In each class the ConstructDeps list names the same types in the
 * same order as Construct's parameters, so the two must change together. UiController opens three
 * of them when a tournament match ends: RoundLoseScreen after a loss, TournamentWinScreen after a
 * win in round 3, RoundWinScreen after any other win. The Build functions create the screen
 * objects under a given parent.
 */
#pragma once
// The tournament: the bracket with Enter and Start, the round-won and round-lost screens, and the
// prize screen after the final.

#include <map>
#include <vector>

#include "engine/di/di_container.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/notices/notice_manager.h"
#include "framework/popups/popup.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"

namespace Core::Controller::Game {
// Forward declarations are enough here, because these types appear only as references, pointers
// and template arguments. Code that injects the screens or calls the controllers has to include
// the full definitions.
class LevelController;
class MatchUpController;
class CurrencyController;
class TournamentController;
}  // namespace Core::Controller::Game
namespace Core::UI::View {
class MatchUpView;
}

namespace Core::UI::Screen {

// Reaches the result screens as a pointer, while the required services arrive as references: its
// entry in their ConstructDeps is Engine::Optional, so it may be null and needs a check before
// use.
class IScreenAds;

// The class passes itself to both bases, which types the popup and its injection by the concrete
// screen. The popup manager also works by type, as in Open<RoundWinScreen>(), so a screen needs a
// class of its own and no name lookup.
class TournamentScreen : public Vennik::PopupSystem::Scripts::Popup<TournamentScreen>,
                         public Engine::Injectable<TournamentScreen> {
 public:
  // Ties the type to its builder: the same string has to reach the template registry and the popup
  // manager's RegisterTemplate, or opening the type finds nothing to build.
  static constexpr const char* TemplatePath = "Screens/TournamentScreen";
  static constexpr const char* NotEnoughCoinText = "Not Enough Coin!";

  using ConstructDeps =
      Engine::Deps<Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Engine::WithId<Vennik::Notices::NoticeManager, Data::BindingIds::GameNoticeManager>,
                   Controller::Game::CurrencyController, Controller::Game::TournamentController,
                   Controller::Game::MatchUpController>;
  // The component is created without arguments and gets its services afterwards, which is why the
  // members behind these references are pointers that start as null. Nothing that runs before
  // Construct may use them.
  void Construct(Vennik::PopupSystem::Scripts::PopupManager& popupManager, Vennik::Notices::NoticeManager& notices,
                 Controller::Game::CurrencyController& currencyController,
                 Controller::Game::TournamentController& tournamentController,
                 Controller::Game::MatchUpController& matchUpController);
  // Carries raw widget pointers from whoever builds the screen into SetReferences. Every pointer
  // defaults to null, so a builder may fill in only the widgets it has.
  struct References {
    Engine::UI::Text* rankNameText = nullptr;
    Engine::UI::Text* enterFeeText = nullptr;
    Engine::UI::Text* prizeText = nullptr;
    Engine::UI::Button* enterButton = nullptr;
    Engine::UI::Button* startButton = nullptr;
    // Round number to that round's cards in order, the same two values that Card takes. Being a
    // map, it does not need rounds to start at zero or to follow one another without gaps.
    std::map<int, std::vector<View::MatchUpView*>> roundMatchUps;
  };
  void SetReferences(const References& references);

  void Awake() override;
  void Start() override;

  void OnEnterButtonClicked();
  void OnStartButtonClicked();
  void OnHomeButtonPressed();
  void SetupMatchUps();

  // Gives out a raw pointer although the cards are kept as handles. Use it at once and ask again
  // later, because a stored pointer would not notice that its card was destroyed.
  View::MatchUpView* Card(int round, int index) const;

 protected:
  void OnCloseBegan() override;

 private:
  // Handles, not pointers: a handle reads as null once its object is gone, so a widget destroyed
  // before the screen can be detected. Go through Get and test the result.
  Engine::Handle<Engine::UI::Text> _rankNameText, _enterFeeText, _prizeText;
  Engine::Handle<Engine::UI::Button> _enterButton, _startButton;
  // The same shape as References::roundMatchUps, with each raw pointer turned into a handle.
  std::map<int, std::vector<Engine::Handle<View::MatchUpView>>> _roundMatchUps;
  // A list, since several card animations can be held at a time; RoundLoseScreen needs just one
  // such handle for its button.
  std::vector<Engine::RoutineHandle> _matchUpAnimationRoutines;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Vennik::Notices::NoticeManager* _notices = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Controller::Game::TournamentController* _tournamentController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  bool _leaving = false;
};

// Shown 1.5 seconds after a won match in round 1 or 2; a win in round 3 goes to
// TournamentWinScreen instead. It keeps no widgets, so unlike the other screens here it has no
// SetReferences.
class RoundWinScreen : public Vennik::PopupSystem::Scripts::Popup<RoundWinScreen>,
                       public Engine::Injectable<RoundWinScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/RoundWinScreen";
  using ConstructDeps =
      Engine::Deps<Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::TournamentController, Engine::Optional<IScreenAds>>;
  void Construct(Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::TournamentController& tournamentController, IScreenAds* adsController);
  void Awake() override;
  void OnNextMatchButtonClicked();

 protected:
  void OnCloseBegan() override;

 private:
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::TournamentController* _tournamentController = nullptr;
  IScreenAds* _adsController = nullptr;
  bool _leaving = false;
};

// Shown after a loss in any round, the final included, because the router tests for a loss before
// it looks at the round. It is the only result screen here that also takes the level and match-up
// controllers.
class RoundLoseScreen : public Vennik::PopupSystem::Scripts::Popup<RoundLoseScreen>,
                        public Engine::Injectable<RoundLoseScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/RoundLoseScreen";
  static constexpr const char* RevivePlacement = "Round Lose Screen - Revive";
  using ConstructDeps =
      Engine::Deps<Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::TournamentController, Controller::Game::LevelController,
                   Controller::Game::MatchUpController, Engine::Optional<IScreenAds>>;
  void Construct(Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::TournamentController& tournamentController,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController);
  void SetReferences(Engine::UI::Text* roundText, Engine::UI::Button* giveUpButton, Engine::UI::Button* reviveButton);
  void Awake() override;
  void OnReviveButtonClicked();
  void OnGiveUpButtonClicked();

  // The round's words: 1 "AT QUARTER FINAL", 2 "AT SEMI FINAL", 3 "AT FINAL"; empty otherwise.
  static const char* RoundText(int round);

 protected:
  void OnOpenBegan() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Text> _roundText;
  Engine::Handle<Engine::UI::Button> _giveUpButton, _reviveButton;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::TournamentController* _tournamentController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  IScreenAds* _adsController = nullptr;
  bool _isDuringRewardedAd = false;
  bool _leaving = false;
  Engine::RoutineHandle _giveUpButtonEnableRoutine;
};

// Reached only by a win while the tournament's CurrentRound equals UiController::FinalRound, which
// is 3.
class TournamentWinScreen : public Vennik::PopupSystem::Scripts::Popup<TournamentWinScreen>,
                            public Engine::Injectable<TournamentWinScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/TournamentWinScreen";
  using ConstructDeps =
      Engine::Deps<Controller::Game::CurrencyController, Controller::Game::TournamentController,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Engine::Optional<IScreenAds>>;
  // The currency controller comes first and the popup manager third, unlike the other screens,
  // where the popup manager leads. Keep this in step with the ConstructDeps above.
  void Construct(Controller::Game::CurrencyController& currencyController,
                 Controller::Game::TournamentController& tournamentController,
                 Vennik::PopupSystem::Scripts::PopupManager& popupManager, IScreenAds* adsController);
  void SetReferences(Engine::UI::Text* prizeAmountText);
  void Awake() override;
  void Start() override;
  void OnClaimButtonClicked();

 protected:
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Text> _prizeAmountText;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Controller::Game::TournamentController* _tournamentController = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  IScreenAds* _adsController = nullptr;
  bool _leaving = false;
};

// "PRIZE {0}" with the amount.
std::string PrizeText(int prize);

// These four have the shape that the template registry takes for a builder, a parent transform in
// and the new object out, so each can be registered directly under its screen's TemplatePath.
Engine::GameObject* BuildTournamentScreen(Engine::Transform* parent);
Engine::GameObject* BuildRoundWinScreen(Engine::Transform* parent);
Engine::GameObject* BuildRoundLoseScreen(Engine::Transform* parent);
Engine::GameObject* BuildTournamentWinScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::TournamentScreen>;
// Each of these lines stops other source files from instantiating the template themselves, so
// exactly one source file must hold the matching explicit instantiation, or the program fails to
// link. A new screen needs a line here and its counterpart there.
extern template class Engine::Injectable<Core::UI::Screen::RoundWinScreen>;
extern template class Engine::Injectable<Core::UI::Screen::RoundLoseScreen>;
extern template class Engine::Injectable<Core::UI::Screen::TournamentWinScreen>;

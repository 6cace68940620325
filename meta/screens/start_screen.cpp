/*
 * Runs the main menu and builds its template in code. BuildStartScreen creates the widgets, binds
 * their clicks, passes the ones needed later to SetReferences and then injects the services. When
 * the popup opens, OnOpenBegan fills the nickname and flag from the user data and starts listening
 * for flag picks; closing or destroying the screen ends that listening. Play and Tournament go
 * through Leave with one shared flag, while Store, Formation, Settings and the flag button open
 * their popups without it.
 */
#include "meta/screens/start_screen.h"

#include "engine/ui/rect_transform.h"
#include "framework/popups/animation_strategies.h"
#include "game/data/game_mode.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "game/signals/signals.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/league_pips.h"
#include "meta/screens/menu_screens.h"
#include "meta/screens/screen_kit.h"
#include "meta/screens/store_screens.h"
#include "meta/screens/tournament_screens.h"
#include "meta/user/user_data_controller.h"
#include "meta/views/screen_pool_items.h"

namespace Core::UI::Screen {

using Vennik::PopupSystem::Scripts::PopupManager;

void StartScreen::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                            Data::FlagContainer& flagContainer, PopupManager& popupManager,
                            Controller::Game::LevelController& levelController,
                            Data::User::UserDataController& userDataController,
                            Controller::Game::MatchUpController& matchUpController) {
  // The services are borrowed, not owned. They stay null until this runs, which is why the
  // handlers test them before use.
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _flagContainer = &flagContainer;
  _popupManager = &popupManager;
  _levelController = &levelController;
  _userDataController = &userDataController;
  _matchUpController = &matchUpController;
}

void StartScreen::SetReferences(Engine::UI::Image* flagImage, Engine::UI::Text* nicknameInputField,
                                Engine::UI::Button* formationButton, Engine::UI::Button* startButton) {
  _flagImage = Engine::Handle<Engine::UI::Image>(flagImage);
  _nicknameInputField = Engine::Handle<Engine::UI::Text>(nicknameInputField);
  // The input is looked up on the text's own object. A template with a plain text leaves this
  // handle empty, and OnOpenBegan then writes to the text instead.
  _nicknameInput = Engine::Handle<Engine::UI::InputField>(
      nicknameInputField ? nicknameInputField->gameObject()->GetComponent<Engine::UI::InputField>() : nullptr);
  _formationButton = Engine::Handle<Engine::UI::Button>(formationButton);
  _startButton = Engine::Handle<Engine::UI::Button>(startButton);
}

void StartScreen::Awake() {
  SetAnimationStrategy(std::make_shared<Vennik::PopupSystem::Scripts::TweenPopupAnimation>());
}

void StartScreen::OnEnable() {
  if (OnEnabled) OnEnabled.Invoke();
}

void StartScreen::OnDisable() {
  if (OnDisabled) OnDisabled.Invoke();
}

void StartScreen::OnDestroy() { Unsubscribe(); }

void StartScreen::OnOpenBegan() {
  Popup<StartScreen>::OnOpenBegan();
  // Without user data the nickname and the flag keep what the template shows.
  if (_userDataController) {
    const std::string& nickname = _userDataController->Profile().Nickname;
    // Showing the stored name is no edit: the field changes without its event.
    if (auto* input = _nicknameInput.Get())
      input->SetTextWithoutNotify(nickname);
    else if (auto* field = _nicknameInputField.Get())
      field->SetText(nickname);
  }
  // With formations switched off, the start button takes the midpoint between the two and the
  // formation button is hidden. From the template's heights of -300 and -500 it lands at (-300 +
  // -500) * 0.5 = -400. The x position is untouched.
  if (_gameSettings && !_gameSettings->FormationEnabled) {
    auto* formation = _formationButton.Get();
    auto* start = _startButton.Get();
    // The midpoint needs both buttons, so if either is gone the layout stays as it is.
    if (formation && start) {
      auto* formationRect = Engine::UI::RectTransform::Of(formation->gameObject());
      auto* startRect = Engine::UI::RectTransform::Of(start->gameObject());
      Engine::Vector2 p = startRect->anchoredPosition();
      p.y = (p.y + formationRect->anchoredPosition().y) * 0.5f;
      startRect->SetAnchoredPosition(p);
      formation->gameObject()->SetActive(false);
    }
  }
  if (_flagContainer && _userDataController) {
    int index = _userDataController->Earning().FlagIndex;
    auto* image = _flagImage.Get();
    // A stored index outside the catalogue keeps the template's picture.
    if (image && index >= 0 && index < static_cast<int>(_flagContainer->Flags.size()))
      image->SetSprite(_flagContainer->Flags[index].Path);
  }
  // An earlier subscription is dropped first. Otherwise its token would be overwritten below and
  // that listener could no longer be removed.
  Unsubscribe();
  Engine::Handle<StartScreen> self(this);
  // OnClicked belongs to the item class, not to one item, so it can fire after this screen is
  // gone. The handle then yields null and the click does nothing.
  _flagToken = View::FlagButtonItemView::OnClicked.Add([self](Data::Sprite sprite) {
    if (StartScreen* s = self.Get()) s->FlagButtonItemView_OnClicked(sprite);
  });
}

void StartScreen::OnClosed() {
  // The listener goes before the base class finishes the close, so a flag picked later no longer
  // changes this copy.
  Unsubscribe();
  Popup<StartScreen>::OnClosed();
}

void StartScreen::Unsubscribe() {
  // A zero token means not subscribed. Resetting it makes a second call do nothing, which matters
  // because opening, closing and destruction each call this.
  if (_flagToken) View::FlagButtonItemView::OnClicked.Remove(_flagToken);
  _flagToken = 0;
}

// Updates only the picture on this screen; the chosen index is not stored here.
void StartScreen::FlagButtonItemView_OnClicked(const Data::Sprite& sprite) {
  if (auto* image = _flagImage.Get()) image->SetSprite(sprite.Path);
}

void StartScreen::OnPlayButtonClicked() {
  // One start per copy, even if a click slips past the popup's interactable gate.
  if (!_matchUpController || !_levelController) return;
  // The action captures the two controllers instead of the screen, so it does not need the screen
  // to exist when it runs.
  Controller::Game::MatchUpController* matchUp = _matchUpController;
  Controller::Game::LevelController* level = _levelController;
  Leave(this, _startRequested, [matchUp, level] { StartNextQuickMatch(*matchUp, *level); });
}

void StartScreen::OnTournamentButtonClicked() {
  if (!_popupManager) return;
  PopupManager* popups = _popupManager;
  // Uses the same _startRequested flag as Play, so the two ways out share one request per copy.
  Leave(this, _startRequested, [popups] { popups->Open<TournamentScreen>(); });
}

void StartScreen::OnStoreButtonClicked() {
  // A click that arrives while the screen is closing is ignored, as it is in the three handlers
  // below.
  if (_popupManager && !IsClosing()) _popupManager->Open<StoreScreen>();
}

void StartScreen::OnFormationButtonClicked() {
  if (_popupManager && !IsClosing()) _popupManager->Open<FormationScreen>();
}

void StartScreen::OnSettingsButtonClicked() {
  if (_popupManager && !IsClosing()) _popupManager->Open<SettingsScreen>();
}

void StartScreen::OnFlagButtonClicked() {
  if (_popupManager && !IsClosing()) _popupManager->Open<FlagScreen>();
}

void StartScreen::OnNicknameInputFieldChanged(const std::string& value) {
  if (!_userDataController) return;
  // The name is stored and saved before the signal goes out, so a listener that reads the profile
  // already finds the new one. The value is taken as it comes, empty text included. Without a
  // signal bus it is still saved.
  _userDataController->Profile().Nickname = value;
  _userDataController->Save();
  if (_signalBus) _signalBus->TryFire(Signals::Common::NicknameChangedSignal{_userDataController->Profile().Nickname});
}

Engine::GameObject* BuildStartScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  StartScreen* screen = MakeScreenRoot<StartScreen>(parent, "StartScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root, {0.1f, 0.3f, 0.5f, 1.0f});
  // The text and its input field share one object, which is what lets SetReferences find the field
  // from the text alone.
  Engine::UI::Text* nickname = ScreenText(root, "NicknameInputField", {0, 700});
  auto* nicknameInput = nickname->gameObject()->AddComponent<Engine::UI::InputField>();
  nicknameInput->SetCharacterLimit(StartScreen::NicknameCharacterLimit);
  nicknameInput->SetTextComponent(nickname);
  auto flag = B::MakeButton("FlagButton", root, {-380, 700}, {160, 110}, {1, 1, 1, 1});
  Engine::Handle<StartScreen> self(screen);
  // The listeners hold a handle rather than the raw pointer, so a click after the screen's
  // destruction finds null.
  flag.button->onClick.AddListener([self] {
    if (StartScreen* s = self.Get()) s->OnFlagButtonClicked();
  });
  // Stored as typed, keystroke by keystroke.
  nicknameInput->onValueChanged.AddListener([self](const std::string& value) {
    if (StartScreen* s = self.Get()) s->OnNicknameInputFieldChanged(value);
  });
  Engine::UI::Button* play =
      ScreenButton(screen, root, "PlayButton", "PLAY", {0, -300}, &StartScreen::OnPlayButtonClicked);
  Engine::UI::Button* formation =
      ScreenButton(screen, root, "FormationButton", "FORMATION", {0, -500}, &StartScreen::OnFormationButtonClicked);
  ScreenButton(screen, root, "TournamentButton", "TOURNAMENT", {0, -100}, &StartScreen::OnTournamentButtonClicked);
  ScreenButton(screen, root, "StoreButton", "STORE", {-300, -750}, &StartScreen::OnStoreButtonClicked);
  ScreenButton(screen, root, "SettingsButton", "SETTINGS", {300, -750}, &StartScreen::OnSettingsButtonClicked);
  View::BuildCoinAmountView(root, {330, 850});
  View::BuildLeagueStatsView(root, {0, 420});
  // Both buttons have the same type, so swapping them would compile and then hide Play when
  // formations are off. The references are set before injection, so the widgets are in place when
  // the services arrive.
  screen->SetReferences(flag.image, nickname, formation, play);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// Supplies the one instantiation that the header's extern declaration promises; without it, code
// using these members would have nothing to link to.
template class Engine::Injectable<Core::UI::Screen::StartScreen>;

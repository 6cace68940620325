/*
 * Declares the main menu popup, the list of services it needs and the function that builds its
 * template. Services arrive through Construct and are held as plain pointers, while widgets arrive
 * through SetReferences and are held as handles. The popup hooks and the click handlers meet in
 * two pieces of state: the token of the flag listener and the flag that marks a requested start.
 */
#pragma once
// The main menu: Play, Tournament, Store, Formation, Settings, the flag and the nickname.

#include <string>

#include "engine/di/di_container.h"
#include "engine/input/input_field.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/flag_container.h"
#include "game/data/game_settings.h"
#include "game/data/sprite.h"

namespace Core::Controller::Game {
// Pointers and references need no more than these names, so the full controller headers are
// included only in the source file.
class LevelController;
class MatchUpController;
}  // namespace Core::Controller::Game
namespace Core::Data::User {
class UserDataController;
}

namespace Core::UI::Screen {

class StartScreen : public Vennik::PopupSystem::Scripts::Popup<StartScreen>, public Engine::Injectable<StartScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/StartScreen";
  // What the nickname field takes, in characters.
  static constexpr int NicknameCharacterLimit = 20;
  // Both actions are static, so listeners are shared by all copies of the screen. They pass no
  // argument, so a listener is not told which copy was enabled or disabled.
  static inline Vennik::Extensions::MulticastAction<> OnEnabled;
  static inline Vennik::Extensions::MulticastAction<> OnDisabled;

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Data::GameSettings, Data::FlagContainer,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::LevelController, Data::User::UserDataController,
                   Controller::Game::MatchUpController>;
  // The parameters follow the order of ConstructDeps above; a change to one list needs the same
  // change in the other.
  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, Data::FlagContainer& flagContainer,
                 Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::LevelController& levelController, Data::User::UserDataController& userDataController,
                 Controller::Game::MatchUpController& matchUpController);

  // Template references.
  void SetReferences(Engine::UI::Image* flagImage, Engine::UI::Text* nicknameInputField,
                     Engine::UI::Button* formationButton, Engine::UI::Button* startButton);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void OnPlayButtonClicked();
  void OnTournamentButtonClicked();
  void OnStoreButtonClicked();
  void OnFormationButtonClicked();
  void OnSettingsButtonClicked();
  void OnFlagButtonClicked();
  void OnNicknameInputFieldChanged(const std::string& value);

  // Null when the template gave no such widget or the widget has since been destroyed, so callers
  // must test the result.
  const Engine::UI::Image* FlagImage() const { return _flagImage.Get(); }
  const Engine::UI::Text* NicknameField() const { return _nicknameInputField.Get(); }
  // The editable field over the nickname text, when the template has one.
  Engine::UI::InputField* NicknameInput() const { return _nicknameInput.Get(); }

 protected:
  // Both overrides also call the base version, which must stay so for the popup's own open and
  // close handling to run.
  void OnOpenBegan() override;
  void OnClosed() override;

 private:
  void FlagButtonItemView_OnClicked(const Data::Sprite& sprite);
  void Unsubscribe();

  // Each handle is resolved at the moment of use and tested for null, because a widget can be
  // destroyed apart from this object's fields.
  Engine::Handle<Engine::UI::Image> _flagImage;
  Engine::Handle<Engine::UI::Text> _nicknameInputField;
  Engine::Handle<Engine::UI::InputField> _nicknameInput;
  Engine::Handle<Engine::UI::Button> _formationButton;
  Engine::Handle<Engine::UI::Button> _startButton;

  // Borrowed services, null until Construct has run.
  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  Data::FlagContainer* _flagContainer = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _popupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Data::User::UserDataController* _userDataController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  // Zero stands for no listener; Unsubscribe relies on this.
  int _flagToken = 0;
  // Handed to Leave by both Play and Tournament. Nothing in this class sets it back to false, so a
  // fresh start needs a fresh copy.
  bool _startRequested = false;
};

// The start screen's template: a root under `parent` with its buttons named as the player sees them.
Engine::GameObject* BuildStartScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::StartScreen>;

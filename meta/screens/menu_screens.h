/*
 * Declares the settings, flag and rating popups and the functions that build them. Each keeps its
 * widgets in handles that may turn null, and does its work in the open and close hooks it
 * overrides. Only FlagScreen lists injected dependencies; the other two take just widgets through
 * SetReferences. Listener tokens and routine handles are stored so that the closing or destroying
 * hooks can undo what the opening ones set up.
 */
#pragma once
// The small menus: settings (vibration and the privacy entries), the flag picker and rate-us.

#include <string>
#include <vector>

#include "engine/di/di_container.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "framework/popups/popup.h"
#include "framework/ui/toggle.h"
#include "game/data/flag_container.h"
#include "meta/user/user_data_controller.h"
#include "meta/views/screen_pool_items.h"

namespace Core::UI::Screen {

class SettingsScreen : public Vennik::PopupSystem::Scripts::Popup<SettingsScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/SettingsScreen";
  static constexpr const char* ConsentButtonLabel = "CONSENT SETTINGS";
  static constexpr const char* PrivacyButtonLabel = "PRIVACY OPTIONS";
  // Named fields keep the two buttons of the same type from being swapped unnoticed, as they could
  // be in a plain argument list. A field left out stays null and its feature is skipped.
  struct References {
    Vennik::UI::Toggle* vibrationToggle = nullptr;
    Engine::UI::Button* consentSettingsButton = nullptr;
    Engine::UI::Button* privacySettingsButton = nullptr;
    Engine::GameObject* noInternetWidget = nullptr;
  };
  void SetReferences(const References& references);

  void Awake() override;
  void OnDestroy() override;

  void OnBackButtonClicked();
  void OnVibrationToggleChanged(bool value);
  // Called at each opening, and public so that the button can also be refreshed while the screen
  // is open.
  void SetCMPButtonActiveState();
  void OnShowGDPRButtonClick();
  void OnShowCMPButtonClicked();
  void OnCMPCompleted();
  void OnCMPInternetFailed();

 protected:
  void OnOpenBegan() override;

 private:
  Engine::Handle<Vennik::UI::Toggle> _vibrationToggle;
  Engine::Handle<Engine::UI::Button> _consentSettingsButton, _privacySettingsButton;
  Engine::Handle<Engine::GameObject> _noInternetWidget;
  // Tokens from the click listeners added in Awake; OnDestroy passes them back to detach those
  // listeners.
  int _consentToken = 0, _privacyToken = 0;
};

class FlagScreen : public Vennik::PopupSystem::Scripts::Popup<FlagScreen>, public Engine::Injectable<FlagScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/FlagScreen";
  using ConstructDeps =
      Engine::Deps<Data::User::UserDataController, Data::FlagContainer, View::FlagButtonItemView::Pool>;
  void Construct(Data::User::UserDataController& userDataController, Data::FlagContainer& flagContainer,
                 View::FlagButtonItemView::Pool& pool);
  // Set this before the first opening: Setup places the pooled buttons under this transform, and
  // without it they keep the parent they came with.
  void SetContainer(Engine::Transform* container) { _container = Engine::Handle<Engine::Transform>(container); }

  void Awake() override;
  void OnDestroy() override;
  void Setup();

  // The handles stay valid as a list only until the next Setup or Release, both of which empty it.
  // An entry can also give null if its button was destroyed.
  const std::vector<Engine::Handle<View::FlagButtonItemView>>& ActiveFlagButtons() const { return _activeFlagButtons; }
  // The buttons go back to the pool before the screen's tree is destroyed: taken back later they
  // would stay marked for destruction, inactive for good.
  void Clear() override;

 protected:
  void OnOpenBegan() override;
  void OnClosed() override;

 private:
  void OnClicked(const Data::Sprite& sprite);
  // Drops the click subscription and returns the buttons to the pool. It can be called at any time
  // and any number of times.
  void Release();
  Engine::Handle<Engine::Transform> _container;
  Data::User::UserDataController* _userDataController = nullptr;
  Data::FlagContainer* _flagContainer = nullptr;
  View::FlagButtonItemView::Pool* _pool = nullptr;
  std::vector<Engine::Handle<View::FlagButtonItemView>> _activeFlagButtons;
  // 0 means no subscription to the shared click event.
  int _clickToken = 0;
};

class RateUsScreen : public Vennik::PopupSystem::Scripts::Popup<RateUsScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/RateUsScreen";
  // The store listing the application id is appended to; empty: five stars open nothing.
  static inline std::string StoreListingAddress;

  // The stars must come in order from left to right, since a star's place in the list is compared
  // with the index of the tapped one.
  void SetReferences(Engine::UI::Button* closeButton, std::vector<Engine::UI::Image*> starImages,
                     std::string starFullSprite, std::string starEmptySprite);
  void Awake() override;
  void OnCloseButtonClicked();
  void OnStarButtonClicked(int index);

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Button> _closeButton;
  std::vector<Engine::Handle<Engine::UI::Image>> _starImages;
  std::string _starFullSprite, _starEmptySprite;
  // Kept so that closing early can cancel the delayed appearance of the close button.
  Engine::RoutineHandle _closeEnableRoutine;
  // Set by the first star tap and not cleared again, so one screen object accepts one rating.
  bool _rated = false;
};

Engine::GameObject* BuildSettingsScreen(Engine::Transform* parent);
Engine::GameObject* BuildFlagScreen(Engine::Transform* parent);
Engine::GameObject* BuildRateUsScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::FlagScreen>;

/*
 * Declares three popup screens that offer a prize, with a free builder function for each. A screen
 * gets its services through Construct and its widgets through SetReferences, so both calls have to
 * come before it can do its work. Widgets are kept as engine handles, services as raw pointers
 * that start null and are not owned, so the services must outlive the screen. The ad service is
 * optional in all three dependency lists, which is why it arrives as a pointer that may be null
 * while the other services arrive as references.
 */
#pragma once
// The prize screens that may follow a win: a coin gift box, a hidden store item and a formation.

#include "engine/animation/animator.h"
#include "engine/di/di_container.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/popups/popup.h"
#include "game/data/reward_settings.h"
#include "game/data/store_container.h"

namespace Core::Controller::Game {
// Names are enough here because the header holds only pointers and references to these
// controllers. Code that calls into them needs their full headers.
class CurrencyController;
class RewardController;
class StoreController;
class FormationController;
}  // namespace Core::Controller::Game

namespace Core::UI::Screen {

class IScreenAds;

class GiftScreen : public Vennik::PopupSystem::Scripts::Popup<GiftScreen>, public Engine::Injectable<GiftScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/GiftScreen";
  static constexpr const char* ClaimPlacement = "GiftScreen - Claim Coin";
  // Hashed once at start-up and kept as a number, so the animator need not be addressed by string.
  // Being inline, it can be defined in the header without clashing between source files.
  static inline const int32_t Open = Engine::Animator::StringToHash("Open");

  using ConstructDeps = Engine::Deps<Engine::Optional<IScreenAds>, Controller::Game::RewardController,
                                     Controller::Game::CurrencyController>;
  // The parameters follow the order of ConstructDeps, with the optional entry as the pointer.
  // Change the two together.
  void Construct(IScreenAds* adsController, Controller::Game::RewardController& rewardController,
                 Controller::Game::CurrencyController& currencyController);
  // Raw pointers only for the handover: the screen keeps a handle for each of these fields. A
  // field the caller leaves out stays null.
  struct References {
    Engine::GameObject* giftPanel = nullptr;
    Engine::UI::Text* coinAmountText = nullptr;
    Engine::GameObject* giftIdle = nullptr;
    Engine::Animator* giftOpenAnimator = nullptr;
    Engine::UI::Button* claimButton = nullptr;
    Engine::UI::Button* loseItButton = nullptr;
  };
  void SetReferences(const References& references);

  void Awake() override;
  void Start() override;
  void OnClaimButtonClicked();
  void OnLoseItButtonClicked();

 protected:
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  void OpenBox();
  Engine::Handle<Engine::GameObject> _giftPanel, _giftIdle;
  Engine::Handle<Engine::Animator> _giftOpenAnimator;
  Engine::Handle<Engine::UI::Text> _coinAmountText;
  Engine::Handle<Engine::UI::Button> _claimButton, _loseItButton;
  IScreenAds* _adsController = nullptr;
  Controller::Game::RewardController* _rewardController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  // Starts true, so a screen that has not begun an ad does not look as if it were waiting for one.
  bool _isAdFinished = true;
  bool _claimed = false;
  Engine::RoutineHandle _loseItEnableRoutine;
};

class StoreGiftScreen : public Vennik::PopupSystem::Scripts::Popup<StoreGiftScreen>,
                        public Engine::Injectable<StoreGiftScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/StoreGiftScreen";
  static constexpr const char* ClaimPlacement = "Store Gift Screen - Claim Coin";

  using ConstructDeps =
      Engine::Deps<Engine::Optional<IScreenAds>, Controller::Game::StoreController, Data::StoreContainer>;
  void Construct(IScreenAds* adsController, Controller::Game::StoreController& storeController,
                 Data::StoreContainer& storeContainer);
  // Carries two panels and two pairs of buttons: claim or lose it, then use or no thanks.
  struct References {
    Engine::GameObject* giftPanel = nullptr;
    Engine::GameObject* questionPanel = nullptr;
    Engine::UI::Button* claimButton = nullptr;
    Engine::UI::Button* loseItButton = nullptr;
    Engine::UI::Button* useButton = nullptr;
    Engine::UI::Button* noThanksButton = nullptr;
    Engine::UI::Image* giftIcon = nullptr;
    Engine::UI::Image* cupIcon = nullptr;
    Engine::UI::Image* skinIcon = nullptr;
  };
  void SetReferences(const References& references);

  void Awake() override;
  void Start() override;
  // Cups and skins have separate setup calls, since an id alone does not say which kind of item it
  // belongs to.
  void SetupCupGift(int id);
  void SetupSkinGift(int id);
  void OnClaimButtonClicked();
  void OnLoseItButtonClicked();
  void OnUseButtonClicked();
  void OnNoThanksButtonClicked();

  // Read this together with IsCupGift: the same number could stand for a cup or for a skin.
  int GiftId() const { return _giftId; }
  bool IsCupGift() const { return _isCupGift; }

 protected:
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  // Leaves with the revealed gift owned; `choose` also puts it to use.
  void LeaveOwningGift(bool choose);
  Engine::Handle<Engine::GameObject> _giftPanel, _questionPanel;
  Engine::Handle<Engine::UI::Button> _claimButton, _loseItButton, _useButton, _noThanksButton;
  Engine::Handle<Engine::UI::Image> _giftIcon, _cupIcon, _skinIcon;
  IScreenAds* _adsController = nullptr;
  Controller::Game::StoreController* _storeController = nullptr;
  Data::StoreContainer* _storeContainer = nullptr;
  bool _isCupGift = false;
  // The -1 start keeps 0 free to be a real id.
  int _giftId = -1;
  bool _isAdFinished = true;
  bool _revealed = false;
  bool _leaving = false;
  Engine::RoutineHandle _loseItEnableRoutine;
};

class FormationPrizeScreen : public Vennik::PopupSystem::Scripts::Popup<FormationPrizeScreen>,
                             public Engine::Injectable<FormationPrizeScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/FormationPrizeScreen";
  static constexpr const char* IsFormationGivenInFirstTimeKey = "IsFormationGivenInFirstTimeKey";
  static constexpr const char* ClaimPlacement = "Formation Gift Screen - Claim";

  using ConstructDeps = Engine::Deps<Data::RewardSettings, Controller::Game::RewardController,
                                     Engine::Optional<IScreenAds>, Controller::Game::FormationController>;
  // The ad service is third here, not first as in the other two screens, matching this screen's
  // own ConstructDeps.
  void Construct(Data::RewardSettings& rewardSettings, Controller::Game::RewardController& rewardController,
                 IScreenAds* adsController, Controller::Game::FormationController& formationController);
  // Three buttons of the same type stand side by side, so swapped arguments would still compile.
  void SetReferences(Engine::UI::Image* formationIcon, Engine::UI::Button* claimButton, Engine::UI::Button* useButton,
                     Engine::UI::Button* noThanksButton);

  void Awake() override;
  void OnClaimButtonClicked();
  void OnUseButtonClicked();
  void OnNoThanksButtonClicked();

 protected:
  // This screen hooks OnOpenBegan, where the other two hook OnOpened.
  void OnOpenBegan() override;
  void OnCloseBegan() override;

 private:
  // Owns and chooses the next gift formation; false when there was none to give.
  bool GetFormation();
  Engine::Handle<Engine::UI::Image> _formationIcon;
  Engine::Handle<Engine::UI::Button> _claimButton, _useButton, _noThanksButton;
  Data::RewardSettings* _rewardSettings = nullptr;
  Controller::Game::RewardController* _rewardController = nullptr;
  IScreenAds* _adsController = nullptr;
  Controller::Game::FormationController* _formationController = nullptr;
  // The opposite sense to _isAdFinished in the other screens: false is the resting state here.
  bool _isDuringRewardedAdShow = false;
  Engine::RoutineHandle _noThanksEnableRoutine;
};

Engine::GameObject* BuildGiftScreen(Engine::Transform* parent);
Engine::GameObject* BuildStoreGiftScreen(Engine::Transform* parent);
Engine::GameObject* BuildFormationPrizeScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::GiftScreen>;
// Keeps including files from instantiating the template themselves. One source file must hold the
// matching explicit instantiation, or linking fails.
extern template class Engine::Injectable<Core::UI::Screen::StoreGiftScreen>;
extern template class Engine::Injectable<Core::UI::Screen::FormationPrizeScreen>;

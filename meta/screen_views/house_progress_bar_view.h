#pragma once
// The bar at the top of the in-game and win screens: the house title, one step per level of the
// house, and the coin and formation gift markers. On the win screen it fills one more step.

#include "engine/core/component.h"
#include "engine/di/di_container.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/ui/step_slider.h"
#include "game/data/binding_ids.h"
#include "framework/popups/popup_manager.h"
#include "game/data/game_settings.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "meta/store/reward_controller.h"

namespace Core::Data {
struct GameSettings;
}
namespace Core::Controller::Game {
class LevelController;
class BonusLevelController;
class RewardController;
}  // namespace Core::Controller::Game
namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::UI::View {

class HouseProgressBarView : public Engine::Component, public Engine::Injectable<HouseProgressBarView> {
 public:
  static constexpr const char* TutorialTitle = "TUTORIAL";
  static constexpr const char* BonusTitle = "BONUS STAGE";
  static constexpr const char* CompletedTitle = "COMPLETED";
  static constexpr float FillDelay = 0.5f;
  static constexpr float FillDuration = 0.75f;
  // The screen the bar animates on, recognised by its type's name.
  static constexpr const char* WinScreenName = "WinScreen";

  Engine::Handle<Vennik::UI::StepSlider> _progressStepSlider;
  Engine::Handle<Engine::UI::RectTransform> _coinPrizeRect;
  Engine::Handle<Engine::UI::RectTransform> _formationPrizeRect;
  Engine::Handle<Engine::UI::Text> _houseNoText;

  using ConstructDeps =
      Engine::Deps<Data::GameSettings,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::LevelController, Controller::Game::BonusLevelController,
                   Controller::Game::RewardController>;
  void Construct(Data::GameSettings& gameSettings, Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::BonusLevelController& bonusLevelController,
                 Controller::Game::RewardController& rewardController);
  void Start() override;

  Vennik::UI::StepSlider* ProgressStepSlider() const { return _progressStepSlider.Get(); }
  int HouseIndex() const;
  // "HOUSE {0}" or "WORLD {0}" with the house index.
  std::string HouseTitle() const;

 private:
  bool IsOnWinScreen() const;
  void SetGiftMarkers();
  void SetupTitleAndBar();
  void PlaceMarkers();

  Data::GameSettings* _gameSettings = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _gamePopupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::BonusLevelController* _bonusLevelController = nullptr;
  Controller::Game::RewardController* _rewardController = nullptr;
};

}  // namespace Core::UI::View

#pragma once
// The bar at the top of the in-game and win screens: the house title, one step per level of the
// house, and the coin and formation gift markers placed on it.

#include "engine/di/di_container.h"
#include "engine/ui/text.h"
#include "framework/popups/popup_manager.h"
#include "framework/ui/step_slider.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "meta/store/reward_controller.h"

namespace Core::UI::View {

class HouseProgressBarView : public Engine::Component, public Engine::Injectable<HouseProgressBarView> {
 public:
  using ConstructDeps =
      Engine::Deps<Data::GameSettings,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::LevelController, Controller::Game::BonusLevelController,
                   Controller::Game::RewardController>;
  void Construct(Data::GameSettings& gameSettings, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::BonusLevelController& bonusLevelController,
                 Controller::Game::RewardController& rewardController);
  void SetParts(Vennik::UI::StepSlider* slider, Engine::GameObject* coinPrizeRect,
                Engine::GameObject* formationPrizeRect, Engine::UI::Text* houseNoText);

  void Start() override;

  Vennik::UI::StepSlider* ProgressStepSlider() const { return _progressStepSlider.Get(); }
  Engine::GameObject* CoinPrizeRect() const { return _coinPrizeRect.Get(); }
  Engine::GameObject* FormationPrizeRect() const { return _formationPrizeRect.Get(); }
  Engine::UI::Text* HouseNoText() const { return _houseNoText.Get(); }
  int HouseIndex() const;

 private:
  bool OnWinScreen() const;
  void SetGiftMarkers();
  void SetupTitleAndBar();
  void SetupBar(int progress, int steps);
  void PlaceMarkers();

  Engine::Handle<Vennik::UI::StepSlider> _progressStepSlider;
  Engine::Handle<Engine::GameObject> _coinPrizeRect, _formationPrizeRect;
  Engine::Handle<Engine::UI::Text> _houseNoText;
  Data::GameSettings* _gameSettings = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _gamePopupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::BonusLevelController* _bonusLevelController = nullptr;
  Controller::Game::RewardController* _rewardController = nullptr;
};

// A bar with its parts under `parent`.
HouseProgressBarView* BuildHouseProgressBarView(Engine::GameObject* parent, Engine::Vector2 position);

}  // namespace Core::UI::View

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::View::HouseProgressBarView>;

/*
 * Fills the house title, the stepped bar and the two gift markers once at start, from the objects
 * handed to Construct, which must run before Start. Which house is shown depends on whether a
 * level is under way. Markers are switched on by the gift rules first and placed once the bar has
 * its lines. On the win screen the bar starts at the old progress and a delayed animation adds the
 * step just earned.
 */
#include "meta/screen_views/house_progress_bar_view.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "framework/popups/popup_manager.h"
#include "framework/routines/routine_manager.h"
#include "game/data/game_settings.h"
#include "game/flow/game_modes.h"
#include "game/flow/level_controller.h"
#include "meta/store/reward_controller.h"

namespace Core::UI::View {

void HouseProgressBarView::Construct(Data::GameSettings& gameSettings,
                                     Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager,
                                     Controller::Game::LevelController& levelController,
                                     Controller::Game::BonusLevelController& bonusLevelController,
                                     Controller::Game::RewardController& rewardController) {
  _gameSettings = &gameSettings;
  _gamePopupManager = &gamePopupManager;
  _levelController = &levelController;
  _bonusLevelController = &bonusLevelController;
  _rewardController = &rewardController;
}

// Outside a level the finished house wins: with FinishedHouseIndex 3 the result is 3 even if the
// current house is already 4.
int HouseProgressBarView::HouseIndex() const {
  return _levelController->IsDuringLevel ? _levelController->CurrentHouseIndex() : _levelController->FinishedHouseIndex;
}

bool HouseProgressBarView::IsOnWinScreen() const {
  auto* popup = _gamePopupManager ? _gamePopupManager->CurrentPopup() : nullptr;
  return popup && Engine::SimpleTypeName(typeid(*popup)) == WinScreenName;
}

std::string HouseProgressBarView::HouseTitle() const {
  return std::string(_gameSettings->NewThemeEnabled ? "WORLD " : "HOUSE ") + std::to_string(HouseIndex());
}

void HouseProgressBarView::Start() {
  if (!_levelController || !_gameSettings || !_rewardController) return;
  if (dynamic_cast<Controller::Game::LeagueGameMode*>(_levelController->GetGameMode())) {
    gameObject()->SetActive(false);
    return;
  }
  // A bonus level hides just the bar and keeps its title; the league and tournament cases hide the
  // whole view.
  if (_levelController->IsInBonusLevel() && !IsOnWinScreen())
    if (auto* bar = ProgressStepSlider()) bar->gameObject()->SetActive(false);
  if (_levelController->CurrentGameModeType == Data::GameMode::Tournament) {
    gameObject()->SetActive(false);
    return;
  }
  // Order matters: PlaceMarkers, reached through SetupTitleAndBar, can switch markers off, and
  // running SetGiftMarkers later could turn them on again.
  SetGiftMarkers();
  SetupTitleAndBar();
}

void HouseProgressBarView::SetGiftMarkers() {
  int h = HouseIndex();
  if (auto* formation = _formationPrizeRect.Get())
    formation->gameObject()->SetActive(h != 0 && _rewardController->IsFormationGiftHouse(h) && _gameSettings->FormationEnabled);
  if (auto* coin = _coinPrizeRect.Get())
    coin->gameObject()->SetActive(h != 0 && _rewardController->IsCoinGiftHouse(h) && _gameSettings->GiftEnabled);
}

void HouseProgressBarView::SetupTitleAndBar() {
  bool onWin = IsOnWinScreen();
  if (auto* title = _houseNoText.Get()) {
    if (_levelController->IsInTrainingLevel())
      title->SetText(TutorialTitle);
    else if (_levelController->IsInBonusLevel() && !onWin)
      title->SetText(BonusTitle);
    else
      title->SetText(HouseTitle());
  }
  auto* bar = ProgressStepSlider();
  if (!bar) return;
  // With 4 levels and finished index 2 the bar starts at 2/4 = 0.5 and grows to 3/4 = 0.75; index
  // 3 ends at 1.0 and swaps the title. A house without levels stays at 0.
  if (onWin) {
    int n = _levelController->GetTotalLevelCountInHouse(_levelController->FinishedHouseIndex);
    int p = _levelController->FinishedHouseLevelIndex;
    bar->Setup(n);
    bar->SetFillValue(n > 0 ? static_cast<float>(p) / static_cast<float>(n) : 0.0f);
    PlaceMarkers();
    float target = n > 0 ? static_cast<float>(p + 1) / static_cast<float>(n) : 0.0f;
    // The callbacks run later, when this view may be gone, so they hold a handle and look it up
    // again.
    Engine::Handle<HouseProgressBarView> self(this);
    Vennik::RoutineManager::DoAfterGivenTime(FillDelay, [self, target] {
      auto* view = self.Get();
      if (!view || view->IsDestroyPending() || !view->ProgressStepSlider()) return;
      view->ProgressStepSlider()->AnimateFillValue(target, FillDuration, [self, target] {
        auto* v = self.Get();
        if (!v || v->IsDestroyPending()) return;
        // The tolerance absorbs float rounding; with fewer than 100 levels the step before the
        // last, such as 3/4, stays outside it.
        if (std::fabs(target - 1.0f) < 0.01f)
          if (auto* title = v->_houseNoText.Get()) title->SetText(CompletedTitle);
      });
    });
    return;
  }
  int n = _levelController->GetTotalLevelCountInCurrentHouse();
  int p = _levelController->CurrentHouseLevelIndex();
  bar->Setup(n);
  bar->SetFillValue(n > 0 ? static_cast<float>(p) / static_cast<float>(n) : 0.0f);
  PlaceMarkers();
}

// Needs a bar that exists and has been set up, since the line count and positions are read from
// it. Only x changes: the coin goes to the first line and the formation to the last, each keeping
// its own y.
void HouseProgressBarView::PlaceMarkers() {
  auto* bar = ProgressStepSlider();
  // A one-level house has no separator to put a marker on: the markers stay off its bar.
  if (bar->LineCount() == 0) {
    if (auto* coin = _coinPrizeRect.Get()) coin->gameObject()->SetActive(false);
    if (auto* formation = _formationPrizeRect.Get()) formation->gameObject()->SetActive(false);
    return;
  }
  if (auto* coin = _coinPrizeRect.Get()) {
    Engine::Vector2 at = coin->anchoredPosition();
    coin->SetAnchoredPosition({bar->GetAnchoredPositionOfFirstLine().x, at.y});
  }
  if (auto* formation = _formationPrizeRect.Get()) {
    Engine::Vector2 at = formation->anchoredPosition();
    formation->SetAnchoredPosition({bar->GetAnchoredPositionOfLastLine().x, at.y});
  }
}

}  // namespace Core::UI::View

/*
 * Shows how far the player has come through a house, as a title, a stepped bar and two gift
 * markers. Construct and SetParts must both run before Start, which hides the view in league and
 * tournament modes and otherwise sets the markers, then the title and bar. That order matters,
 * because placing the markers can hide ones that were just switched on. During play the bar stands
 * still at the current level, while on the win screen it starts at the finished level and moves on
 * one step after a short delay.
 */
#include "meta/screens/house_progress_bar_view.h"

#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_builder.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/game_modes.h"
#include "meta/screens/result_screens.h"

namespace Core::UI::View {

void HouseProgressBarView::Construct(Data::GameSettings& gameSettings,
                                     Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                                     Controller::Game::LevelController& levelController,
                                     Controller::Game::BonusLevelController& bonusLevelController,
                                     Controller::Game::RewardController& rewardController) {
  // Only addresses are kept, so these services must outlive the view.
  _gameSettings = &gameSettings;
  _gamePopupManager = &popupManager;
  _levelController = &levelController;
  _bonusLevelController = &bonusLevelController;
  _rewardController = &rewardController;
}

void HouseProgressBarView::SetParts(Vennik::UI::StepSlider* slider, Engine::GameObject* coinPrizeRect,
                                    Engine::GameObject* formationPrizeRect, Engine::UI::Text* houseNoText) {
  // The parts are held as handles and each use tests Get(), so a missing part is skipped while the
  // rest still works.
  _progressStepSlider = Engine::Handle<Vennik::UI::StepSlider>(slider);
  _coinPrizeRect = Engine::Handle<Engine::GameObject>(coinPrizeRect);
  _formationPrizeRect = Engine::Handle<Engine::GameObject>(formationPrizeRect);
  _houseNoText = Engine::Handle<Engine::UI::Text>(houseNoText);
}

// Gives the current house during a level and the finished one otherwise. Without a level
// controller it gives 0, which SetGiftMarkers treats as a house with no gifts.
int HouseProgressBarView::HouseIndex() const {
  if (!_levelController) return 0;
  return _levelController->IsDuringLevel ? _levelController->CurrentHouseIndex() : _levelController->FinishedHouseIndex;
}

// Compares the exact type of the popup now showing, so the answer can change as popups open and
// close. With no manager or no popup it is false.
bool HouseProgressBarView::OnWinScreen() const {
  auto* current = _gamePopupManager ? _gamePopupManager->CurrentPopup() : nullptr;
  return current && current->PopupType() == std::type_index(typeid(Screen::WinScreen));
}

void HouseProgressBarView::Start() {
  if (!_levelController || !_gameSettings) return;
  // The league is recognised by the class of the mode object. A null mode fails the cast and setup
  // goes on.
  if (dynamic_cast<Controller::Game::LeagueGameMode*>(_levelController->GetGameMode())) {
    gameObject()->SetActive(false);
    return;
  }
  // Only the bar goes in a bonus level, with the markers the builder puts under it. The title
  // stays, to read BONUS STAGE.
  if (_levelController->IsInBonusLevel() && !OnWinScreen())
    if (auto* s = _progressStepSlider.Get()) s->gameObject()->SetActive(false);
  // Returns before SetupTitleAndBar, so a hidden tournament view never schedules the win
  // animation.
  if (_levelController->CurrentGameModeType == Data::GameMode::Tournament) {
    gameObject()->SetActive(false);
    return;
  }
  SetGiftMarkers();
  SetupTitleAndBar();
}

void HouseProgressBarView::SetGiftMarkers() {
  // Both markers are set either way, on or off, so neither keeps the state it was built with. A
  // gift must belong to this house and also be enabled in the settings.
  int h = HouseIndex();
  bool formation =
      h != 0 && _rewardController && _rewardController->IsFormationGiftHouse(h) && _gameSettings->FormationEnabled;
  bool coin = h != 0 && _rewardController && _rewardController->IsCoinGiftHouse(h) && _gameSettings->GiftEnabled;
  if (auto* m = _formationPrizeRect.Get()) m->SetActive(formation);
  if (auto* m = _coinPrizeRect.Get()) m->SetActive(coin);
}

void HouseProgressBarView::SetupTitleAndBar() {
  auto* title = _houseNoText.Get();
  bool win = OnWinScreen();
  if (title) {
    // Training is tested first and wins even on the win screen. A bonus level shows its own title
    // only until the win screen, which names the house instead, as in "HOUSE 3".
    if (_levelController->IsInTrainingLevel())
      title->SetText("TUTORIAL");
    else if (_levelController->IsInBonusLevel() && !win)
      title->SetText("BONUS STAGE");
    else
      title->SetText((_gameSettings->NewThemeEnabled ? "WORLD " : "HOUSE ") + std::to_string(HouseIndex()));
  }
  if (!win) {
    SetupBar(_levelController->CurrentHouseLevelIndex(),
             _levelController->GetTotalLevelCountInHouse(_levelController->CurrentHouseIndex()));
    return;
  }
  // The finished values are read here, not the current ones used during play. At level index 2 of
  // 5 the bar starts at 2/5 = 0.4.
  int steps = _levelController->GetTotalLevelCountInHouse(_levelController->FinishedHouseIndex);
  int progress = _levelController->FinishedHouseLevelIndex;
  SetupBar(progress, steps);
  // The view may be destroyed during the half second, so the callback holds a handle. The counts
  // are copied, so later level changes cannot shift the target.
  Engine::Handle<HouseProgressBarView> self(this);
  Vennik::RoutineManager::DoAfterGivenTime(0.5f, [self, progress, steps] {
    HouseProgressBarView* v = self.Get();
    Vennik::UI::StepSlider* slider = v ? v->_progressStepSlider.Get() : nullptr;
    if (!slider || steps <= 0) return;
    // One step beyond the starting fill: index 2 of 5 moves from 0.4 to 0.6, and index 4 from 0.8
    // to 1.0.
    float target = static_cast<float>(progress + 1) / static_cast<float>(steps);
    slider->AnimateFillValue(target, 0.75f, [self, target] {
      HouseProgressBarView* w = self.Get();
      // Only a full bar completes the house. The tolerance avoids an exact float comparison; with
      // 5 levels the nearest other target is 0.8, far outside it.
      if (w && std::abs(target - 1.0f) <= 0.01f)
        if (auto* t = w->_houseNoText.Get()) t->SetText("COMPLETED");
    });
  });
}

void HouseProgressBarView::SetupBar(int progress, int steps) {
  auto* slider = _progressStepSlider.Get();
  if (!slider) return;
  // Must come before PlaceMarkers, which asks the slider for its separator lines.
  slider->Setup(steps);
  // An empty house shows an empty bar rather than dividing by zero.
  slider->SetFillValue(steps > 0 ? static_cast<float>(progress) / static_cast<float>(steps) : 0.0f);
  PlaceMarkers();
}

void HouseProgressBarView::PlaceMarkers() {
  auto* slider = _progressStepSlider.Get();
  if (!slider) return;
  // Without a separator line there is nowhere to place a gift marker: a one-level house shows none.
  if (slider->LineCount() == 0) {
    if (auto* m = _coinPrizeRect.Get()) m->SetActive(false);
    if (auto* m = _formationPrizeRect.Get()) m->SetActive(false);
    return;
  }
  // Changes x alone, so a marker keeps the height it was built with.
  auto moveX = [](Engine::GameObject* marker, float x) {
    if (!marker) return;
    auto* rect = Engine::UI::RectTransform::Of(marker);
    Engine::Vector2 p = rect->anchoredPosition();
    rect->SetAnchoredPosition({x, p.y});
  };
  // The coin goes to the first line and the formation to the last. With a single line both get the
  // same x.
  moveX(_coinPrizeRect.Get(), slider->GetAnchoredPositionOfFirstLine().x);
  moveX(_formationPrizeRect.Get(), slider->GetAnchoredPositionOfLastLine().x);
}

HouseProgressBarView* BuildHouseProgressBarView(Engine::GameObject* parent, Engine::Vector2 position) {
  namespace B = Engine::UI::Build;
  // Narrow enough to leave the screen's top corners to the coin balance.
  Engine::GameObject* root = B::Child("HouseProgressBar", parent, B::Preset::Top, position, {640, 160});
  auto* view = root->AddComponent<HouseProgressBarView>();
  // Light, as the screens' texts: it stands on dark backdrops and the room's colour.
  Engine::UI::Text* title = B::Label(B::Child("HouseNoText", root, {0, 40}, {600, 70}),
                                     {44, Engine::UI::TextAnchor::MiddleCenter, {0.96f, 0.96f, 0.96f, 1.0f}});
  Engine::GameObject* bar = B::Child("ProgressStepSlider", root, {0, -30}, {500, 40});
  // The whole bar's track, so an empty or part-filled bar still shows its length.
  B::Child("Track", bar, B::Preset::Stretch)->AddComponent<Engine::UI::Image>()->SetColor({0.1f, 0.1f, 0.12f, 0.8f});
  auto* slider = bar->AddComponent<Engine::UI::Slider>();
  Engine::GameObject* fill = B::Child("Fill", bar, B::Preset::Stretch);
  fill->AddComponent<Engine::UI::Image>()->SetColor({0.35f, 0.85f, 0.4f, 1.0f});
  slider->SetFillRect(Engine::UI::RectTransform::Of(fill));
  auto* steps = bar->AddComponent<Vennik::UI::StepSlider>();
  // The slider gets a recipe for a line rather than a finished one. Each line is as tall as the
  // 40-unit bar, and a null parent is allowed.
  steps->_separatorLine = Engine::TemplateSource([](Engine::Transform* p) {
    Engine::GameObject* line =
        Engine::UI::Build::Child("SeparatorLine", p ? p->gameObject() : nullptr, {0, 0}, {6, 40});
    line->AddComponent<Engine::UI::Image>();
    return line;
  });
  // The gift markers sit on the bar at their levels, below the title.
  Engine::GameObject* coin = B::Child("CoinPrizeRect", bar, {0, 0}, {50, 50});
  coin->AddComponent<Engine::UI::Image>();
  Engine::GameObject* formation = B::Child("FormationPrizeRect", bar, {0, 0}, {50, 50});
  formation->AddComponent<Engine::UI::Image>();
  // Only the parts are connected here; the services come separately through Construct.
  view->SetParts(steps, coin, formation, title);
  return view;
}

}  // namespace Core::UI::View

// The one instantiation that the header's extern declaration relies on.
template class Engine::Injectable<Core::UI::View::HouseProgressBarView>;

/*
 * Moves one panel of pips between popup screens: an opening event reparents, places and shows it,
 * and the close of its host sends it home hidden. Pips are built on the first visit; from then on
 * Refresh reads the level and stats controllers again on each visit and on each stats signal. The
 * type of the visited screen decides which close event counts. Outside a league, or in a
 * tournament, Start hides the panel before any subscription is made, so it stays dormant.
 */
#include "meta/screen_views/league_progress_view.h"

#include <cctype>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "framework/popups/popup_manager.h"
#include "game/data/level_container.h"
#include "game/flow/game_modes.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"
#include "meta/progression/stats_controller.h"

namespace Core::UI::View {

std::string ToUpper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, so the character goes through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {
bool IsLeagueOutsideTournament(Controller::Game::LevelController& level) {
  return dynamic_cast<Controller::Game::LeagueGameMode*>(level.GetGameMode()) != nullptr &&
         level.CurrentGameModeType != Data::GameMode::Tournament;
}
}  // namespace

// ---- pips ----------------------------------------------------------------------------------------

LeagueWinItemView* BuildLeagueWinItem(Engine::Transform* parent) {
  auto* go = Engine::UI::CreateUIObject("LeagueWinItem", parent);
  auto* item = go->AddComponent<LeagueWinItemView>();
  item->SetParts(go->AddComponent<Engine::UI::Image>(),
                 Engine::UI::CreateUIObject("Text", go->transform())->AddComponent<Engine::UI::Text>(),
                 Engine::UI::CreateUIObject("Tick", go->transform())->AddComponent<Engine::UI::Image>());
  return item;
}

LeagueMatchItemView* BuildLeagueMatchItem(Engine::Transform* parent) {
  auto* go = Engine::UI::CreateUIObject("LeagueMatchItem", parent);
  auto* item = go->AddComponent<LeagueMatchItemView>();
  item->SetParts(go->AddComponent<Engine::UI::Image>(),
                 Engine::UI::CreateUIObject("Text", go->transform())->AddComponent<Engine::UI::Text>());
  return item;
}

// ---- panel -------------------------------------------------------------------------------------

void LeagueProgressView::Construct(Engine::SignalBus& signalBus, Data::LevelContainer& levelContainer,
                                   Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager,
                                   Controller::Game::LevelController& levelController,
                                   Controller::Game::StatsController& statsController) {
  _signalBus = &signalBus;
  _levelContainer = &levelContainer;
  _gamePopupManager = &gamePopupManager;
  _levelController = &levelController;
  _statsController = &statsController;
}

Engine::UI::RectTransform* LeagueProgressView::RectTransform() {
  if (!_rectTransform)
    _rectTransform = Engine::Handle<Engine::UI::RectTransform>(GetComponent<Engine::UI::RectTransform>());
  return _rectTransform.Get();
}

void LeagueProgressView::Start() {
  if (!_levelController || !IsLeagueOutsideTournament(*_levelController)) {
    gameObject()->SetActive(false);
    return;
  }
  _statsChanged = _signalBus->Subscribe<Signals::Common::StatsChangedSignal>([this] { Refresh(); });
  _opening = _gamePopupManager->OnOpening.Subscribe([this](std::type_index t) { OnScreenOpening(t); });
  _closed = _gamePopupManager->OnClosed.Subscribe([this](std::type_index t) { OnScreenClosed(t); });
  // Taken before any visit, as this is where OnScreenClosed puts the panel back.
  _initialParent = transform()->parent();
  // Popup events still reach the hidden panel, and OnScreenOpening shows it again.
  gameObject()->SetActive(false);
  if (auto* t = _winItemView.Get()) t->gameObject()->SetActive(false);
  if (auto* t = _matchItemView.Get()) t->gameObject()->SetActive(false);
}

void LeagueProgressView::OnDestroy() {
  // The three callbacks capture this, so they must not outlive the panel.
  if (_signalBus) _signalBus->Unsubscribe(_statsChanged);
  _opening.Reset();
  _closed.Reset();
}

const LeagueProgressView::Placement* LeagueProgressView::PlacementOf(const std::type_info& type) const {
  auto it = _screenPlacements.find(Engine::SimpleTypeName(type));
  return it == _screenPlacements.end() ? nullptr : &it->second;
}

void LeagueProgressView::OnScreenOpening(std::type_index type) {
  auto* screen = _gamePopupManager->CurrentPopup();
  // The event has only a type, while the new parent is the popup object itself, so the current
  // popup must be the one that is opening.
  if (!screen || std::type_index(typeid(*screen)) != type) return;
  const Placement* placement = PlacementOf(typeid(*screen));
  if (!placement) return;
  // Overwrites an earlier host: if a second listed screen opens over the first, closing the first
  // is ignored, and closing the second sends the panel home, not back.
  _hostScreenType = type;
  transform()->SetParent(screen->transform(), false);
  transform()->SetAsFirstSibling();  // behind the screen's own content
  transform()->SetLocalScale(placement->scale);
  if (auto* rect = RectTransform()) rect->SetAnchoredPosition(placement->anchoredPosition);
  Open();
}

void LeagueProgressView::OnScreenClosed(std::type_index type) {
  if (!_hostScreenType || *_hostScreenType != type) return;
  _hostScreenType.reset();
  transform()->SetParent(_initialParent.Get(), false);
  Close();
}

LeagueWinItemView* LeagueProgressView::MakeWinItem() {
  auto* tmpl = _winItemView.Get();
  auto* item = BuildLeagueWinItem(tmpl ? tmpl->transform()->parent() : transform());
  item->gameObject()->SetActive(true);
  return item;
}

void LeagueProgressView::Open() {
  // The number of match pips is fixed here; the number of win pips is corrected by each Refresh,
  // as houses can differ in required wins.
  if (!_isInitialized) {
    int wins = _levelController->CurrentHouse ? _levelController->CurrentHouse->TotalWinCount : 0;
    for (int i = 0; i < wins; ++i) _winItemViews.emplace_back(MakeWinItem());
    auto* tmpl = _matchItemView.Get();
    for (int i = 0; i < _statsController->GetCachedLevelResultCount(); ++i) {
      auto* item = BuildLeagueMatchItem(tmpl ? tmpl->transform()->parent() : transform());
      item->gameObject()->SetActive(true);
      _matchItemViews.emplace_back(item);
    }
    _isInitialized = true;
  }
  Refresh();
  gameObject()->SetActive(true);
}

void LeagueProgressView::Close() { gameObject()->SetActive(false); }

void LeagueProgressView::Refresh() {
  // A stats signal can arrive before the first visit, when there are no pips to fill.
  if (!_isInitialized) return;
  int count = _levelController->CurrentHouse ? _levelController->CurrentHouse->TotalWinCount : 0;
  int wins = _levelController->TotalWinCountInCurrentHouse();
  // Once the last win has moved the player on, the finished house is shown full instead of the
  // next one. If house 1 needs 4 wins and house 2 is current, count and wins are both 4.
  if (_levelController->CurrentHouseIndex() != _levelController->FinishedHouseIndex &&
      !_levelContainer->Houses.empty()) {
    int n = static_cast<int>(_levelContainer->Houses.size());
    // Wraps the index into the list for either sign: with 5 houses, 7 gives 2, and -1 gives (-1 +
    // 5) % 5 = 4.
    int index = ((_levelController->FinishedHouseIndex % n) + n) % n;
    count = wins = _levelContainer->Houses[static_cast<size_t>(index)]->TotalWinCount;
  }
  while (static_cast<int>(_winItemViews.size()) > count) {
    if (auto* item = _winItemViews.back().Get()) Engine::Destroy(item->gameObject());
    _winItemViews.pop_back();
  }
  while (static_cast<int>(_winItemViews.size()) < count) _winItemViews.emplace_back(MakeWinItem());
  // Ticks fill from the front: with count 4 and wins 1, only pip 0 is ticked.
  for (int i = 0; i < count; ++i)
    if (auto* item = _winItemViews[static_cast<size_t>(i)].Get()) item->Setup(i < wins);
  for (size_t i = 0; i < _matchItemViews.size(); ++i) {
    int result = _statsController->GetCachedLevelResult(static_cast<int>(i));
    // 1 is a win, -1 a slot with no match yet, and other values a loss.
    if (auto* item = _matchItemViews[i].Get()) item->Setup(result == 1, result != -1);
  }
}

}  // namespace Core::UI::View

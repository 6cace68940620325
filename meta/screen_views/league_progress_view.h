#pragma once
// League houses: the panel of win and match pips that visits the start, win, league-fail and
// league-reset screens while they are open.

#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/level_container.h"
#include "game/flow/level_controller.h"
#include "meta/progression/rank_controller.h"
#include "meta/progression/stats_controller.h"
#include "meta/screens/league_pips.h"

namespace Core::Data {
class LevelContainer;
}
namespace Core::Controller::Game {
class LevelController;
class StatsController;
class RankController;
}  // namespace Core::Controller::Game
namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::UI::View {

// A pip with its parts under `parent` (the pips themselves live with the screens).
LeagueWinItemView* BuildLeagueWinItem(Engine::Transform* parent);
LeagueMatchItemView* BuildLeagueMatchItem(Engine::Transform* parent);

class LeagueProgressView : public Engine::Component, public Engine::Injectable<LeagueProgressView> {
 public:
  struct Placement {
    Engine::Vector2 anchoredPosition;
    Engine::Vector3 scale;
  };
  // Keyed by the screen type's name.
  const std::map<std::string, Placement> _screenPlacements{
      {"StartScreen", {{0, 675}, {0.9f, 0.9f, 1}}},
      {"WinScreen", {{0, 770}, {0.9f, 0.9f, 1}}},
      {"LeagueFailScreen", {{0, 800}, {0.75f, 0.75f, 1}}},
      {"LeagueResetScreen", {{0, 800}, {0.75f, 0.75f, 1}}},
  };

  // Templates: hidden; copies are made under the template's parent.
  Engine::Handle<LeagueWinItemView> _winItemView;
  Engine::Handle<LeagueMatchItemView> _matchItemView;

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Data::LevelContainer,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Controller::Game::LevelController, Controller::Game::StatsController>;
  void Construct(Engine::SignalBus& signalBus, Data::LevelContainer& levelContainer,
                 Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::StatsController& statsController);
  void Start() override;
  void OnDestroy() override;

  void Open();
  void Close();
  void Refresh();
  void OnScreenOpening(std::type_index type);
  void OnScreenClosed(std::type_index type);

  Engine::UI::RectTransform* RectTransform();
  const std::vector<Engine::Handle<LeagueWinItemView>>& WinItems() const { return _winItemViews; }
  const std::vector<Engine::Handle<LeagueMatchItemView>>& MatchItems() const { return _matchItemViews; }

 private:
  const Placement* PlacementOf(const std::type_info& type) const;
  LeagueWinItemView* MakeWinItem();

  Engine::SignalBus* _signalBus = nullptr;
  Data::LevelContainer* _levelContainer = nullptr;
  Vennik::PopupSystem::Scripts::PopupManager* _gamePopupManager = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::StatsController* _statsController = nullptr;
  std::vector<Engine::Handle<LeagueWinItemView>> _winItemViews;
  std::vector<Engine::Handle<LeagueMatchItemView>> _matchItemViews;
  bool _isInitialized = false;
  std::optional<std::type_index> _hostScreenType;  // the visited screen
  Engine::Handle<Engine::Transform> _initialParent;
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  Engine::SignalSubscription _statsChanged;
  Engine::Subscription _opening, _closed;
};

// Upper case of the ASCII letters; other characters are kept as they are.
std::string ToUpper(std::string text);

}  // namespace Core::UI::View

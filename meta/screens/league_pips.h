#pragma once
// The league's small views: the win and match pips, and the house's rank name with its win count.

#include "engine/di/di_container.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/flow/level_controller.h"
#include "meta/progression/rank_controller.h"

namespace Core::UI::View {

class LeagueWinItemView : public Engine::Component {
 public:
  static constexpr const char* TickSymbol = "\u2713";
  void SetParts(Engine::UI::Image* background, Engine::UI::Text* text, Engine::UI::Image* tickImage);
  void Setup(bool isWon);

 private:
  Engine::Handle<Engine::UI::Image> _background, _tickImage;
  Engine::Handle<Engine::UI::Text> _text;
};

class LeagueMatchItemView : public Engine::Component {
 public:
  void SetParts(Engine::UI::Image* background, Engine::UI::Text* text);
  void Setup(bool isWon, bool isPlayed);

 private:
  Engine::Handle<Engine::UI::Image> _background;
  Engine::Handle<Engine::UI::Text> _text;
};

class LeagueStatsView : public Engine::Component, public Engine::Injectable<LeagueStatsView> {
 public:
  using ConstructDeps = Engine::Deps<Controller::Game::LevelController, Controller::Game::RankController>;
  void Construct(Controller::Game::LevelController& levelController, Controller::Game::RankController& rankController);
  void SetParts(Engine::UI::Text* leagueNameText, Engine::UI::Text* matchStatText);
  void Start() override;

 private:
  Engine::Handle<Engine::UI::Text> _leagueNameText, _matchStatText;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::RankController* _rankController = nullptr;
};

// The rank name over the win count, under `parent`.
LeagueStatsView* BuildLeagueStatsView(Engine::GameObject* parent, Engine::Vector2 position);

}  // namespace Core::UI::View

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::View::LeagueStatsView>;

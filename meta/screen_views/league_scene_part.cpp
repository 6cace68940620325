/*
 * Puts the league panel on the game canvas, with a stretched layer that holds the two template
 * pips; without a canvas it logs an error and adds nothing.
 */
#include "meta/screen_views/league_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui_builder.h"
#include "game/scene/game_scene_parts.h"
#include "meta/screen_views/league_progress_view.h"

namespace Core::UI::View {

namespace B = Engine::UI::Build;

void BuildLeagueProgressScenePart(GameSceneBuild& build) {
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the league panel needs the canvas part");
    return;
  }
  auto* league = B::Child("LeagueProgress", build.canvas, {0, 0}, {900, 300});
  auto* panel = league->AddComponent<LeagueProgressView>();
  auto* pips = B::Child("Pips", league, B::Preset::Stretch);
  // The panel puts its copies beside the templates, so they land in this layer too.
  panel->_winItemView = BuildLeagueWinItem(pips->transform());
  panel->_matchItemView = BuildLeagueMatchItem(pips->transform());
}

}  // namespace Core::UI::View

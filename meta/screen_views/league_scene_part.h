#pragma once
// The league panel of the "Game" scene: it waits on the game canvas between the screens it visits.

namespace Core {
struct GameSceneBuild;
}

namespace Core::UI::View {

void BuildLeagueProgressScenePart(GameSceneBuild& build);

}  // namespace Core::UI::View

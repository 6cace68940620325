#pragma once
// The anchors of the formation screen's preview rack and the store's item preview, clear of the table.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Controller::Game {

void BuildPreviewsScenePart(GameSceneBuild& build);

}  // namespace Core::Controller::Game

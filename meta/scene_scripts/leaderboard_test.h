#pragma once
// A keyboard-driven trial of the leaderboard list for the editor: Q fills it with 20 rows, the
// other keys move rows.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "framework/leaderboard/leaderboard_scroll_view.h"

namespace Sandbox {

class LeaderboardTest : public Engine::Component {
 public:
  // Editor-set.
  Engine::Handle<Vennik::Leaderboard::LeaderboardScrollView> _leaderboard;

  void Update() override;
};

}  // namespace Sandbox

/*
 * Polls the keyboard once per update and passes fixed commands to the assigned leaderboard.
 * Without a list or an input service the update does nothing. Q is handled before the moves, so
 * they act on the fresh list.
 */
#include "meta/scene_scripts/leaderboard_test.h"

#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"

namespace Sandbox {

void LeaderboardTest::Update() {
  auto* leaderboard = _leaderboard.Get();
  auto* input = Engine::Runtime::Current().TryService<Engine::TouchInput>();
  if (!leaderboard || !input) return;
  using Engine::KeyCode;
  if (input->GetKeyDown(KeyCode::Q)) leaderboard->Create(20);
  struct Move {
    KeyCode key;
    int from, to;
  };
  for (const Move& m : {Move{KeyCode::W, 0, 1}, Move{KeyCode::R, 1, 0}, Move{KeyCode::E, 6, 6}, Move{KeyCode::T, 15, 5},
                        Move{KeyCode::Y, 5, 15}})
    if (input->GetKeyDown(m.key)) leaderboard->MoveItem(m.from, m.to, nullptr);
}

}  // namespace Sandbox

#pragma once
// Tournament signals. They are declared but nothing fires them.

namespace Signals::Tournament {

struct TournamentLoadedSignal {};
struct TournamentStartedSignal {};
struct TournamentEndedSignal {};
struct TournamentMatchLoadedSignal {};
struct TournamentMatchStartedSignal {};
struct TournamentMatchEndedSignal {};

}  // namespace Signals::Tournament

#pragma once
// Every game signal: small records that a firer makes anew for each firing and handlers read.

#include "game/signals/common_signals.h"
#include "game/signals/level_signals.h"
#include "game/signals/logic_signals.h"
#include "game/signals/tournament_signals.h"

#pragma once
// The game's screens as popup types. The router, the store and the formation logic open, close
// and recognise screens by these types; each screen's layout and behaviour live with the screen.

#include "meta/screens/bonus_screens.h"
#include "meta/screens/gift_screens.h"
#include "meta/screens/match_screens.h"
#include "meta/screens/menu_screens.h"
#include "meta/screens/result_screens.h"
#include "meta/screens/revive_screen.h"
#include "meta/screens/start_screen.h"
#include "meta/screens/store_screens.h"
#include "meta/screens/tournament_screens.h"

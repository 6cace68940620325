#pragma once
// The game's screens as popup types. The router, the store and the formation logic open, close
// and recognise screens by these types; each screen's layout and behaviour live with the screen.

#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup.h"

namespace Core::UI::Screen {

using Vennik::PopupSystem::Scripts::Popup;

enum class StoreTabType { None = 0, Skin = 1, Cup = 2 };

class StartScreen : public Popup<StartScreen> {};
class InGameScreen : public Popup<InGameScreen> {};
class MatchUpScreen : public Popup<MatchUpScreen> {};
class ReviveScreen : public Popup<ReviveScreen> {};
class WinScreen : public Popup<WinScreen> {};
class FailScreen : public Popup<FailScreen> {};
class LeagueFailScreen : public Popup<LeagueFailScreen> {};
class LeagueResetScreen : public Popup<LeagueResetScreen> {};
class BonusEntryScreen : public Popup<BonusEntryScreen> {};
class BonusScreen : public Popup<BonusScreen> {};
class RoundWinScreen : public Popup<RoundWinScreen> {};
class RoundLoseScreen : public Popup<RoundLoseScreen> {};
class TournamentWinScreen : public Popup<TournamentWinScreen> {};
class FormationScreen : public Popup<FormationScreen> {};

class StoreScreen : public Popup<StoreScreen> {
 public:
  // Raised when the player switches between the skin and cup tabs.
  static inline Vennik::Extensions::MulticastAction<StoreTabType> OnTabChanged;
};

}  // namespace Core::UI::Screen

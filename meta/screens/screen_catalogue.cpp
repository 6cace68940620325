/*
 * Couples each screen type's template path to the builder that makes it, and tells the character
 * code which screens it reacts to. The one function writes the CharacterScreens statics first, on
 * every call, and then fills the catalogue it was given, so a catalogue that already holds the
 * screens still refreshes those types. The catalogue is changed in place and nothing is returned.
 */
#include "meta/screens/screen_catalogue.h"

#include "framework/popups/screen_templates.h"
#include "game/sides/character_animation.h"
#include "meta/screens/screens.h"

#include <string>

namespace Core::UI::Screen {

// The start screen's path stands for the whole set: finding it in the catalogue ends the call
// before a single Add, so a half-filled catalogue containing it would not be completed.
void AddGameScreens(Vennik::PopupSystem::Scripts::ScreenTemplates& t) {
  // The figures turn and reset on these screens.
  CharacterScreens::StartScreen = typeid(StartScreen);
  CharacterScreens::MatchUpScreen = typeid(MatchUpScreen);
  CharacterScreens::ResultScreens = {typeid(WinScreen), typeid(FailScreen), typeid(TournamentWinScreen),
                                     typeid(RoundLoseScreen), typeid(RoundWinScreen)};
  // Once per catalogue: a runtime registered twice keeps its first set.
  for (const std::string& path : t.Paths())
    if (path == StartScreen::TemplatePath) return;
  // This entry must stay among the additions, because the check above recognises a filled
  // catalogue by its path. A new screen needs its own line here to be openable from this
  // catalogue.
  t.Add<StartScreen>(StartScreen::TemplatePath, BuildStartScreen);
  t.Add<MatchUpScreen>(MatchUpScreen::TemplatePath, BuildMatchUpScreen);
  t.Add<InGameScreen>(InGameScreen::TemplatePath, BuildInGameScreen);
  t.Add<ReviveScreen>(ReviveScreen::TemplatePath, BuildReviveScreen);
  t.Add<WinScreen>(WinScreen::TemplatePath, BuildWinScreen);
  t.Add<FailScreen>(FailScreen::TemplatePath, BuildFailScreen);
  t.Add<LeagueFailScreen>(LeagueFailScreen::TemplatePath, BuildLeagueFailScreen);
  t.Add<LeagueResetScreen>(LeagueResetScreen::TemplatePath, BuildLeagueResetScreen);
  t.Add<BonusEntryScreen>(BonusEntryScreen::TemplatePath, BuildBonusEntryScreen);
  t.Add<BonusScreen>(BonusScreen::TemplatePath, BuildBonusScreen);
  t.Add<GiftScreen>(GiftScreen::TemplatePath, BuildGiftScreen);
  t.Add<StoreGiftScreen>(StoreGiftScreen::TemplatePath, BuildStoreGiftScreen);
  t.Add<FormationPrizeScreen>(FormationPrizeScreen::TemplatePath, BuildFormationPrizeScreen);
  t.Add<StoreScreen>(StoreScreen::TemplatePath, BuildStoreScreen);
  t.Add<FormationScreen>(FormationScreen::TemplatePath, BuildFormationScreen);
  t.Add<SettingsScreen>(SettingsScreen::TemplatePath, BuildSettingsScreen);
  t.Add<FlagScreen>(FlagScreen::TemplatePath, BuildFlagScreen);
  t.Add<RateUsScreen>(RateUsScreen::TemplatePath, BuildRateUsScreen);
  t.Add<TournamentScreen>(TournamentScreen::TemplatePath, BuildTournamentScreen);
  t.Add<RoundWinScreen>(RoundWinScreen::TemplatePath, BuildRoundWinScreen);
  t.Add<RoundLoseScreen>(RoundLoseScreen::TemplatePath, BuildRoundLoseScreen);
  t.Add<TournamentWinScreen>(TournamentWinScreen::TemplatePath, BuildTournamentWinScreen);
}

}  // namespace Core::UI::Screen

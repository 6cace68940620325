/*
 * Drives small league widgets that turn match results into colours and short texts. The two item
 * views keep no result of their own: whoever owns them calls Setup again when a result changes.
 * LeagueStatsView instead reads its controllers once, in Start, so Construct and SetParts must
 * both have run by then. Paint and Write do the shared work and skip parts whose object is gone.
 */
#include "meta/screens/league_pips.h"

#include <algorithm>
#include <cctype>

#include "engine/ui/ui_builder.h"
#include "game/flow/game_modes.h"

namespace Core::UI::View {

namespace {
void Paint(const Engine::Handle<Engine::UI::Image>& image, Engine::Color color) {
  if (auto* i = image.Get()) i->SetColor(color);
}
// Sets the label's active state as well as its text, so a call with the default argument also
// brings back a label hidden earlier.
void Write(const Engine::Handle<Engine::UI::Text>& text, const std::string& value, bool shown = true) {
  if (auto* t = text.Get()) {
    t->SetText(value);
    t->gameObject()->SetActive(shown);
  }
}
}  // namespace

void LeagueWinItemView::SetParts(Engine::UI::Image* background, Engine::UI::Text* text, Engine::UI::Image* tickImage) {
  _background = Engine::Handle<Engine::UI::Image>(background);
  _text = Engine::Handle<Engine::UI::Text>(text);
  _tickImage = Engine::Handle<Engine::UI::Image>(tickImage);
}

void LeagueWinItemView::Setup(bool isWon) {
  Paint(_background, isWon ? Engine::Color{0.72f, 1, 0.25f, 1} : Engine::Color{0.63f, 0.63f, 0.63f, 1});
  // A win is shown by the tick image, so the text is hidden even though it receives the tick
  // symbol; otherwise the dash is shown and the image hidden.
  Write(_text, isWon ? TickSymbol : "-", !isWon);
  if (auto* tick = _tickImage.Get()) tick->gameObject()->SetActive(isWon);
}

void LeagueMatchItemView::SetParts(Engine::UI::Image* background, Engine::UI::Text* text) {
  _background = Engine::Handle<Engine::UI::Image>(background);
  _text = Engine::Handle<Engine::UI::Text>(text);
}

void LeagueMatchItemView::Setup(bool isWon, bool isPlayed) {
  // Whether the match was played is tested first, so isWon has no effect on an unplayed one:
  // Setup(true, false) gives the grey dash.
  if (!isPlayed) {
    Paint(_background, {0.63f, 0.63f, 0.63f, 1});
    Write(_text, "-");
  } else if (isWon) {
    Paint(_background, {0.61f, 0.89f, 0.36f, 1});
    Write(_text, "W");
  } else {
    Paint(_background, {1, 0.36f, 0.4f, 1});
    Write(_text, "L");
  }
}

void LeagueStatsView::Construct(Controller::Game::LevelController& levelController,
                                Controller::Game::RankController& rankController) {
  _levelController = &levelController;
  _rankController = &rankController;
}

void LeagueStatsView::SetParts(Engine::UI::Text* leagueNameText, Engine::UI::Text* matchStatText) {
  _leagueNameText = Engine::Handle<Engine::UI::Text>(leagueNameText);
  _matchStatText = Engine::Handle<Engine::UI::Text>(matchStatText);
}

void LeagueStatsView::Start() {
  // The cast yields null for a missing mode as well as for one of another kind, and both hide the
  // panel. The tournament check is separate because it goes by the mode type, whatever the class
  // of the mode object.
  if (!_levelController || !dynamic_cast<Controller::Game::LeagueGameMode*>(_levelController->GetGameMode()) ||
      _levelController->CurrentGameModeType == Data::GameMode::Tournament) {
    gameObject()->SetActive(false);
    return;
  }
  std::string name = _rankController ? _rankController->GetHouseRankName(_levelController->CurrentHouseIndex()) : "";
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  Write(_leagueNameText, name);
  // With 3 wins out of 5 required this reads "3/5 WIN".
  Write(_matchStatText, std::to_string(_levelController->TotalWinCountInCurrentHouse()) + "/" +
                            std::to_string(_levelController->GetRequiredWinCountInCurrentHouse()) + " WIN");
}

LeagueStatsView* BuildLeagueStatsView(Engine::GameObject* parent, Engine::Vector2 position) {
  namespace B = Engine::UI::Build;
  // The labels stack inside the 200-high panel: centred at 45 with height 100 the name spans -5 to
  // 95, and centred at -55 with height 90 the count spans -100 to -10.
  Engine::GameObject* panel = B::Child("LeagueStatsView", parent, position, {700, 200});
  Engine::UI::Text* name = B::Label(B::Child("LeagueNameText", panel, {0, 45}, {700, 100}), {}, "");
  Engine::UI::Text* stat = B::Label(B::Child("MatchStatText", panel, {0, -55}, {700, 90}), {}, "");
  auto* view = panel->AddComponent<LeagueStatsView>();
  view->SetParts(name, stat);
  return view;
}

}  // namespace Core::UI::View

// The header declares this instantiation extern, so this is the definition that other files link
// against.
template class Engine::Injectable<Core::UI::View::LeagueStatsView>;

#include "autoplay/screen_driver.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/di/scene_context.h"
#include "game/data/scene_names.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/extensions/enum_info.h"
#include "framework/popups/popup.h"
#include "game/data/binding_ids.h"
#include "game/data/game_mode.h"
#include "game/data/game_settings.h"
#include "game/data/rank_container.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "meta/progression/currency_controller.h"

namespace Core::Autoplay {

using Vennik::PopupSystem::Scripts::PopupBase;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

// Screens that begin a match: once the last level has ended, the first of them starts the next
// match's list.
bool BeginsMatch(const std::string& screen) {
  return screen == "StartScreen" || screen == "TournamentScreen" || screen == "MatchUpScreen" ||
         screen == "BonusEntryScreen" || screen == "InGameScreen";
}

// Buttons that leave a match's results for what comes next: the match's screens end with them.
bool LeavesResults(const std::string& screen, const std::string& button) {
  if (screen == "StartScreen" || screen == "TournamentScreen") return false;
  return button == "NextMatchButton" || button == "HomeButton" || button == "RematchButton" ||
         button == "ResetButton" || button == "NextLevelButton" || button == "GiveUpButton" ||
         (screen == "TournamentWinScreen" && button == "ClaimButton");
}

Engine::GameObject* FindNamed(Engine::GameObject* root, const std::string& name) {
  if (!root) return nullptr;
  if (root->name() == name) return root;
  for (const auto& child : root->children())
    if (Engine::GameObject* found = FindNamed(child.get(), name)) return found;
  return nullptr;
}

}  // namespace

std::string ScreenName(std::type_index type) {
  std::string full = Vennik::Extensions::FullTypeName(type);
  size_t colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

ScreenDriver::ScreenDriver(Engine::DiContainer& game, Options options)
    : _game(game), _options(options), _bus(game.Resolve<Engine::SignalBus>()) {
  if (auto* popups = game.TryResolveId<PopupManager>(Data::BindingIds::GamePopupManager)) {
    _popups = Engine::Handle<PopupManager>(popups);
    _openingToken = popups->OnOpening.Add([this](std::type_index type) { OnOpening(type); });
    // The screen already up (the start screen at game start) is the first one passed.
    if (PopupBase* current = popups->CurrentPopup()) _current.screens.push_back(ScreenName(current->PopupType()));
  } else {
    Engine::Debug::LogError("ScreenDriver: the game scene has no popup manager; nothing will be pressed.");
  }
  _subscriptions.push_back(_bus.Subscribe<Signals::Level::LevelEndedSignal>(this, &ScreenDriver::OnLevelEnded));
  _subscriptions.push_back(_bus.Subscribe<Signals::Level::BonusLevelEndedSignal>(this, &ScreenDriver::OnBonusLevelEnded));
}

ScreenDriver::~ScreenDriver() {
  if (PopupManager* popups = _popups.Get()) popups->OnOpening.Remove(_openingToken);
  // The bus is the game scene's: it may be gone with the runtime already.
  if (!Engine::Runtime::TryCurrent() || Engine::DiContexts::Current().ContainerOf(SceneNames::Game) != &_game) return;
  for (const auto& s : _subscriptions) _bus.Unsubscribe(s);
}

void ScreenDriver::OnOpening(std::type_index type) {
  std::string name = ScreenName(type);
  if (_levelEnded && BeginsMatch(name)) Flush();
  _current.screens.push_back(name);
}

void ScreenDriver::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  auto* bonus = _game.TryResolve<Controller::Game::BonusLevelController>();
  if (bonus && bonus->IsDuringBonusLevel)
    _current.mode = "bonus";
  else
    _current.mode = signal.GameMode == Data::GameMode::Tournament ? "tournament" : "quick";
  _current.won = signal.IsSuccessful;
  _lastWasTournament = signal.GameMode == Data::GameMode::Tournament;
  _levelEnded = true;
}

void ScreenDriver::OnBonusLevelEnded() {
  _current.mode = "bonus";
  _current.won = true;
  _lastWasTournament = false;
  _levelEnded = true;
}

void ScreenDriver::Flush() {
  if (!_levelEnded) return;
  _levelEnded = false;
  _matches.push_back(std::move(_current));
  _current = MatchScreens{};
  if (OnMatchScreens) OnMatchScreens(_matches.back());
}

bool ScreenDriver::TournamentDue() const {
  if (!_options.playTournaments || _lastWasTournament) return false;
  auto* level = _game.TryResolve<Controller::Game::LevelController>();
  auto* settings = _game.TryResolve<Data::GameSettings>();
  auto* tournament = _game.TryResolve<Controller::Game::TournamentController>();
  auto* coins = _game.TryResolve<Controller::Game::CurrencyController>();
  if (!level || !settings || !tournament || !coins) return false;
  // Unlocked once the player has reached that house.
  if (level->CurrentHouseIndex() < settings->TournamentModeUnlockLevelIndex) return false;
  auto rank = tournament->CurrentRank();
  return rank && coins->CanAfford(rank->TournamentEnterFee);
}

std::vector<std::string> ScreenDriver::Wanted(const std::string& screen) const {
  // Leaving for the start screen is how a player gets from a result to the tournament.
  const bool toTournament = TournamentDue();
  if (screen == "StartScreen") return {toTournament ? "TournamentButton" : "PlayButton"};
  if (screen == "TournamentScreen") {
    // A bracket under way offers Start; a fresh one is entered only when the fee is there.
    bool affordable = false;
    auto* tournament = _game.TryResolve<Controller::Game::TournamentController>();
    auto* coins = _game.TryResolve<Controller::Game::CurrencyController>();
    if (tournament && coins && tournament->CurrentRound == 0)
      if (auto rank = tournament->CurrentRank()) affordable = coins->CanAfford(rank->TournamentEnterFee);
    if (tournament && tournament->CurrentRound != 0) return {"StartButton"};
    return affordable ? std::vector<std::string>{"StartButton", "EnterButton"}
                      : std::vector<std::string>{"StartButton", "HomeButton"};
  }
  if (screen == "WinScreen")
    return {"NoThanksButton", toTournament ? "HomeButton" : "NextMatchButton"};
  if (screen == "FailScreen") return {toTournament ? "HomeButton" : "RematchButton"};
  if (screen == "LeagueFailScreen") return {toTournament ? "HomeButton" : "NextMatchButton"};
  if (screen == "LeagueResetScreen") return {"ResetButton"};
  if (screen == "BonusScreen") return {"NextLevelButton"};
  if (screen == "GiftScreen") return {"LoseItButton"};
  if (screen == "StoreGiftScreen") return {"LoseItButton", "NoThanksButton"};
  // The first formation is free: it is used; a later one would cost a video.
  if (screen == "FormationPrizeScreen") return {"UseButton", "NoThanksButton"};
  if (screen == "RoundWinScreen") return {"NextMatchButton"};
  if (screen == "RoundLoseScreen") return {"GiveUpButton"};
  if (screen == "TournamentWinScreen") return {"ClaimButton"};
  if (screen == "StoreScreen") return {"CloseButton"};
  if (screen == "FormationScreen" || screen == "SettingsScreen") return {"BackButton"};
  // Asked for a rating, the player closes the question unanswered.
  if (screen == "RateUsScreen") return {"CloseButton"};
  // The match-up, the in-game screen, the bonus entry and revive (waited out) need no press.
  return {};
}

bool ScreenDriver::Press(Engine::GameObject* root, const std::string& screen, const std::string& name) {
  Engine::GameObject* object = FindNamed(root, name);
  auto* button = object ? object->GetComponent<Engine::UI::Button>() : nullptr;
  if (!button || !button->CanReceivePointer()) return false;
  auto* rect = Engine::UI::RectTransform::Of(object);
  if (!rect) return false;
  // A click where the button is drawn: it lands only when nothing covers the button.
  auto corners = rect->GetWorldCorners();
  Engine::Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  auto& events = Engine::UI::EventSystem::Current();
  Engine::GameObject* hit = events.Raycast(centre);
  bool onButton = false;
  for (Engine::GameObject* o = hit; o; o = o->parent())
    if (o == object) onButton = true;
  if (!onButton) return false;
  // The match's list is complete before the press opens anything.
  if (LeavesResults(screen, name)) Flush();
  _presses.push_back(screen + "/" + name);
  if (!events.ClickAt(centre)) {
    _presses.pop_back();
    Engine::Debug::LogWarning("ScreenDriver: the click on " + screen + "/" + name + " did not land");
    return false;
  }
  return true;
}

bool ScreenDriver::AnswerPrompt(double now) {
  // Prompts of the services drawn over the game's screens, on canvases of their own, and the
  // answer a player who wants to go on gives.
  static const std::pair<const char*, const char*> kPrompts[] = {{"RateUsCanvas", "NoButton"}};
  for (Engine::UI::Canvas* canvas : Engine::UI::EventSystem::Current().Canvases()) {
    Engine::GameObject* root = canvas->gameObject();
    for (const auto& [name, answer] : kPrompts) {
      if (root->name() != name) continue;
      Engine::GameObject* button = FindNamed(root, answer);
      if (!button || !button->activeInHierarchy()) continue;
      if (_seenPrompt != button) {
        _seenPrompt = button;
        _promptSeenAt = now;
      }
      if (now - _promptSeenAt < _options.reactionSeconds) return true;
      Press(root, name, answer);
      _lastPressAt = now;
      return true;
    }
  }
  _seenPrompt = nullptr;
  return false;
}

void ScreenDriver::Step() {
  PopupManager* popups = _popups.Get();
  if (!popups) return;
  double now = Engine::Time::realtimeSinceStartup();
  if (AnswerPrompt(now)) return;
  PopupBase* popup = popups->CurrentPopup();
  if (!popup || popup->IsOpening() || popup->IsClosing()) {
    _seenPopup = nullptr;
    return;
  }
  if (popup != _seenPopup) {
    _seenPopup = popup;
    _seenAt = now;
  }
  // A person looks before pressing, and does not press twice in one glance.
  if (now - _seenAt < _options.reactionSeconds || now - _lastPressAt < _options.reactionSeconds) return;
  std::string screen = ScreenName(popup->PopupType());
  for (const std::string& button : Wanted(screen)) {
    if (Press(popup->gameObject(), screen, button)) {
      _lastPressAt = now;
      return;
    }
  }
}

}  // namespace Core::Autoplay

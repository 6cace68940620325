#include "autoplay/scripted_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/di/scene_context.h"
#include "engine/input/touch_input.h"
#include "engine/physics/physics_world.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/cups/rack.h"
#include "game/data/binding_ids.h"
#include "game/data/scene_names.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/players/player.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Autoplay {

using Engine::Vector2;
using Engine::Vector3;
using namespace Signals::Level;
using namespace Signals::Logic;
using Controller::Game::LevelController;

namespace {

// Where every swipe begins: the lower middle of the screen, clear of the bottom margin.
constexpr Vector2 SwipeStart{540.0f, 420.0f};
constexpr float MinSwipeY = 60.0f;
// Past about 400 upward the strength no longer grows.
constexpr float MaxSwipeY = 600.0f;
constexpr float MaxHeading = 60.0f;
// A lob this close to the opening's centre drops in.
constexpr float GoodEnoughMiss = 0.06f;
// Game seconds between a level's end and the next match, and before the first.
constexpr double MatchPause = 1.0;
constexpr int FingerId = 0;
// The swipe's touches take this many frames before the ball leaves the hand.
constexpr int SwipeFrames = 3;
// Real seconds: about the longest a lob from the hand onto the rack flies.
constexpr float LongestFlight = 0.8f;

float Deg2Rad(float d) { return d * Engine::Mathf::PI / 180.0f; }
}  // namespace

std::optional<Vector3> DescendingCrossing(Vector3 from, Vector3 v, float y, Vector3 gravity) {
  float g = -gravity.y;
  if (!(g > 0) || !v.IsFinite()) return std::nullopt;
  // from.y + v.y t - g t^2 / 2 = y, the later root.
  float disc = v.y * v.y + 2.0f * g * (from.y - y);
  if (disc < 0) return std::nullopt;
  float t = (v.y + std::sqrt(disc)) / g;
  if (!(t > 0)) return std::nullopt;
  return Vector3{from.x + v.x * t, y, from.z + v.z * t};
}

Vector3 CupOpening(const Cup& cup) {
  if (Engine::Transform* rim = cup.SplashContainer()) return rim->position();
  return cup.transform()->position();
}

std::optional<float> SwipeLandsAfter(IForceCalculatorStrategy& strategy, Engine::Transform& launcher,
                                     const Swipe& swipe, float y) {
  Vector3 v = strategy.GetForce(launcher.forward(), swipe.Vector());
  Vector3 gravity = Engine::Physics::gravity();
  float g = -gravity.y;
  if (!v.IsFinite() || !(g > 0)) return std::nullopt;
  float disc = v.y * v.y + 2.0f * g * (launcher.position().y - y);
  if (disc < 0) return std::nullopt;
  float flight = (v.y + std::sqrt(disc)) / g;  // game seconds
  float scale = Engine::Time::timeScale();
  if (!(flight > 0) || !(scale > 0)) return std::nullopt;
  return flight / scale + SwipeFrames * Engine::Time::unscaledDeltaTime();
}

bool TakesBall(const Cup& cup, float landsAfter) { return Cups::TakesBallAfter(cup, landsAfter); }

bool HoldsUntilRelease(const std::vector<Engine::Handle<Cup>>& cups) {
  float release = (SwipeFrames + 3) * Engine::Time::unscaledDeltaTime();
  for (const auto& handle : cups)
    if (Cup* cup = handle.Get(); cup && !cup->IsDestroyPending() && !Cups::StaysPut(*cup, release)) return false;
  return true;
}

Swipe AimSwipe(IForceCalculatorStrategy& strategy, Engine::Transform& launcher, Vector3 target, float* miss,
               bool searchFan) {
  Vector3 from = launcher.position();
  Vector3 gravity = Engine::Physics::gravity();
  auto swipeOf = [](float heading, float length) {
    Vector2 d{length * std::sin(Deg2Rad(heading)), length * std::cos(Deg2Rad(heading))};
    return Swipe{SwipeStart, SwipeStart + d};
  };
  auto cost = [&](float heading, float length) {
    Vector3 v = strategy.GetForce(launcher.forward(), swipeOf(heading, length).Vector());
    if (!v.IsFinite() || v == Vector3::zero()) return std::numeric_limits<float>::infinity();
    auto at = DescendingCrossing(from, v, target.y, gravity);
    if (!at) return std::numeric_limits<float>::infinity();
    float dx = at->x - target.x, dz = at->z - target.z;
    return std::sqrt(dx * dx + dz * dz);
  };
  Vector3 toTarget = target - from;
  float heading = std::clamp(std::atan2(toTarget.x, toTarget.z) * 180.0f / Engine::Mathf::PI, -MaxHeading, MaxHeading);
  float length = MinSwipeY;
  float best = std::numeric_limits<float>::infinity();
  auto consider = [&](float h, float l) {
    h = std::clamp(h, -MaxHeading, MaxHeading);
    l = std::clamp(l, MinSwipeY, MaxSwipeY);
    float c = cost(h, l);
    if (c < best) {
      best = c;
      heading = h;
      length = l;
    }
  };
  // The aim assist pulls a swipe onto the cup nearest to where it would land, and the swipe's
  // strength sets the lob's angle: first the strength straight at the target, densely (the right
  // cup's band is narrow), then heading and strength together, finer and finer.
  const float h0 = heading;
  for (float l = MinSwipeY; l <= MaxSwipeY + 1e-3f; l += 6.0f) consider(h0, l);
  struct Pass {
    float headingSpan, headingStep, lengthSpan, lengthStep;
  };
  auto refine = [&] {
    for (Pass pass : {Pass{2.0f, 0.5f, 8.0f, 4.0f}, Pass{0.5f, 0.25f, 2.0f, 1.0f}, Pass{0.12f, 0.06f, 0.5f, 0.25f}}) {
      const float hc = heading, lc = length;
      for (float h = hc - pass.headingSpan; h <= hc + pass.headingSpan + 1e-4f; h += pass.headingStep)
        for (float l = lc - pass.lengthSpan; l <= lc + pass.lengthSpan + 1e-4f; l += pass.lengthStep) consider(h, l);
    }
  };
  refine();
  // The assist may pull a straight swipe onto a neighbour: then the whole fan is searched.
  if (searchFan && best > GoodEnoughMiss) {
    for (float h = h0 - 10.0f; h <= h0 + 10.0f + 1e-4f; h += 1.0f)
      for (float l = MinSwipeY; l <= MaxSwipeY + 1e-3f; l += 8.0f) consider(h, l);
    refine();
  }
  if (miss) *miss = best;
  return swipeOf(heading, length);
}

namespace {
std::string Fixed1(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}
}  // namespace

namespace {
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) out += c;
  return out + "\"";
}

std::string ListMember(const char* name, const std::vector<std::string>& items, bool evenEmpty) {
  if (items.empty() && !evenEmpty) return "";
  std::string out = ",\"" + std::string(name) + "\":[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Quoted(items[i]);
  return out + "]";
}
}  // namespace

std::string MatchLine(const MatchRecord& r) {
  const bool bonus = r.mode == "bonus";
  std::string line = "{\"match\":" + std::to_string(r.match) + ",\"mode\":\"" + r.mode +
                     "\",\"house\":" + std::to_string(r.house) + ",\"level\":" + std::to_string(r.level) +
                     ",\"result\":\"" +
                     (bonus   ? "bonus"
                      : r.won ? "won"
                              : "lost") +
                     "\"";
  if (bonus) line += ",\"cups\":" + std::to_string(r.cups);
  if (r.mode == "tournament" && r.round > 0) line += ",\"round\":" + std::to_string(r.round);
  line += ",\"throws\":" + std::to_string(r.throws) + ",\"opponent_throws\":" + std::to_string(r.opponentThrows) +
          ",\"game_seconds\":" + Fixed1(r.gameSeconds);
  if (r.economy)
    line += ",\"coins\":" + std::to_string(r.coins) + ",\"trophies\":" + std::to_string(r.trophies) +
            ",\"rank\":" + Quoted(r.rank) + ListMember("prizes", r.prizes, true) +
            ListMember("bought", r.bought, false);
  return line + ListMember("screens", r.screens, false) + "}";
}

void Count(Summary& s, const MatchRecord& r) {
  ++s.matches;
  if (r.mode == "bonus")
    ++s.bonus;
  else if (r.won)
    ++s.won;
  else
    ++s.lost;
  s.gameSeconds += r.gameSeconds;
  s.coins = r.economy ? std::optional<int>(r.coins) : std::nullopt;
}

Summary Summarize(const std::vector<MatchRecord>& records, double wallSeconds) {
  Summary s;
  for (const auto& r : records) Count(s, r);
  s.wallSeconds = wallSeconds;
  return s;
}

std::string SummaryLine(const Summary& s) {
  return "{\"matches\":" + std::to_string(s.matches) + ",\"won\":" + std::to_string(s.won) +
         ",\"lost\":" + std::to_string(s.lost) + ",\"bonus\":" + std::to_string(s.bonus) +
         (s.coins ? ",\"coins\":" + std::to_string(*s.coins) : std::string()) +
         ",\"game_seconds\":" + Fixed1(s.gameSeconds) + ",\"wall_seconds\":" + Fixed1(s.wallSeconds) + "}";
}

// ---- the player ------------------------------------------------------------------------------

ScriptedPlayer::ScriptedPlayer(Engine::Runtime& runtime, Options options) : _runtime(runtime), _options(options) {
  if (_options.matches <= 0) {
    _phase = Phase::Done;
    _finished = true;
  }
}

ScriptedPlayer::~ScriptedPlayer() {
  // The game's container may be gone already (the runtime went first).
  if (_bus && Engine::Runtime::TryCurrent() &&
      Engine::DiContexts::Current().ContainerOf(SceneNames::Game) == _container)
    _bus->UnsubscribeAll(this);
}

double ScriptedPlayer::Now() const { return Engine::Time::realtimeSinceStartup(); }
double ScriptedPlayer::GameNow() { return Engine::Time::timeAsDouble(); }

int ScriptedPlayer::Won() const { return _totals.won; }
int ScriptedPlayer::Lost() const { return _totals.lost; }
double ScriptedPlayer::GameSeconds() const { return _totals.gameSeconds; }

bool ScriptedPlayer::Attach() {
  Engine::DiContainer* container = Engine::DiContexts::Current().ContainerOf(SceneNames::Game);
  if (!container) return false;
  auto* level = container->TryResolve<LevelController>();
  auto* player = Engine::FindFirstObjectOfType<Player>();
  // The game has started once the level flow has its house.
  if (!level || !player || !level->CurrentHouse) return false;
  _container = container;
  _bus = &container->Resolve<Engine::SignalBus>();
  _player = player;
  _bus->Subscribe<LevelStartedSignal>(this, &ScriptedPlayer::OnLevelStarted);
  _bus->Subscribe<LevelEndedSignal>(this, &ScriptedPlayer::OnLevelEnded);
  _bus->Subscribe<BallThrewSignal>(this, &ScriptedPlayer::OnBallThrew);
  _bus->Subscribe<BallEnteredToCupSignal>(this, &ScriptedPlayer::OnBallEntered);
  _bus->Subscribe<ThrowTurnChangedSignal>(this, &ScriptedPlayer::OnThrowTurnChanged);
  _bus->Subscribe<BonusLevelEndedSignal>(this, &ScriptedPlayer::OnBonusLevelEnded);
  _bus->Subscribe<PlayerDefeatedSignal>(this, &ScriptedPlayer::OnPlayerDefeated);
  return true;
}

void ScriptedPlayer::Step() {
  switch (_phase) {
    case Phase::Done: return;
    case Phase::WaitingForGame:
      if (Attach()) {
        _phase = Phase::BetweenMatches;
        _nextActionAt = Now() + MatchPause;
      }
      return;
    case Phase::BetweenMatches:
      if (!_options.onScreens && Now() >= _nextActionAt) StartMatch();
      return;
    case Phase::Idle: return;
    case Phase::Playing: break;
  }
  if (_giveUpPending) {
    _giveUpPending = false;
    _bus->Fire<PlayerGaveUpSignal>();
    return;
  }
  if (Now() - _matchStartedAt > _options.matchTimeLimit) {
    Engine::Debug::LogWarning("Scripted player: the match ran past its time limit; giving up");
    auto& level = _container->Resolve<LevelController>();
    if (level.IsInBonusLevel())
      OnBonusLevelEnded();
    else
      _bus->Fire<PlayerGaveUpSignal>();
    return;
  }
  auto& touch = _runtime.Service<Engine::TouchInput>();
  switch (_touch) {
    case Touch::Down:
      touch.InjectFingerMove(FingerId, _swipe.end);
      _touch = Touch::Move;
      return;
    case Touch::Move:
      touch.InjectFingerUp(FingerId, _swipe.end);
      _touch = Touch::Up;
      return;
    case Touch::Up:
    case Touch::None: break;
  }
  Aim();
}

void ScriptedPlayer::Aim() {
  Player* player = _player.Get();
  IThrower* thrower = player ? player->Thrower() : nullptr;
  if (!thrower || !thrower->CanThrow() || thrower->RemainingBallAmount() <= 0) return;
  Ball* ball = thrower->CurrentBall();
  // One swipe per ball waiting in the hand.
  if (!ball || ball->IsThrown() || !ball->gameObject()->activeInHierarchy() || _aimedBall == ball) {
    if (_aimedBall == ball && ball && !ball->IsThrown() && Now() >= _nextActionAt)
      _aimedBall.Reset();  // retry a lost swipe
    return;
  }
  // The rack's moving cups hold still while the swipe is made, or the aim assist may turn it.
  if (!HoldsUntilRelease(player->TargetCups())) return;
  // Chosen on the last flight, but never on one longer than a lob onto the rack takes: a long
  // stray throw would otherwise rule out every moving cup for good.
  auto takers = [&](float landsAfter) {
    std::vector<Cup*> found;
    for (const auto& handle : player->TargetCups())
      if (Cup* cup = handle.Get(); cup && !cup->IsCollected && !cup->IsDestroyPending() &&
                                   cup->gameObject()->activeInHierarchy() && TakesBall(*cup, landsAfter))
        found.push_back(cup);
    return found;
  };
  std::vector<Cup*> cups = takers(std::min(_landsAfter, LongestFlight));
  // An aim with an error may miss anyway: with no cup holding still that long (a turning ring
  // never does for a long flight), it throws at the cups open now rather than wait for good.
  if (cups.empty() && _options.aimError > 0.0f) cups = takers(0.0f);
  // Every cup is closed or on the move: wait for one to hold still.
  if (cups.empty()) return;
  Cup* cup = cups[static_cast<size_t>(Engine::Random::Range(0, static_cast<int>(cups.size())))];
  Vector3 target = CupOpening(*cup);
  // The rack rises with the turn: wait until it stands on the table.
  if (target.y < 0.0f) return;
  float angle = Engine::Random::Range(0.0f, 360.0f);
  float radius = _options.aimError * std::sqrt(Engine::Random::value());
  target.x += radius * std::cos(Deg2Rad(angle));
  target.z += radius * std::sin(Deg2Rad(angle));
  auto* launcher = _container->TryResolveId<Engine::Transform>(Data::BindingIds::BallLauncherTransform);
  auto* strategy = _container->TryResolve<IForceCalculatorStrategy>();
  if (!launcher || !strategy) return;
  // A true aim makes sure of its cup; an aim with an error takes the straight search's swipe.
  _swipe = AimSwipe(*strategy, *launcher, target, nullptr, _options.aimError <= 0.0f);
  if (auto flight = SwipeLandsAfter(*strategy, *launcher, _swipe, target.y)) {
    _landsAfter = *flight;
    // The cups were chosen on the last flight's length: this one may move off before the ball
    // comes down; then a true aim waits for a later frame (an aim with an error throws anyway).
    if (_options.aimError <= 0.0f && !TakesBall(*cup, _landsAfter)) return;
  }
  _aimedBall = ball;
  // A swipe that did not throw (the hand was not ready) is tried again after a while.
  _nextActionAt = Now() + 1.0;
  _runtime.Service<Engine::TouchInput>().InjectFingerDown(FingerId, _swipe.start);
  _touch = Touch::Down;
}

void ScriptedPlayer::StartMatch() {
  auto& level = _container->Resolve<LevelController>();
  _phase = Phase::Idle;
  level.LoadQuickMatchLevel();
  level.StartLevel();
  if (_phase != Phase::Playing) {
    Engine::Debug::LogError("Scripted player: the level did not start");
    _phase = Phase::Done;
    _finished = true;
  }
}

void ScriptedPlayer::OnLevelStarted() {
  // A level the screens start after the last match is not played.
  if (_phase == Phase::Done) return;
  auto& level = _container->Resolve<LevelController>();
  _current = MatchRecord{};
  _current.match = MatchesPlayed() + 1;
  _current.mode = level.CurrentGameModeType == Data::GameMode::Tournament ? "tournament"
                  : level.IsInBonusLevel()                                ? "bonus"
                                                                          : "quick";
  _current.house = level.CurrentHouseIndex();
  _current.level = level.CurrentLevelId;
  if (auto* tournament = _container->TryResolve<Controller::Game::TournamentController>();
      tournament && _current.mode == "tournament")
    _current.round = tournament->CurrentRound;
  _bonusHits = 0;
  _matchStartedAt = Now();
  _matchStartedAtGame = GameNow();
  _aimedBall.Reset();
  _touch = Touch::None;
  _phase = Phase::Playing;
}

void ScriptedPlayer::OnBallThrew(const BallThrewSignal& signal) {
  if (_phase != Phase::Playing) return;
  Player* player = _player.Get();
  if (player && signal.Thrower.Get() == player->Thrower())
    ++_current.throws;
  else
    ++_current.opponentThrows;
}

void ScriptedPlayer::OnBallEntered(const BallEnteredToCupSignal& signal) {
  Player* player = _player.Get();
  if (!player || !signal.Cup) return;
  for (const auto& cup : player->TargetCups())
    if (cup == signal.Cup.Get()) ++_bonusHits;
}

void ScriptedPlayer::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  if (_phase == Phase::Playing) _turns.push_back(signal.IsPlayerTurn);
}

void ScriptedPlayer::OnPlayerDefeated() {
  // Without the screens the defeat is taken, as with reviving switched off; with them the
  // revive screen decides.
  if (_phase == Phase::Playing && !_options.onScreens) _giveUpPending = true;
}

void ScriptedPlayer::OnLevelEnded(const LevelEndedSignal& signal) {
  if (_phase != Phase::Playing) return;
  Finish(signal.IsSuccessful);
}

void ScriptedPlayer::OnBonusLevelEnded() {
  if (_phase != Phase::Playing) return;
  auto& level = _container->Resolve<LevelController>();
  Finish(_bonusHits > 0);
  // The bonus screen's Next closes the level when the screens are played.
  if (_options.onScreens) return;
  level.QuitLevel();
  _container->Resolve<Controller::Game::BonusLevelController>().EndBonusLevel();
}

void ScriptedPlayer::Finish(bool won) {
  _current.won = won;
  _current.cups = _bonusHits;
  _current.gameSeconds = GameNow() - _matchStartedAtGame;
  AppendKeepingLatest(_records, _current, kKeptRecords);
  Count(_totals, _current);
  _giveUpPending = false;
  if (OnMatchFinished) OnMatchFinished(_current);
  if (MatchesPlayed() >= _options.matches) {
    _phase = Phase::Done;
    _finished = true;
  } else {
    _phase = Phase::BetweenMatches;
    _nextActionAt = Now() + MatchPause;
  }
}

}  // namespace Core::Autoplay

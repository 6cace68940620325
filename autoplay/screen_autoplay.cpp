/*
 * Joins the two halves of each match. The scripted player's record goes into one queue when a
 * match ends, the driver's screens into another, and whichever comes second lets Report() merge
 * the two fronts, count the result and pass it to OnMatchFinished. Pairing goes by order alone, so
 * both sides must deliver one entry for each match, in the same order.
 */
#include "autoplay/screen_autoplay.h"

#include "engine/core/log.h"
#include "engine/di/scene_context.h"
#include "game/data/scene_names.h"

namespace Core::Autoplay {

ScreenAutoplay::ScreenAutoplay(Engine::Runtime& runtime, ScriptedPlayer::Options play, ScreenDriver::Options screens)
    : _runtime(runtime), _matches(play.matches), _screenOptions(screens) {
  // The screens start the matches, take the defeats and close the bonus levels.
  play.onScreens = true;
  _player = std::make_unique<ScriptedPlayer>(runtime, play);
  _player->OnMatchFinished = [this](const MatchRecord& record) {
    _played.push_back(record);
    Report();
  };
}

ScreenAutoplay::~ScreenAutoplay() {
  // The driver's popup manager and bus belong to the game scene; drop it while they may be alive.
  _driver.reset();
}

void ScreenAutoplay::Step() {
  if (!_driver) {
    Engine::DiContainer* game = Engine::DiContexts::Current().ContainerOf(SceneNames::Game);
    if (game) {
      _driver = std::make_unique<ScreenDriver>(*game, _screenOptions);
      _driver->OnMatchScreens = [this](const MatchScreens& screens) {
        _passed.push_back(screens);
        Report();
      };
    }
  }
  _player->Step();
  // Asked after the player's step: once the last match is reported the driver no longer steps, and
  // so presses nothing that would start another.
  if (_driver && !Finished()) _driver->Step();
}

void ScreenAutoplay::Report() {
  while (!_played.empty() && !_passed.empty()) {
    MatchRecord record = _played.front();
    _played.pop_front();
    MatchScreens screens = _passed.front();
    _passed.pop_front();
    if (screens.mode != record.mode)
      Engine::Debug::LogWarning("Autoplay: match " + std::to_string(record.match) + " was " + record.mode +
                                " but its screens were those of a " + screens.mode + " match");
    record.screens = std::move(screens.screens);
    record.economy = true;
    record.coins = screens.coins;
    record.trophies = screens.trophies;
    record.rank = screens.rank;
    record.prizes = std::move(screens.prizes);
    record.bought = std::move(screens.bought);
    // Must come before the move into _records, after which this record's contents can't be relied
    // on.
    Count(_totals, record);
    AppendKeepingLatest(_records, std::move(record), kKeptRecords);
    if (OnMatchFinished) OnMatchFinished(_records.back());
  }
}

// Goes by the totals because _records is trimmed: the append that finds 200 records drops 100 and
// leaves 101.
bool ScreenAutoplay::Finished() const { return MatchesPlayed() >= _matches; }

int ScreenAutoplay::Won() const { return _totals.won; }
int ScreenAutoplay::Lost() const { return _totals.lost; }
double ScreenAutoplay::GameSeconds() const { return _totals.gameSeconds; }

}  // namespace Core::Autoplay

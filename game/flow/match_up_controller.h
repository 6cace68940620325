/*
 * Declares a search whose opponent is settled at the start: timers carry it to its end and Tick
 * publishes its progress. Quick matches take a name from NicknameGenerator, tournaments take the
 * opponent held by TournamentController. End listeners are called once and then dropped, so they
 * have to be registered again for each search. The collaborators are held by reference and must
 * outlive the controller.
 */
#pragma once
// The pretended opponent search before a match, and the random nicknames of made-up players.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "framework/extensions/multicast_action.h"
#include "game/data/binding_ids.h"
#include "game/data/competitor_data.h"
#include "game/data/game_mode.h"
#include "game/data/game_settings.h"

namespace Core::Controller::Game {

class LevelController;
class BonusLevelController;
class TournamentController;

class NicknameGenerator {
 public:
  // Stands in when the nickname list is empty or unreadable.
  static constexpr const char* FallbackNickname = "Player";

  using Inject = Engine::Deps<Engine::WithId<std::string, Data::BindingIds::NicknameJsonFile>>;
  // The text is a bare JSON array of strings.
  explicit NicknameGenerator(std::string& nicknameJson);

  std::string GetRandomNickname() const;
  const std::vector<std::string>& Nicknames() const { return _nicknames; }

 private:
  // Filled once by the constructor; stays empty when the text cannot be read.
  std::vector<std::string> _nicknames;
};

class MatchUpController : public Engine::ITickable {
 public:
  static constexpr float MatchUpDuration = 1;
  // Applied on both sides of the configured time, so the random window is at most 0.5 seconds
  // wide.
  static constexpr float FoundDurationSpread = 0.25f;

  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, LevelController, BonusLevelController,
                              TournamentController, NicknameGenerator>;
  MatchUpController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, LevelController& levelController,
                    BonusLevelController& bonusLevelController, TournamentController& tournamentController,
                    NicknameGenerator& nicknameGenerator);
  ~MatchUpController() override;
  // A copy would share _alive and keep it from expiring, so a timer of a destroyed original would
  // go on to use its this pointer.
  MatchUpController(const MatchUpController&) = delete;
  MatchUpController& operator=(const MatchUpController&) = delete;

  void MatchUpSearchEndListener(std::function<void()> callback);
  void StartMatchUp(Data::GameMode gameMode);
  void EndMatchUp();
  // Draws a new random value on each call; the one used by the running search is kept in
  // _matchUpFoundTime.
  float GetMatchUpFoundDuration() const;
  float GetSearchEndDuration() const { return _gameSettings.MatchUpEndDuration; }
  // StartMatchUp overwrites this competitor when it begins a quick-match or tournament search.
  void SetCompetitor(std::shared_ptr<Data::CompetitorData> competitor) { CurrentCompetitor = std::move(competitor); }
  void Tick() override;

  // Search progress: 1 when the opponent is found, growing until the search ends.
  Vennik::Extensions::MulticastAction<float> OnDuringSearch;
  // Stays true after the opponent is found, until EndMatchUp.
  bool IsDuringSearch = false;
  std::shared_ptr<Data::CompetitorData> CurrentCompetitor;

 private:
  void RunEndCallbacks();

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  LevelController& _levelController;
  BonusLevelController& _bonusLevelController;
  TournamentController& _tournamentController;
  NicknameGenerator& _nicknameGenerator;
  std::vector<std::function<void()>> _onMatchUpSearchEnd;
  float _searchStartTime = 0;
  float _matchUpFoundTime = 0;
  // Timers hold weak copies, so it expires with the controller; the number in it is not used.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Core::Controller::Game

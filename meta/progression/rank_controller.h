#pragma once
// Rank names per house: the authored names, then the last one with a Roman numeral behind it.

#include <string>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/flag_container.h"
#include "game/data/game_settings.h"
#include "game/data/rank_container.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class LevelController;
class NicknameGenerator;

class RankController {
 public:
  // Numerals stop here; further houses keep the last numeral's name.
  static constexpr int MaxRomanNumeral = 3999;

  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, Data::FlagContainer, Data::RankContainer,
                              LevelController, NicknameGenerator>;
  RankController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, Data::FlagContainer& flagContainer,
                 Data::RankContainer& rankContainer, LevelController& levelController,
                 NicknameGenerator& nicknameGenerator);
  ~RankController();
  RankController(const RankController&) = delete;
  RankController& operator=(const RankController&) = delete;

  std::string GetHouseRankName(int houseIndex) const;

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);

  Engine::SignalBus& _signalBus;
  Data::RankContainer& _rankContainer;
  LevelController& _levelController;
  int _lastWonHouseIndex = 0;
};

}  // namespace Core::Controller::Game

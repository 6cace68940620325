/*
 * Turns a house index into a rank name taken from the shared catalogue, continuing past its end
 * with numbered copies of the last name. Lookups read the catalogue afresh, so nothing is cached
 * here. The level-ended subscription lasts from constructor to destructor, and only a won level
 * makes the handler ask the level controller for its current house.
 */
#include "meta/progression/rank_controller.h"

#include <algorithm>

#include "engine/core/log.h"
#include "framework/extensions/generic_extension_methods.h"
#include "game/flow/level_controller.h"

namespace Core::Controller::Game {

RankController::RankController(Engine::SignalBus& signalBus, Data::GameSettings&, Data::FlagContainer&,
                               Data::RankContainer& rankContainer, LevelController& levelController, NicknameGenerator&)
    : _signalBus(signalBus), _rankContainer(rankContainer), _levelController(levelController) {
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &RankController::OnLevelEnded);
}

RankController::~RankController() { _signalBus.UnsubscribeAll(this); }

std::string RankController::GetHouseRankName(int houseIndex) const {
  const auto& ranks = _rankContainer.HouseRanks;
  if (ranks.empty()) {
    Engine::Debug::LogError("RankController: the rank catalogue has no house rank");
    return {};
  }
  int n = static_cast<int>(ranks.size());
  if (houseIndex <= n - 1) return ranks[static_cast<size_t>(std::max(houseIndex, 0))]->Name;
  int numeral = std::min(houseIndex - n + 1, MaxRomanNumeral);
  return ranks.back()->Name + " " + Vennik::Extensions::GenericExtensionMethods::ToRoman(numeral);
}

void RankController::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  if (signal.IsSuccessful) _lastWonHouseIndex = _levelController.CurrentHouseIndex();
}

}  // namespace Core::Controller::Game

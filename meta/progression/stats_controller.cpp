/*
 * Keeps a short sliding window of match results in memory and mirrors it to the preferences.
 * Construction seeds the stored array if its key is missing, then loads it, so both paths end in
 * the same checked state. After that, each counted level end shifts the window by one, saves it
 * and announces the change.
 */
#include "meta/progression/stats_controller.h"

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "framework/prefs/preference_extensions.h"

namespace Core::Controller::Game {

using Vennik::Utilities::PreferenceExtensions;

StatsController::StatsController(Engine::SignalBus& signalBus, LevelController&) : _signalBus(signalBus) {
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &StatsController::OnLevelEnded);
  if (!PreferenceExtensions::HasKey(LevelResultKey)) {
    ResetLevelResults();
    SaveLevelResults();
  }
  LoadLevelResults();
}

StatsController::~StatsController() { _signalBus.UnsubscribeAll(this); }

int StatsController::GetCachedLevelResult(int index) const {
  if (index < 0 || index >= static_cast<int>(_results.size())) return -1;
  return _results[static_cast<size_t>(index)];
}

// Changes memory only; the stored array stays as it was until SaveLevelResults runs.
void StatsController::ResetLevelResults() {
  _results.clear();
  for (int i = 0; i < CachedLevelResultCount; ++i) _results.push_back(-1);
}

void StatsController::SaveLevelResults() {
  PreferenceExtensions::SetIntArray(LevelResultKey, std::vector<int32_t>(_results.begin(), _results.end()));
}

void StatsController::LoadLevelResults() {
  _results.clear();
  std::string refused;
  // A stored 1, 7, 0 loads as 1, -1, 0 and is then padded to -1, -1, 1, -1, 0. The repair is not
  // written back until the next save.
  for (int32_t result : PreferenceExtensions::GetIntArray(LevelResultKey)) {
    // A result is a loss, a win or no match yet; anything else reads as no match.
    if (result < -1 || result > 1) {
      refused += (refused.empty() ? "" : ", ") + std::to_string(result);
      result = -1;
    }
    _results.push_back(result);
  }
  if (!refused.empty())
    Engine::Debug::LogError(std::string("StatsController: stored level results ") + refused +
                            " are neither -1, 0 nor 1; they read as no match");
  while (static_cast<int>(_results.size()) > CachedLevelResultCount) _results.pop_front();
  while (static_cast<int>(_results.size()) < CachedLevelResultCount) _results.push_front(-1);
}

void StatsController::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  if (signal.GameMode == Data::GameMode::Tournament) return;
  // Dropping the oldest before adding the newest keeps the length fixed. Saving comes before the
  // signal, so listeners find the stored array already up to date.
  _results.pop_front();
  _results.push_back(signal.IsSuccessful ? 1 : 0);
  SaveLevelResults();
  _signalBus.TryFire<Signals::Common::StatsChangedSignal>();
}

}  // namespace Core::Controller::Game

#pragma once
// Two test tickers. CheatCodes reads the Space key each frame and does nothing with it; the
// InputSwitcher reruns the game installer's bindings on Space and is bound by no installer.

#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "game/data/game_settings.h"

namespace Core::Boot {

class CheatCodes : public Engine::IInitializable, public Engine::ITickable {
 public:
  void Initialize() override {}
  void Tick() override;
  // Frames on which the key went down (diagnostics).
  int SpacePressCount() const { return _spacePresses; }

 private:
  int _spacePresses = 0;
};

class InputSwitcher : public Engine::ITickable {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings>;
  InputSwitcher(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings)
      : _signalBus(signalBus), _gameSettings(gameSettings) {}
  void Tick() override;

 private:
  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
};

}  // namespace Core::Boot

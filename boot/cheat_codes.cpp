/*
 * Polls the Space key once per tick, either counting the frames on which it goes down or passing
 * the press on to the game installer.
 */
#include "boot/cheat_codes.h"

#include "boot/installers.h"
#include "engine/input/touch_input.h"
#include "framework/scenes/container_helper.h"

namespace Core::Boot {

void CheatCodes::Tick() {
  if (Engine::TouchInput::Current().GetKeyDown(Engine::KeyCode::Space)) ++_spacePresses;
}

void InputSwitcher::Tick() {
  if (!Engine::TouchInput::Current().GetKeyDown(Engine::KeyCode::Space)) return;
  // With no GameInstaller to be found, the press has no effect.
  if (auto* installer = Vennik::Utilities::ContainerHelper::GetInstaller<GameInstaller>()) installer->InstallBindings();
}

}  // namespace Core::Boot

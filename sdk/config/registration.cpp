/*
 * Passes the start-up call on to the static registration of OrvGameConfig.
 */
#include "sdk/config/registration.h"

#include "sdk/config/orv_game_config.h"

namespace Orv::Internal::GameConfig {

void RegisterGameConfigWithSdk() { OrvGameConfig::RegisterWithSdk(); }

}  // namespace Orv::Internal::GameConfig

#pragma once
// Start-up of a program that carries the SDK: makes the remote game configuration the SDK
// facade's, without bringing the gRPC client and the message types into the caller.

namespace Orv::Internal::GameConfig {

void RegisterGameConfigWithSdk();

}  // namespace Orv::Internal::GameConfig

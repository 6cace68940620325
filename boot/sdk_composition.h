#pragma once
// The SDK's half of the composition: where its services talk to, its assets checked, and every
// module registered with the SDK before the game boots. The app and the headless whole game both
// compose through here, so tests run what the app runs.

#include <string>

namespace Engine {
class Runtime;
}

namespace Core::Boot {

struct SdkOptions {
  // The backend both SDK services use; an empty host keeps the SDK offline with its built-in values.
  std::string backendHost;
  int backendPort = 0;
  // PEM roots trusted beside the system's (a local test backend's CA).
  std::string backendRootCertificates;
  // Taps accept on every consent popup once it has opened.
  bool acceptConsent = false;
};

// Call once, after the runtime is made and before GameBoot::Start. Throws Engine::DataError when an
// SDK asset is broken.
void ComposeSdk(Engine::Runtime& runtime, const SdkOptions& options);

// Ends what must leave before the runtime does: the ads leave the mediation SDK while the runtime
// still holds it (the runtime's end takes the other SDK singletons with it).
void ReleaseSdk();

}  // namespace Core::Boot

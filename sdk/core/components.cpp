/*
 * Passes component assertions on to the debug console and implements two singleton components that
 * ask the engine to keep them across scene loads. One starts and stops routines on itself. The
 * other initialises the social SDK: Init leads to StartInitialisation, whose callback ends in
 * OnInitComplete, and the _didInit flag set there decides whether a later resume from pause does
 * anything.
 */
#include "platform/debug_console/debug_console.h"
#include "platform/social/social_sdk.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/log.h"
#include "sdk/core/routine_runner.h"
#include "sdk/core/social_sdk_initializer.h"

namespace Orv::Components {

void OrvComponent::AssertNotNull(const void* value, const std::string& fieldName) {
  // Without a console the check does nothing; a component without a game object reports an empty
  // name.
  if (auto* console = Platform::DebugConsole::Instance())
    console->AssertNotNull(value, fieldName, gameObject() ? gameObject()->name() : std::string());
}

void OrvComponent::Assert(bool condition, const std::string& message) {
  if (auto* console = Platform::DebugConsole::Instance())
    console->Assert(condition, message, gameObject() ? gameObject()->name() : std::string());
}

// ---- RoutineRunner ---------------------------------------------------------------------------

void RoutineRunner::Awake() {
  AutoSingletonComponent<RoutineRunner>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
}

Engine::RoutineHandle RoutineRunner::Begin(Engine::Routine routine) {
  return Engine::StartRoutine(this, std::move(routine));
}

void RoutineRunner::End(const Engine::RoutineHandle& handle) {
  if (handle) handle.Stop();
}

// ---- SocialSdkInitializer --------------------------------------------------------------------

void SocialSdkInitializer::Awake() {
  AutoSingletonComponent<SocialSdkInitializer>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
}

void SocialSdkInitializer::Init() {
  auto& sdk = Platform::SocialSdk::Current();
  sdk.SetLimitEventUsage(false);
  StartInitialisation();
}

void SocialSdkInitializer::StartInitialisation() {
  // The callback holds a handle rather than a bare pointer, so if the component is gone when the
  // SDK answers, the answer is dropped.
  Engine::Handle<SocialSdkInitializer> self(this);
  Platform::SocialSdk::Current().Init([self] {
    if (auto* initializer = self.Get()) initializer->OnInitComplete();
  });
}

void SocialSdkInitializer::OnInitComplete() {
  auto& sdk = Platform::SocialSdk::Current();
  if (!sdk.IsInitialized()) {
    Log::Instance().Error("Failed to initialise the social SDK", "InitCallback");
    return;
  }
  // Set only on success, so resumes before the first successful start are ignored.
  _didInit = true;
  sdk.ActivateApp();
}

void SocialSdkInitializer::OnApplicationPause(bool pause) {
  if (!_didInit || pause) return;
  auto& sdk = Platform::SocialSdk::Current();
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
  } else {
    // Activation then follows from OnInitComplete.
    StartInitialisation();
  }
}

}  // namespace Orv::Components

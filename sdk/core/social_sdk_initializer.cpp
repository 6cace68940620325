/*
 * Drives the social SDK from a persistent component: Init starts it, the completion callback marks
 * success and activates the app, and each later resume activates it again. Until a start has
 * succeeded, pause events are ignored.
 */
#include "sdk/core/social_sdk_initializer.h"

#include "platform/social/social_sdk.h"
#include "sdk/core/log.h"

namespace Orv::Components {

void SocialSdkInitializer::Awake() {
  AutoSingletonComponent<SocialSdkInitializer>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
}

void SocialSdkInitializer::Init() {
  auto& sdk = Platform::SocialSdk::Current();
  // Set before the start, so the SDK has the choice when it initialises.
  sdk.SetLimitEventUsage(false);
  StartInitialisation();
}

void SocialSdkInitializer::StartInitialisation() {
  // The callback may arrive after this component is destroyed; the handle then yields null and the
  // answer is dropped.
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
  _didInit = true;
  sdk.ActivateApp();
}

void SocialSdkInitializer::OnApplicationPause(bool pause) {
  if (!_didInit || pause) return;
  auto& sdk = Platform::SocialSdk::Current();
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
  } else {
    // Reached only when an earlier start succeeded but the SDK no longer reports itself
    // initialised.
    StartInitialisation();
  }
}

}  // namespace Orv::Components

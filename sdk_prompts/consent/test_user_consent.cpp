/*
 * Starts the consent flow from an empty preference store: the wipe is saved before the texts load
 * and the flow begins.
 */
#include "sdk_prompts/consent/test_user_consent.h"

#include "engine/prefs/preferences_store.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace Quillon::UserConsent {

void TestUserConsent::Start() {
  Engine::PlayerPrefs::DeleteAll();
  Engine::PlayerPrefs::Save();
  _userConsentLocalization = UserConsentLocalization::Load();
  UserConsentManager::Instance().HandleGdpr([] {});
}

}  // namespace Quillon::UserConsent

#pragma once
// A component for test scenes only (built into the tests, never into the library): when it starts
// it clears every stored preference, loads the consent texts and runs the consent start flow with
// an empty confirmation.

#include <optional>

#include "engine/core/component.h"
#include "sdk_prompts/consent/user_consent_localization.h"

namespace Quillon::UserConsent {

class TestUserConsent : public Engine::Component {
 public:
  std::optional<UserConsentLocalization> _userConsentLocalization;
  void Start() override;
};

}  // namespace Quillon::UserConsent

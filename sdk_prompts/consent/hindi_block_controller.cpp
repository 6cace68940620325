/*
 * Shows the company name in the block that suits its length, and turns a fixed Hindi label into
 * glyph codes when its component starts.
 */
#include "sdk_prompts/consent/hindi_block_controller.h"

#include "engine/core/game_object.h"
#include "platform/text_shaping/unicode_to_kruti.h"
#include "sdk_prompts/consent/consent_text.h"

namespace Quillon::UserConsent {

void HindiBlockController::SetCompanyName(const std::string& name) {
  // Counting bytes would misjudge Hindi names: a Devanagari character takes three bytes in UTF-8,
  // so five of them are 15 bytes but still short.
  bool isShort = TextUtils::CodePointCount(name) < kLongNameLength;
  Engine::GameObject* block = (isShort ? shortCompanyNameBlock : longCompanyNameBlock).Get();
  Engine::UI::Text* label = (isShort ? shortCompanyNameTextView : longCompanyNameTextView).Get();
  if (block) block->SetActive(true);
  if (label) label->SetText(name);
}

void hindiGlyph::Start() {
  // The text is replaced in place, so the label must hold Devanagari until this runs.
  if (auto* text = hindiText.Get()) text->SetText(UnicodeToKruti::Convert(text->text()));
}

}  // namespace Quillon::UserConsent

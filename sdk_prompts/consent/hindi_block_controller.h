#pragma once
// The Hindi variant of the consent popup: the company name is shown in a block that fits its
// length, and fixed Hindi labels are drawn with a legacy Kruti font.

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/text.h"

namespace Quillon::UserConsent {

class HindiBlockController : public Engine::Component {
 public:
  static constexpr size_t kLongNameLength = 12;

  Engine::Handle<Engine::GameObject> shortCompanyNameBlock;
  Engine::Handle<Engine::GameObject> longCompanyNameBlock;
  Engine::Handle<Engine::UI::Text> shortCompanyNameTextView;
  Engine::Handle<Engine::UI::Text> longCompanyNameTextView;

  // A name of fewer than 12 characters goes to the short block, a longer one to the long block;
  // the other block is left as it is.
  void SetCompanyName(const std::string& name);
};

// A fixed Hindi label: when it starts, its text (Devanagari) becomes the Kruti glyph codes.
class hindiGlyph : public Engine::Component {
 public:
  Engine::Handle<Engine::UI::Text> hindiText;
  void Start() override;
};

}  // namespace Quillon::UserConsent

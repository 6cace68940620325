/*
 * Builds the consent popup's object tree and later fills it with the texts, fonts and links of one
 * language. BuildTemplate creates the objects and stores handles to them in the controller;
 * Initialize then reads those handles, so the tree has to exist first. Initialize picks one of
 * three font set-ups, writes the texts and connects the buttons. Handles are tested before use, so
 * a popup without one of the parts is still filled as far as it goes. What accepting means stays
 * with the caller, who passes it in as listeners.
 */
#include "sdk_prompts/consent/gdpr_window_controller.h"

#include <utility>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_builder.h"
#include "platform/text_shaping/unicode_to_kruti.h"
#include "sdk_prompts/consent/consent_log.h"
#include "sdk_prompts/consent/hindi_block_controller.h"
#include "sdk_prompts/consent/user_consent_settings.h"

namespace Quillon::UserConsent {

using Engine::GameObject;
using Engine::UI::Button;
using Engine::UI::Image;
using Engine::UI::RectTransform;
using Engine::UI::Text;

// A null label gives a null style, so callers can pass an unset handle's result straight in and
// test only what comes back.
LabelStyle* LabelStyle::Of(Text* label) {
  if (!label) return nullptr;
  if (auto* style = label->GetComponent<LabelStyle>()) return style;
  return label->gameObject()->AddComponent<LabelStyle>();
}

void GDPRWindowController::SetFont(Text* label, const std::string& font) {
  if (auto* style = LabelStyle::Of(label)) style->font = font;
}

// Call this once per popup: each call adds listeners to the buttons and removes none, so a second
// call would make one click open a link twice. If both script flags are set, Hindi wins.
void GDPRWindowController::Initialize(std::function<void()> onAccept, const std::string& headerText,
                                      const std::string& mainText, const std::string& termsButton,
                                      const std::string& privacyButton, const std::string& linkTerms,
                                      const std::string& linkPrivacy, const std::string& accept, bool isHindi,
                                      bool goesOverflow, bool isThai, const std::string& companyName,
                                      const std::string& companyLogo, const std::string& /*iso*/) {
  _linkTerms = linkTerms;
  _linkPrivacy = linkPrivacy;
  if (auto* logo = logoImage.Get()) logo->SetSprite(companyLogo);

  // These are copies because Hindi replaces them with glyph codes, while the parameters are
  // constant. The main text needs no copy, as it is never converted.
  std::string header = headerText;
  std::string terms = termsButton;
  std::string privacy = privacyButton;
  std::string acceptText = accept;
  Text* const labels[] = {_headerText.Get(), _gdprText.Get(), _termsText.Get(), _privacyText.Get(), _acceptText.Get()};
  if (isHindi) {
    // The description label is left out because it is hidden below; the Hindi block brings its own
    // description. Font and conversion belong together: glyph codes are readable only in the
    // legacy font, and that font needs the codes.
    for (Text* label : {_headerText.Get(), _termsText.Get(), _privacyText.Get(), _acceptText.Get()})
      SetFont(label, hindiFontChankaya);
    header = UnicodeToKruti::Convert(header);
    terms = UnicodeToKruti::Convert(terms);
    privacy = UnicodeToKruti::Convert(privacy);
    acceptText = UnicodeToKruti::Convert(acceptText);
    if (auto* block = hindiBlockController.Get()) {
      // The template leaves this block inactive. The company name is passed on unconverted, since
      // its labels use the default font.
      block->gameObject()->SetActive(true);
      block->SetCompanyName(companyName);
    }
    if (auto* description = _gdprText.Get()) description->gameObject()->SetActive(false);
  } else if (isThai) {
    for (Text* label : labels) SetFont(label, thaiFont);
    // Header, description and accept text get an upper limit for automatic sizing, while the two
    // link labels get a new font size, 80 instead of the template's 44.
    if (auto* style = LabelStyle::Of(_headerText.Get())) style->resizeTextMaxSize = kThaiHeaderMaxSize;
    if (auto* style = LabelStyle::Of(_gdprText.Get())) style->resizeTextMaxSize = kThaiDescriptionMaxSize;
    if (auto* style = LabelStyle::Of(_acceptText.Get())) style->resizeTextMaxSize = kThaiAcceptMaxSize;
    if (auto* label = _termsText.Get()) label->SetFontSize(kThaiLinkFontSize);
    if (auto* label = _privacyText.Get()) label->SetFontSize(kThaiLinkFontSize);
  } else {
    for (Text* label : labels) SetFont(label, defaultFont);
  }
  // Overflow does not depend on the script and affects the description alone; the other labels
  // keep wrapping.
  if (goesOverflow) {
    if (auto* style = LabelStyle::Of(_gdprText.Get()))
      style->horizontalOverflow = LabelStyle::HorizontalOverflow::Overflow;
  }

  if (auto* label = _headerText.Get()) label->SetText(header);
  // For Hindi this still writes the unconverted main text, but to a label that has just been
  // hidden.
  if (auto* label = _gdprText.Get()) label->SetText(mainText);
  if (auto* label = _termsText.Get()) label->SetText(terms);
  if (auto* label = _privacyText.Get()) label->SetText(privacy);
  if (auto* label = _acceptText.Get()) label->SetText(acceptText);

  if (auto* button = _acceptButton.Get()) {
    // Added here, before a caller can reach AddOnClickListener with the filled popup, so that it
    // comes first in the listener order.
    if (onAccept) button->onClick.AddListener(std::move(onAccept));
  }
  if (auto* button = _privacyButton.Get()) {
    // The listener holds its own copy of the link and calls a static function, so it does not
    // depend on the controller still existing when the button is clicked.
    std::string link = _linkPrivacy;
    button->onClick.AddListener([link] { OpenLink(link); });
  }
  if (auto* button = _termsButton.Get()) {
    std::string link = _linkTerms;
    button->onClick.AddListener([link] { OpenLink(link); });
  }
  if (UserConsentSettings::IsDebugBuild()) {
    if (auto* iso = isoIosText.Get()) iso->gameObject()->SetActive(false);
  }
}

void GDPRWindowController::AddOnClickListener(std::function<void()> onConfirmed) {
  // An empty function must not become a listener, because calling it on a click would throw.
  if (!onConfirmed) return;
  if (auto* button = _acceptButton.Get()) button->onClick.AddListener(std::move(onConfirmed));
}

void GDPRWindowController::OpenLink(const std::string& link) {
  if (link.empty()) {
    ConsentLog::Info("No link is set for this button.");
    return;
  }
  Engine::Application::OpenURL(link);
}

// ---- template ---------------------------------------------------------------------------------

namespace {

constexpr int kPopupSortingOrder = 30000;
// The Hindi description is part of the template, drawn with the legacy font; the company name
// goes into the block below it.
constexpr const char* kHindiDescription =
    "इस ऐप का उपयोग करके मैं उपयोग की शर्तें स्वीकार करता हूँ और पुष्टि करता हूँ कि मैंने गोपनीयता नीति पढ़ ली है";

using Engine::UI::Build::Child;

// A builder label that also carries the font asset the popup draws it with.
Text* Label(GameObject* object, float fontSize, const char* font) {
  Engine::UI::Build::TextStyle style;
  style.fontSize = fontSize;
  Text* text = Engine::UI::Build::Label(object, style);
  object->AddComponent<LabelStyle>()->font = font;
  return text;
}

// Returns the button and hands its label out through the last parameter, which must not be null.
Button* MakeButton(const std::string& name, GameObject* parent, Engine::Vector2 position, Engine::Vector2 size,
                   Engine::Color color, Text** label) {
  Engine::UI::Build::TextStyle style;
  style.fontSize = 44.0f;
  auto parts = Engine::UI::Build::MakeButton(name, parent, position, size, color, style);
  parts.label->gameObject()->AddComponent<LabelStyle>()->font = GDPRWindowController::kDefaultFont;
  *label = parts.label;
  return parts.button;
}

}  // namespace

GameObject* GDPRWindowController::BuildTemplate(Engine::Transform* parent) {
  GameObject* root = Engine::UI::Build::PopupRoot("UserConsentPopup", parent, kPopupSortingOrder);
  auto* controller = root->AddComponent<GDPRWindowController>();

  // The dimmed backdrop takes every touch, so nothing behind the popup can be reached.
  Engine::UI::Build::Backdrop(root, Engine::Color{0.0f, 0.0f, 0.0f, 0.6f});

  // Read as centre offsets, the rows fit the 1500-high window without touching: logo 440 to 680,
  // header 300 to 420, description -170 to 290, links -400 to -260, accept -640 to -480. Moving or
  // resizing one means checking its neighbours.
  GameObject* window = Child("Window", root, {0.0f, 0.0f}, {960.0f, 1500.0f});
  window->AddComponent<Image>()->SetColor(Engine::Color::white());

  GameObject* logo = Child("Logo", window, {0.0f, 560.0f}, {420.0f, 240.0f});
  auto* logoImage = logo->AddComponent<Image>();
  logoImage->SetPreserveAspect(true);
  // The logo is decoration, so it is kept from catching touches.
  logoImage->SetRaycastTarget(false);
  controller->logoImage = logoImage;

  controller->_headerText = Label(Child("Header", window, {0.0f, 360.0f}, {880.0f, 120.0f}), 64.0f, kDefaultFont);
  controller->_gdprText = Label(Child("Description", window, {0.0f, 60.0f}, {880.0f, 460.0f}), 44.0f, kDefaultFont);

  // The Hindi block: its own description and the company name in a short or a long block.
  GameObject* hindi = Child("HindiBlock", window, {0.0f, 60.0f}, {880.0f, 460.0f});
  // The block has the same position and size as the normal description, so the two must not be
  // visible together; Initialize hides one when it shows the other.
  auto* block = hindi->AddComponent<HindiBlockController>();
  GameObject* hindiDescription = Child("Description", hindi, {0.0f, 80.0f}, {880.0f, 300.0f});
  auto* hindiText = Label(hindiDescription, 44.0f, kHindiFont);
  hindiText->SetText(kHindiDescription);
  // The template keeps the text in Devanagari and this component converts it on start. Converting
  // it here as well would run the conversion over glyph codes.
  hindiDescription->AddComponent<hindiGlyph>()->hindiText = hindiText;
  GameObject* shortBlock = Child("ShortCompanyNameBlock", hindi, {0.0f, -140.0f}, {880.0f, 80.0f});
  block->shortCompanyNameBlock = shortBlock;
  block->shortCompanyNameTextView =
      Label(Child("CompanyName", shortBlock, {0.0f, 0.0f}, {880.0f, 80.0f}), 48.0f, kDefaultFont);
  GameObject* longBlock = Child("LongCompanyNameBlock", hindi, {0.0f, -160.0f}, {880.0f, 120.0f});
  block->longCompanyNameBlock = longBlock;
  block->longCompanyNameTextView =
      Label(Child("CompanyName", longBlock, {0.0f, 0.0f}, {880.0f, 120.0f}), 40.0f, kDefaultFont);
  // Both name blocks must start hidden, because SetCompanyName switches one on and never switches
  // the other off.
  shortBlock->SetActive(false);
  longBlock->SetActive(false);
  hindi->SetActive(false);
  controller->hindiBlockController = block;

  const Engine::Color link{0.93f, 0.93f, 0.95f, 1.0f};
  // One variable receives the label of each button in turn, so it has to be stored in the
  // controller before the next MakeButton call overwrites it.
  Text* label = nullptr;
  controller->_termsButton = MakeButton("TermsButton", window, {-230.0f, -330.0f}, {420.0f, 140.0f}, link, &label);
  controller->_termsText = label;
  controller->_privacyButton = MakeButton("PrivacyButton", window, {230.0f, -330.0f}, {420.0f, 140.0f}, link, &label);
  controller->_privacyText = label;
  controller->_acceptButton = MakeButton("AcceptButton", window, {0.0f, -560.0f}, {640.0f, 160.0f},
                                         Engine::Color{0.2f, 0.7f, 0.3f, 1.0f}, &label);
  controller->_acceptText = label;

  controller->isoIosText = Label(Child("IsoText", window, {380.0f, -720.0f}, {160.0f, 40.0f}), 24.0f, kDefaultFont);
  return root;
}

void GDPRWindowController::RegisterTemplate(Engine::TemplateRegistry& templates, const std::string& path) {
  // The registry receives a function, not a finished popup, so each call of it builds a separate
  // tree with its own controller and listeners.
  templates.Register(path, [](Engine::Transform* parent) { return BuildTemplate(parent); });
}

}  // namespace Quillon::UserConsent

#pragma once
// The consent popup's view: header, description, terms and privacy link buttons, accept button
// and the company logo, with the font of the text's script. The popup is an object template
// built on the engine's UI model (BuildTemplate); the consent manager decides what accepting
// means.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace Engine {
class GameObject;
class TemplateRegistry;
class Transform;
}  // namespace Engine

namespace Quillon::UserConsent {

class HindiBlockController;

// What the UI text model lacks and the popup sets per label: the font asset, the largest size
// that automatic sizing may use, and whether long lines wrap.
class LabelStyle : public Engine::Component {
 public:
  enum class HorizontalOverflow { Wrap, Overflow };

  std::string font;
  bool resizeTextForBestFit = true;
  int resizeTextMaxSize = 0;  // 0: no limit of its own
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;

  // The label's style, added when it has none.
  static LabelStyle* Of(Engine::UI::Text* label);
};

class GDPRWindowController : public Engine::Component {
 public:
  // Font assets of the template.
  static constexpr const char* kDefaultFont = "Fonts/ConsentDefault";
  static constexpr const char* kThaiFont = "Fonts/ConsentThai";
  static constexpr const char* kHindiFont = "Fonts/ConsentHindiChanakya";
  static constexpr int kThaiHeaderMaxSize = 80;
  static constexpr int kThaiDescriptionMaxSize = 120;
  static constexpr int kThaiAcceptMaxSize = 80;
  static constexpr float kThaiLinkFontSize = 80.0f;

  Engine::Handle<Engine::UI::Text> _headerText;
  Engine::Handle<Engine::UI::Text> _gdprText;
  Engine::Handle<Engine::UI::Text> _termsText;
  Engine::Handle<Engine::UI::Text> _privacyText;
  Engine::Handle<Engine::UI::Text> _acceptText;
  Engine::Handle<Engine::UI::Button> _acceptButton;
  Engine::Handle<Engine::UI::Button> _termsButton;
  Engine::Handle<Engine::UI::Button> _privacyButton;
  std::string thaiFont = kThaiFont;
  std::string hindiFontChankaya = kHindiFont;
  std::string defaultFont = kDefaultFont;
  Engine::Handle<HindiBlockController> hindiBlockController;
  Engine::Handle<Engine::UI::Image> logoImage;
  Engine::Handle<Engine::UI::Text> isoIosText;

  // Fills the popup. Hindi texts are converted to the legacy font's glyph codes and the company
  // name goes to the Hindi block (the description label is hidden); Thai gets its font and
  // sizes. onAccept is the accept button's first listener; the link buttons open their links in
  // the system browser (an empty link opens nothing).
  void Initialize(std::function<void()> onAccept, const std::string& headerText, const std::string& mainText,
                  const std::string& termsButton, const std::string& privacyButton, const std::string& linkTerms,
                  const std::string& linkPrivacy, const std::string& accept, bool isHindi, bool goesOverflow,
                  bool isThai, const std::string& companyName, const std::string& companyLogo, const std::string& iso);
  // One more listener of the accept button, after those already added.
  void AddOnClickListener(std::function<void()> onConfirmed);

  Engine::UI::Button* AcceptButton() const { return _acceptButton.Get(); }
  const std::string& TermsLink() const { return _linkTerms; }
  const std::string& PrivacyLink() const { return _linkPrivacy; }

  // Builds the popup's object tree (a canvas above the game's screens) under `parent`, or as a
  // root of the active scene.
  static Engine::GameObject* BuildTemplate(Engine::Transform* parent);
  static void RegisterTemplate(Engine::TemplateRegistry& templates, const std::string& path);

 private:
  static void OpenLink(const std::string& link);
  void SetFont(Engine::UI::Text* label, const std::string& font);

  std::string _linkTerms;
  std::string _linkPrivacy;
};

}  // namespace Quillon::UserConsent

#pragma once
// The consent popup's texts in several languages (the asset "UserConsentLocalization" under the
// asset folder "Consent/"), the choice of the language from the device's locale, and the
// preparation of each text for its script: Arabic letter shaping, Hebrew reversal; the Hindi
// legacy-font conversion and the Thai font sizes are the popup's.

#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
class DataNode;
}

namespace Quillon::UserConsent {

// No entry fits the chosen language code.
class LanguageNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One language's texts.
class UserConsentLanguage {
 public:
  static constexpr const char* PlaceholderCompany = "<companyname>";
  static constexpr const char* ArabicIso = "ar";
  static constexpr const char* ThaiIso = "th";
  static constexpr const char* HebrewIso = "iw-IL";
  static constexpr const char* HindiIso = "hi";
  // The Hebrew description, already in visual order; "Quillon Games" stands for the company.
  static const std::vector<std::string>& HebrewDescriptionLines();

  std::string languageIso;
  std::string GDPRDescription;
  std::string GDPRAcceptButton;
  std::string GDPRHeader;
  std::string GDPRTermsButton;
  std::string GDPRPrivacyButton;

  // Exact, case-sensitive comparisons of the code.
  bool IsArabic() const { return languageIso == ArabicIso; }
  bool IsHebrew() const { return languageIso == HebrewIso; }
  bool IsHindi() const { return languageIso == HindiIso; }
  bool IsThai() const { return languageIso == ThaiIso; }
  bool GoesOverflow() const { return IsArabic() || IsHebrew(); }

  // Arabic: shaped (diacritics hidden, Hindu digits); Hebrew: reversed for right-to-left
  // display; otherwise trimmed. `fromSettings` changes nothing.
  std::string Header(bool fromSettings = false) const;
  std::string Accept(bool fromSettings = false) const;
  std::string Terms(bool fromSettings = false) const;
  std::string Privacy(bool fromSettings = false) const;
  // The description with the company name in place of "<companyname>", prepared for its script.
  std::string Description(const std::string& companyName, bool fromSettings = false) const;

  // The parts before the first "-" of `iso` and of this entry's code are equal (case-sensitive).
  bool FallbackIso(const std::string& iso) const;

 private:
  std::string Short(const std::string& field) const;
};

class UserConsentLocalization {
 public:
  static constexpr const char* EnglishIso = "en-US";
  static constexpr const char* kResourceName = "UserConsentLocalization";

  std::vector<UserConsentLanguage> localizations;
  std::string currentLanguage;
  int currentLanguageIndex = 0;

  // Reads the entries; each needs every text member and a non-empty code, and one entry must be
  // English (a code whose part before "-" is "en"). Throws Engine::DataError naming the file and
  // the member.
  static UserConsentLocalization FromData(const Engine::DataNode& root);
  // Loads "Consent/UserConsentLocalization" and chooses the language (OnEnable). Throws
  // Engine::DataError when the asset is missing or invalid.
  static UserConsentLocalization Load();

  // The language choice: the device's code, else (with an error line) the first English entry.
  void OnEnable();

  // The device's language code in lower case, at most two "-"-separated parts (en-us, iw-il,
  // hi-in). Read from the application's culture; the legacy codes that the platform's locale
  // reports are kept (Hebrew is "iw").
  std::string GetLanguageIso() const;
  std::string GetCurrentLanguage() const { return GetLanguageIso(); }
  // currentLanguage = the code in lower case; nothing else.
  void SetLanguage(const std::string& languageIso);

  // The entry for currentLanguage: the first whose code in lower case equals it, else the first
  // that FallbackIso accepts. Throws LanguageNotFound.
  const UserConsentLanguage& GetLocalization() const;

  std::string GetGDPRHeaderLocalized(bool fromSettings = false) const;
  std::string GetGDPRDescriptionLocalized(const std::string& companyName, bool fromSettings = false) const;
  // 18 or more characters: the last space becomes a line break.
  std::string GetGDPRTermsButtonTextLocalized(bool forceNotNative = false) const;
  std::string GetGDPRPrivacyButtonTextLocalized(bool forceNotNative = false) const;
  std::string GetAcceptText(bool fromSettings = false) const;
  bool IsOverflowRequired() const { return GetLocalization().GoesOverflow(); }
  bool GetIsHindi() const { return GetLocalization().IsHindi(); }
  bool GetIsThai() const { return GetLocalization().IsThai(); }

  // The line-break rule of the terms and privacy buttons.
  static std::string BreakLongButtonText(const std::string& text);

 private:
  int FindIndex() const;
};

}  // namespace Quillon::UserConsent

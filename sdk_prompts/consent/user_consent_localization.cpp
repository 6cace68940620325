/*
 * Turns the consent asset into a checked list of language entries, picks the entry for the
 * device's locale and prepares its texts for display. Load reads the asset through FromData and
 * then runs OnEnable, which stores the language code that later lookups use. The getters find the
 * entry again through FindIndex, let it shape, reverse or trim its text, and for the two link
 * buttons add a line break. FromData insists on an English entry because OnEnable falls back to
 * it.
 */
#include "sdk_prompts/consent/user_consent_localization.h"

#include <set>

#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "engine/resources/resources.h"
#include "platform/text_shaping/arabic_shaper.h"
#include "platform/text_shaping/text_rtl_converter.h"
#include "platform/text_shaping/utf8.h"
#include "sdk_prompts/consent/consent_log.h"
#include "sdk_prompts/consent/consent_text.h"
#include "sdk_prompts/consent/user_consent_settings.h"

namespace Quillon::UserConsent {

namespace {

using Platform::DecodeUtf8;
using Platform::EncodeUtf8;

constexpr size_t kLongButtonText = 18;
constexpr size_t kLongCompanyName = 12;
constexpr char32_t kArabicTah = U'\u0637';
// Must match the name as written in HebrewDescriptionLines, or the company name is not put in.
constexpr const char* kHebrewCompanyInText = "Quillon Games";

// Without a "-" find gives npos and substr returns the whole code: "ar" stays "ar", and "ar-sa"
// gives "ar".
std::string FirstPart(const std::string& iso) { return iso.substr(0, iso.find('-')); }

// Inserts a line break at `position` unless it falls before the start.
void BreakAt(std::u32string& text, size_t found, long offset) {
  // Must come before the arithmetic: npos cast to long is -1, and with an offset of 1 that would
  // become position 0, a valid place for a break.
  if (found == std::u32string::npos) return;
  long position = static_cast<long>(found) + offset;
  if (position < 0) return;
  text.insert(text.begin() + position, U'\n');
}

// The Arabic description: shaped as one right-to-left paragraph, broken before the company name,
// after a long company name and before the word with the letter tah, lines in reverse order.
std::string ArabicDescription(const std::string& description, const std::string& companyName) {
  const std::u32string placeholder = DecodeUtf8(UserConsentLanguage::PlaceholderCompany);
  const std::u32string company = DecodeUtf8(companyName);
  std::u32string text = TextUtils::ReplaceAll(DecodeUtf8(description), placeholder, company);
  // Shaped before the breaks go in, so the positions below are those of the shaped text.
  text = Platform::ArabicShaper::Shape(text, Platform::ArabicShapeOptions{.rightToLeft = true});
  if (!company.empty()) {
    // The offset of -1 puts the break before the space in front of the name. In "ab Quillon cd"
    // the Q is at 3, so the break goes in at 2 and the lines are "ab" and " Quillon cd". An empty
    // name has no first character, hence the check above.
    BreakAt(text, text.find(company.front()), -1);
    if (company.size() >= kLongCompanyName) BreakAt(text, text.rfind(company.back()), 1);
  }
  BreakAt(text, text.find(kArabicTah), -1);
  text = TextUtils::ReplaceAll(text, placeholder, company);
  std::vector<std::u32string> lines;
  size_t start = 0;
  while (true) {
    size_t at = text.find(U'\n', start);
    // The last line has no break after it and is taken up to the end of the text. An empty text
    // still gives one empty line.
    lines.push_back(text.substr(start, at == std::u32string::npos ? std::u32string::npos : at - start));
    if (at == std::u32string::npos) break;
    start = at + 1;
  }
  std::u32string out;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    out += *it;
    // The line that comes out last gets a break too, so the result ends with a line break even
    // when there is only one line.
    out += U'\n';
  }
  return EncodeUtf8(out);
}

const char* const kLanguageFields[] = {"languageIso", "GDPRDescription", "GDPRAcceptButton",
                                       "GDPRHeader",  "GDPRTermsButton", "GDPRPrivacyButton"};

// Strict in both directions: an unknown member fails, and so does a listed one that is absent or
// not a string. The code relies on Fail throwing, since reading simply goes on after each check.
UserConsentLanguage ReadLanguage(const Engine::DataNode& node) {
  if (!node.json().is_object()) node.Fail("is not an object");
  // Holds strings and not the char pointers, so the lookup compares contents.
  std::set<std::string> known(std::begin(kLanguageFields), std::end(kLanguageFields));
  for (const auto& [member, value] : node.json().items()) {
    if (!known.count(member)) node[member].Fail("is not a text of a consent language");
  }
  auto text = [&node](const char* member) {
    auto field = node[member];
    if (!field.json().is_string()) field.Fail("must be a text");
    return field.As<std::string>();
  };
  UserConsentLanguage language;
  language.languageIso = text("languageIso");
  language.GDPRDescription = text("GDPRDescription");
  language.GDPRAcceptButton = text("GDPRAcceptButton");
  language.GDPRHeader = text("GDPRHeader");
  language.GDPRTermsButton = text("GDPRTermsButton");
  language.GDPRPrivacyButton = text("GDPRPrivacyButton");
  // An empty code would equal the empty device code of a missing locale, and that entry would be
  // chosen instead of English.
  if (language.languageIso.empty()) node["languageIso"].Fail("must not be empty");
  return language;
}

// The language codes that the platform's locale still reports in their legacy form.
std::string LegacyLanguageCode(const std::string& language) {
  // Needed to meet the entries' codes: the device's "he-IL" becomes "iw-il", which fits the entry
  // "iw-IL".
  if (language == "he") return "iw";
  if (language == "id") return "in";
  if (language == "yi") return "ji";
  return language;
}

}  // namespace

// ---- UserConsentLanguage ----------------------------------------------------------------------

const std::vector<std::string>& UserConsentLanguage::HebrewDescriptionLines() {
  static const std::vector<std::string> lines = {
      "ינא ,וז היצקילפאב שומיש ידי לע",
      "שומישה יאנתל יתמכסה תא עיבמ",
      "רשאמו Quillon Games לש",
      ".תויטרפה תוינידמ תא יתארקש",
  };
  return lines;
}

// Arabic and Hebrew leave early and are not trimmed here; Hindi and Thai take the trimming path
// like the other languages.
std::string UserConsentLanguage::Short(const std::string& field) const {
  if (IsArabic())
    return Platform::ArabicShaper::Shape(field,
                                         Platform::ArabicShapeOptions{.showDiacritics = false, .useHinduDigits = true});
  if (IsHebrew()) return TextRtlConverter::SwitchRTL(field);
  return TextUtils::Trim(field);
}

std::string UserConsentLanguage::Header(bool) const { return Short(GDPRHeader); }
std::string UserConsentLanguage::Accept(bool) const { return Short(GDPRAcceptButton); }
std::string UserConsentLanguage::Terms(bool) const { return Short(GDPRTermsButton); }
std::string UserConsentLanguage::Privacy(bool) const { return Short(GDPRPrivacyButton); }

// For Hebrew the entry's own GDPRDescription is not used: the text comes from the fixed lines,
// with the company name inserted unreversed.
std::string UserConsentLanguage::Description(const std::string& companyName, bool) const {
  if (IsArabic()) return ArabicDescription(GDPRDescription, companyName);
  if (IsHebrew()) {
    std::string text;
    for (const auto& line : HebrewDescriptionLines()) {
      // Breaks go only between lines, so four lines get three breaks and, unlike the Arabic text,
      // none at the end.
      if (!text.empty()) text += '\n';
      text += TextUtils::ReplaceAll(line, kHebrewCompanyInText, companyName);
    }
    return text;
  }
  return TextUtils::Trim(TextUtils::ReplaceAll(GDPRDescription, PlaceholderCompany, companyName));
}

bool UserConsentLanguage::FallbackIso(const std::string& iso) const { return FirstPart(iso) == FirstPart(languageIso); }

// ---- UserConsentLocalization ------------------------------------------------------------------

UserConsentLocalization UserConsentLocalization::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  // Checked before the entries are read, so a misspelt member is reported by its own name.
  for (const auto& [member, value] : root.json().items()) {
    if (member != "localizations") root[member].Fail("is not a member of the consent localisation");
  }
  auto entries = root["localizations"];
  if (!entries.json().is_array()) entries.Fail("must be an array of languages");
  UserConsentLocalization localization;
  bool english = false;
  for (const auto& node : entries.Items()) {
    localization.localizations.push_back(ReadLanguage(node));
    // Uses the same comparison as the fallback in FindIndex, so an entry accepted here is one that
    // the fallback finds. "EN-US" does not count, because the comparison is case-sensitive.
    english = english || localization.localizations.back().FallbackIso(EnglishIso);
  }
  if (!english)
    entries.Fail("has no English entry (a language code such as \"en-US\"); the consent popup falls back to it");
  return localization;
}

UserConsentLocalization UserConsentLocalization::Load() {
  const std::string path = std::string(UserConsentSettings::kAssetFolder) + kResourceName;
  if (!Engine::Resources::Exists(path))
    throw Engine::DataError(ConsentLog::Line("Can't find User Consent Localization under Resources folder! (" +
                                             Engine::Resources::FileFor(path) + ")"));
  auto asset = Engine::Resources::Load(path);
  UserConsentLocalization localization = FromData(asset.Root());
  // FromData leaves currentLanguage empty; this call makes the choice.
  localization.OnEnable();
  return localization;
}

void UserConsentLocalization::OnEnable() {
  currentLanguage = GetLanguageIso();
  try {
    currentLanguageIndex = FindIndex();
  } catch (const LanguageNotFound&) {
    ConsentLog::Error("Can't find language with iso " + currentLanguage + "!");
    // EnglishIso contains capitals while FindIndex compares the entries' codes in lower case, so
    // the exact search finds nothing and the first entry starting with "en" is taken. With de-DE,
    // en-GB, en-US that is en-GB. For data from FromData this second search cannot throw.
    currentLanguage = EnglishIso;
    currentLanguageIndex = FindIndex();
  }
}

std::string UserConsentLocalization::GetLanguageIso() const {
  std::string code;
  // Without a running engine the code stays empty, and OnEnable then ends at English.
  if (Engine::Runtime::TryCurrent()) code = Engine::Application::cultureName();
  for (char& c : code)
    if (c == '_') c = '-';
  auto parts = TextUtils::Split(code, '-');
  // Lower case first, because the legacy table knows only lower-case codes. Taking parts[0] relies
  // on Split giving at least one part, even for an empty code.
  parts[0] = LegacyLanguageCode(TextUtils::ToLowerAscii(parts[0]));
  // Further parts are dropped: "sr-Latn-RS" ends as "sr-latn".
  code = parts.size() >= 2 ? parts[0] + "-" + parts[1] : parts[0];
  code = TextUtils::ToLowerAscii(code);
  ConsentLog::Info("Lang ISO " + code);
  return code;
}

void UserConsentLocalization::SetLanguage(const std::string& languageIso) {
  currentLanguage = TextUtils::ToLowerAscii(languageIso);
}

// Two full passes, so an exact match anywhere beats an earlier entry of the same language: for
// "en-us", the list en-GB, en-US gives index 1.
int UserConsentLocalization::FindIndex() const {
  for (size_t i = 0; i < localizations.size(); ++i)
    if (TextUtils::ToLowerAscii(localizations[i].languageIso) == currentLanguage) return static_cast<int>(i);
  for (size_t i = 0; i < localizations.size(); ++i)
    if (localizations[i].FallbackIso(currentLanguage)) return static_cast<int>(i);
  throw LanguageNotFound(ConsentLog::Line("No consent texts for the language \"" + currentLanguage + "\""));
}

const UserConsentLanguage& UserConsentLocalization::GetLocalization() const {
  // Searches again on each call and does not read currentLanguageIndex, so a code set by
  // SetLanguage takes effect at once. The reference points into localizations and lasts only until
  // that list changes.
  return localizations[static_cast<size_t>(FindIndex())];
}

std::string UserConsentLocalization::GetGDPRHeaderLocalized(bool fromSettings) const {
  return GetLocalization().Header(fromSettings);
}

std::string UserConsentLocalization::GetGDPRDescriptionLocalized(const std::string& companyName,
                                                                 bool fromSettings) const {
  return GetLocalization().Description(companyName, fromSettings);
}

// The length is counted in characters, before trimming. The final trim also removes the new break
// if the replaced space ended the text. A long text without a space comes back untouched.
std::string UserConsentLocalization::BreakLongButtonText(const std::string& text) {
  std::u32string chars = Platform::DecodeUtf8(text);
  if (chars.size() < kLongButtonText) return TextUtils::Trim(text);
  size_t space = chars.rfind(U' ');
  if (space == std::u32string::npos) return text;
  chars[space] = U'\n';
  return Platform::EncodeUtf8(TextUtils::Trim(chars));
}

std::string UserConsentLocalization::GetGDPRTermsButtonTextLocalized(bool forceNotNative) const {
  return BreakLongButtonText(GetLocalization().Terms(forceNotNative));
}

std::string UserConsentLocalization::GetGDPRPrivacyButtonTextLocalized(bool forceNotNative) const {
  return BreakLongButtonText(GetLocalization().Privacy(forceNotNative));
}

std::string UserConsentLocalization::GetAcceptText(bool fromSettings) const {
  return TextUtils::Trim(GetLocalization().Accept(fromSettings));
}

}  // namespace Quillon::UserConsent

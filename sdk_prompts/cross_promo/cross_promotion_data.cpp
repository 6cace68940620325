/*
 * Converts cross-promotion records to and from JSON and holds the text checks used on their ids
 * and addresses. FromJson reads back what ToJson writes and reports a bad record by exception. The
 * helpers keep no state and answer with an empty string, false or no path when the input does not
 * fit. VideoFilePath builds a file name from SanitizedGameId and UrlExtension, and
 * IsHttpsUrlWithHost hands the address to UrlHost after its own checks.
 */
#include "sdk_prompts/cross_promo/cross_promotion_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/core/bounded_json.h"

namespace Orv::Data::Responses::CrossPromotion {

namespace {

// Pairs a JSON key with the field it fills, so that one loop in FromJson serves the text fields.
// Format is a number and is read separately.
struct TextMember {
  const char* key;
  std::string GetCrossPromotionResponse::*member;
};

// A new text field needs an entry here as well as a line in ToJson, or it is written but not read
// back.
const TextMember kTexts[] = {
    {"android_bundle_id", &GetCrossPromotionResponse::AndroidBundleId},
    {"app_store_id", &GetCrossPromotionResponse::AppStoreId},
    {"button_text", &GetCrossPromotionResponse::ButtonText},
    {"text", &GetCrossPromotionResponse::Text},
    {"url", &GetCrossPromotionResponse::Url},
    {"impression_url", &GetCrossPromotionResponse::ImpressionUrl},
    {"click_url", &GetCrossPromotionResponse::ClickUrl},
    {"game_id", &GetCrossPromotionResponse::GameId},
    {"game_name", &GetCrossPromotionResponse::GameName},
    {"creative", &GetCrossPromotionResponse::Creative},
};

// The cast is needed because std::isalnum is undefined for negative values other than EOF, and a
// plain char above 0x7f can be negative.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string GetCrossPromotionResponse::ToString() const {
  return "GameName: " + GameName + " Url: " + Url + " Text: " + Text + " Format: " + std::to_string(Format) +
         " ImpUrl: " + ImpressionUrl + " ClickUrl: " + ClickUrl + " Game: " + GameId + " Text: " + Text +
         " ButtonText: " + ButtonText + " Android Bundle: " + AndroidBundleId + " Creative: " + Creative;
}

// Empty fields are written as empty strings, not left out, and ordered_json keeps the keys in the
// order set here.
std::string GetCrossPromotionResponse::ToJson() const {
  nlohmann::ordered_json json;
  json["android_bundle_id"] = AndroidBundleId;
  json["app_store_id"] = AppStoreId;
  json["button_text"] = ButtonText;
  json["format"] = Format;
  json["text"] = Text;
  json["url"] = Url;
  json["impression_url"] = ImpressionUrl;
  json["click_url"] = ClickUrl;
  json["game_id"] = GameId;
  json["game_name"] = GameName;
  json["creative"] = Creative;
  return json.dump();
}

GetCrossPromotionResponse GetCrossPromotionResponse::FromJson(const std::string& text) {
  nlohmann::json json;
  // Parser errors are rethrown as the same exception type that a member of the wrong kind raises.
  try {
    json = Engine::Json::Parse(text);
  } catch (const Engine::JsonError& e) {
    throw std::invalid_argument(std::string("cross promotion record is no JSON: ") + e.what());
  }
  if (!json.is_object()) throw std::invalid_argument("cross promotion record is no JSON object");
  GetCrossPromotionResponse promo;
  for (const auto& member : kTexts) {
    // A null counts as missing and leaves the default, while a value of another kind, such as 5
    // for game_id, rejects the whole record.
    if (!json.contains(member.key) || json[member.key].is_null()) continue;
    if (!json[member.key].is_string()) throw std::invalid_argument(std::string(member.key) + " is no text");
    promo.*member.member = json[member.key].get<std::string>();
  }
  if (json.contains("format") && !json["format"].is_null()) {
    // 2 is accepted, but "2" and 2.0 are refused, since the parser stores 2.0 as a floating-point
    // number.
    if (!json["format"].is_number_integer()) throw std::invalid_argument("format is no whole number");
    promo.Format = json["format"].get<int>();
  }
  return promo;
}

std::string SanitizedGameId(const std::string& gameId) {
  std::string safe;
  // Each byte yields exactly one character, so "a/b.c" becomes "a_b_c". Dots are replaced too,
  // which keeps an id from forming ".." or an extension of its own.
  for (char c : gameId.substr(0, 64)) safe += (IsAlnum(c) || c == '-' || c == '_') ? c : '_';
  return safe;
}

std::string UrlExtension(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  const auto lastSlash = path.rfind('/');
  const std::string name = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  // A name that ends in a dot leaves an empty extension and is treated like a name without one.
  if (extension.empty() || extension.size() > 8 || !std::all_of(extension.begin(), extension.end(), IsAlnum)) return {};
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return "." + extension;
}

std::optional<std::filesystem::path> VideoFilePath(const std::filesystem::path& folder,
                                                   const GetCrossPromotionResponse& promo) {
  const std::string id = SanitizedGameId(promo.GameId);
  if (id.empty()) return std::nullopt;
  // Appending "" and taking the parent brings "a/b" and "a/b/" to the same "a/b"; with a trailing
  // slash left on, the comparison with parent_path below would fail.
  const std::filesystem::path base = (folder / "").lexically_normal().parent_path();
  std::filesystem::path file = (base / (id + UrlExtension(promo.Url))).lexically_normal();
  // The file stays inside its own folder whatever the id was.
  if (file.parent_path() != base) return std::nullopt;
  return file;
}

bool IsAndroidPackageName(const std::string& id) {
  if (id.empty() || id.size() > 255) return false;
  int parts = 0;
  size_t start = 0;
  // The <= allows one more pass after a trailing dot: for "com." start reaches 4, the part is
  // empty and the name is refused. "com.game" gives "com" and "game" and ends with parts at 2.
  while (start <= id.size()) {
    const auto dot = id.find('.', start);
    const std::string part = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || !IsAlpha(part[0])) return false;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return IsAlnum(c) || c == '_'; })) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts >= 2;
}

std::string UrlHost(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  size_t start;
  if (lower.rfind("https://", 0) == 0)
    start = 8;
  else if (lower.rfind("http://", 0) == 0)
    start = 7;
  else
    return {};
  const auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return {};
  // The colons inside a bracketed address are no port separators, so this form is handled before
  // the search for a colon: "[::1]:80" gives "[::1]".
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return {};
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return {};
    return authority.substr(0, close + 1);
  }
  const auto colon = authority.find(':');
  return authority.substr(0, colon);
}

bool IsHttpsUrlWithHost(const std::string& url) {
  // Without the unsigned cast, bytes above 0x7f would be negative where char is signed and would
  // be refused as control characters.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return false;
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (lower != "https://") return false;
  const std::string host = UrlHost(url);
  if (host.empty()) return false;
  // UrlHost returns the brackets as part of the host, so a size of 2 means "[]" with nothing
  // inside.
  if (host[0] == '[') return host.size() > 2;
  return std::all_of(host.begin(), host.end(), [](char c) { return IsAlnum(c) || c == '.' || c == '-'; }) &&
         host.find_first_not_of(".-") != std::string::npos;
}

}  // namespace Orv::Data::Responses::CrossPromotion

namespace Orv::Data::Requests::CrossPromotion {

// The keys do not all follow the field names: UserAdvertisingId is sent as "idfa".
std::string GetCrossPromotionRequest::ToJson() const {
  nlohmann::ordered_json json;
  json["idfa"] = UserAdvertisingId;
  json["bundle_id"] = BundleId;
  json["locale"] = Locale;
  json["os"] = OperatingSystem;
  json["app_version"] = AppVersion;
  json["sdk_version"] = SdkVersion;
  json["device_id"] = DeviceId;
  json["version"] = Version;
  json["vup_id"] = VUPId;
  return json.dump();
}

}  // namespace Orv::Data::Requests::CrossPromotion

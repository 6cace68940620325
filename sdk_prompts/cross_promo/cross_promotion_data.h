#pragma once
// The records of a cross-promotion: the promoted game as the backend describes it, and the
// request for a list of them. Both are JSON objects.

#include <filesystem>
#include <optional>
#include <string>

namespace Orv::Data::Responses::CrossPromotion {

struct GetCrossPromotionResponse {
  std::string AndroidBundleId;
  std::string AppStoreId;
  std::string ButtonText;
  int Format = 0;
  std::string Text;
  std::string Url;
  std::string ImpressionUrl;
  std::string ClickUrl;
  std::string GameId;
  std::string GameName;
  std::string Creative;

  bool operator==(const GetCrossPromotionResponse&) const = default;
  std::string ToString() const;
  std::string ToJson() const;
  // Missing members stay empty; throws std::invalid_argument for text that is no JSON object or a
  // member of the wrong kind.
  static GetCrossPromotionResponse FromJson(const std::string& json);
};

// Where a promotion's video is cached: the folder joined with the game id made safe for a file
// name (letters, digits, '-' and '_'; anything else becomes '_'; at most 64 characters) and the
// extension of the video address (letters and digits, at most 8). None when the id is empty or
// the path would leave the folder.
std::optional<std::filesystem::path> VideoFilePath(const std::filesystem::path& folder,
                                                   const GetCrossPromotionResponse& promo);
std::string SanitizedGameId(const std::string& gameId);
// ".mp4" for "https://host/v/clip.MP4?x=1"; empty when the address names no usable extension.
std::string UrlExtension(const std::string& url);
// An Android package name: dot-separated parts of letters, digits and '_', each starting with a
// letter, at least two parts.
bool IsAndroidPackageName(const std::string& id);
// "https://" followed by a host (letters, digits, '.', '-', or a bracketed IPv6 address) and an
// optional port and path; no spaces or control characters anywhere.
bool IsHttpsUrlWithHost(const std::string& url);
// The host of an http or https address; empty when there is none.
std::string UrlHost(const std::string& url);

}  // namespace Orv::Data::Responses::CrossPromotion

namespace Orv::Data::Requests::CrossPromotion {

struct GetCrossPromotionRequest {
  std::string UserAdvertisingId;
  std::string BundleId;
  std::string Locale;
  std::string OperatingSystem;
  std::string AppVersion;
  std::string SdkVersion;
  std::string DeviceId;
  std::string Version;
  std::string VUPId;
  std::string ToJson() const;
};

}  // namespace Orv::Data::Requests::CrossPromotion

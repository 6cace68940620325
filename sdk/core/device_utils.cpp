/*
 * Answers questions about the device and the network by asking the platform layer, and adds a few
 * text, revenue and web address rules. The calls for locale, carrier, service and installed apps
 * catch every exception and fall back to a fixed answer or to doing nothing, so a platform failure
 * there does not reach the caller. The network checks read the reachability afresh on each call.
 * OpenURL hands an address to the engine only after IsSafeToOpen has accepted it.
 */
#include "sdk/core/device_utils.h"

#include <cctype>
#include <cmath>
#include <map>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "platform/device/device_bridge.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/log.h"

namespace Orv::Internal::Utils {

using Platform::InternetReachability;

bool DeviceUtils::IsTablet() {
  auto screen = Platform::DeviceBridge::Current().Screen();
  // Without a running engine the platform counts as Linux, which is no phone platform, so the
  // answer is then false.
  auto platform =
      Engine::Runtime::TryCurrent() ? Engine::Application::platform() : Engine::RuntimePlatform::LinuxPlayer;
  return IsTablet(screen.width, screen.height, screen.dpi, platform);
}

bool DeviceUtils::IsTablet(int width, int height, float dpi, Engine::RuntimePlatform platform) {
  int longest = width > height ? width : height;
  if (longest < 800) return false;
  if (platform != Engine::RuntimePlatform::Android && platform != Engine::RuntimePlatform::IPhonePlayer) return false;
  // Written as a negation so that a NaN dpi is caught along with zero and negative ones, before
  // the divisions below.
  if (!(dpi > 0)) return true;
  float w = static_cast<float>(width) / dpi;
  float h = static_cast<float>(height) / dpi;
  // Pixels over dpi give inches: 1600x2560 at 320 is 5 by 8 inches, a diagonal of about 9.43, so a
  // tablet.
  return std::sqrt(w * w + h * h) >= 6.5f;
}

std::string DeviceUtils::GetLocale() {
  try {
    return Platform::DeviceBridge::Current().Locale();
  } catch (...) {
    // A device that cannot tell its locale reports it unknown, as the events always did.
    return "unknown";
  }
}

std::string DeviceUtils::GetCarrier() {
  try {
    return Platform::DeviceBridge::Current().CarrierName();
  } catch (...) {
    // No telephony (a tablet, an emulator): the carrier is unknown.
    return "unknown";
  }
}

void DeviceUtils::StartOrvService(const std::string& url, const std::string& data) {
  try {
    Platform::DeviceBridge::Current().StartService(url, data);
  } catch (...) {
    // The service is a courtesy to the platform; the game goes on without it.
  }
}

bool DeviceUtils::IsVUPAppInstalled(const std::string& appId) {
  try {
    return Platform::DeviceBridge::Current().IsAppInstalled(appId);
  } catch (...) {
    // An app the platform cannot look up counts as not installed (cross-promotion shows it).
    return false;
  }
}

bool InternetConnectionUtils::IsConnected() {
  return Platform::Reachability::Current() != InternetReachability::NotReachable;
}

bool NetworkUtils::IsConnectedViaWifi() {
  return Platform::Reachability::Current() == InternetReachability::ReachableViaLocalAreaNetwork;
}

bool NetworkUtils::IsConnectedViaCarrier() {
  return Platform::Reachability::Current() == InternetReachability::ReachableViaCarrierDataNetwork;
}

std::string StringUtils::GetAdType(Ads::AdUnitType type) {
  switch (type) {
    case Ads::AdUnitType::Banner: return "banner";
    case Ads::AdUnitType::Interstitial: return "interstitial";
    case Ads::AdUnitType::Rewarded: return "rewarded";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

namespace {
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement is not scanned again. `from`
  // must not be empty, or it would match at every position and the loop would not end.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}
}  // namespace

std::string StringUtils::GetValueOrOriginal(const std::string& value, const std::string& original) {
  if (value.empty()) return original;
  return ReplaceAll(ReplaceAll(value, "\\n", "\n"), "\\r", "\r");
}

int RandomUtils::GetRandomNumber() { return Engine::Random::Range(10000000, 100000000); }

double CountryNetRevenueInfo::GetMultiplier(const std::string& country) {
  // The keys are upper case and not all two letters long: the table has "UK" and "UAE", so "GB"
  // gets the default.
  static const std::map<std::string, double> kMultipliers = {
      {"ES", 0.5757}, {"FR", 0.5757}, {"NL", 0.5757}, {"IT", 0.5656}, {"UK", 0.5842},  {"DE", 0.5858}, {"SA", 0.609},
      {"TW", 0.6363}, {"KR", 0.6366}, {"AU", 0.6375}, {"CH", 0.65},   {"UAE", 0.6666}, {"CN", 0.6883}, {"CA", 0.6978},
  };
  std::string code = country;
  // Changes ASCII letters only and ignores the process locale: "fr" finds "FR".
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto it = kMultipliers.find(code);
  return it == kMultipliers.end() ? 0.7 : it->second;
}

bool UrlUtils::IsSafeToOpen(const std::string& url) {
  static const std::string kScheme = "https://";
  // Refuses the bare scheme too, which guarantees that the character read after it below exists.
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;  // no blanks or control characters anywhere
  char first = url[kScheme.size()];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

bool UrlUtils::OpenURL(const std::string& url, const std::string& tag) {
  if (!IsSafeToOpen(url)) {
    Components::Log::Instance().Warn("Refusing to open a page that is not an https address: " + url, tag);
    return false;
  }
  Engine::Application::OpenURL(url);
  return true;
}

}  // namespace Orv::Internal::Utils

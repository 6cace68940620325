/*
 * Keeps two replaceable functions, one that finds the analytics facade and one that tells the
 * time. They are called anew at each request, so a replacement takes effect at once.
 */
#include "sdk_prompts/ads/ads_analytics.h"

#include <chrono>

namespace Orv::Ads {

namespace {
// A function-local static is built on first use, so early registration is fine.
std::function<IAdsAnalytics*()>& Provider() {
  static std::function<IAdsAnalytics*()> provider;
  return provider;
}
std::function<int64_t()>& Source() {
  static std::function<int64_t()> source;
  return source;
}
}  // namespace

void AdsAnalytics::Set(std::function<IAdsAnalytics*()> provider) { Provider() = std::move(provider); }

IAdsAnalytics* AdsAnalytics::Get() { return Provider() ? Provider()() : nullptr; }

int64_t AdsClock::UtcNowMs() {
  if (Source()) return Source()();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void AdsClock::SetSource(std::function<int64_t()> source) { Source() = std::move(source); }

}  // namespace Orv::Ads

#pragma once
// The ad-mediation SDK's information about one loaded or paid ad, as the SDK reads it. Shared by
// the ads module, which receives it from the mediation SDK, and analytics, which reports it.

#include <string>

namespace Orv::Ads {

struct AdInfo {
  std::string AdUnitIdentifier;
  std::string AdFormat;  // "BANNER", "INTER", "REWARDED", ... as the mediation SDK names it
  std::string NetworkName;
  std::string NetworkPlacement;
  std::string Placement;
  std::string CreativeIdentifier;
  double Revenue = 0;  // US dollars; negative values are the mediation SDK's error signals
};

}  // namespace Orv::Ads

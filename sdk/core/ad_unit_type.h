/*
 * Numbers the three ad formats explicitly, from 0 to 2.
 */
#pragma once

namespace Orv::Ads {

enum class AdUnitType {
  Banner = 0,
  Interstitial = 1,
  Rewarded = 2,
};

}  // namespace Orv::Ads

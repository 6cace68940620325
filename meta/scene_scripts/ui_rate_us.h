#pragma once
// A five-star rating widget: a press fills the stars up to the pressed one; five stars open the
// application's store listing, fewer just hide the widget a moment later.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"

class UIRateUs : public Engine::Component {
 public:
  static constexpr int StarCount = 5;
  static constexpr float HideDelay = 0.4f;

  // Editor-set.
  std::vector<Engine::Handle<Engine::UI::Image>> StarImages;
  std::string FullStarSprite;
  std::string EmptyStarSprite;
  // The store's listing address (a setting, empty by default); the application's identifier is
  // added as the value of its query key "id".
  std::string StoreListingAddress;

  // index: 0 to 4, the pressed star. Others are refused with an error line.
  void OnStarPressed(int index);

  // The listing page for this address and identifier; empty when the address is.
  static std::string ListingUrl(const std::string& address, const std::string& identifier);
};

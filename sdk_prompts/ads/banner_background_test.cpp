// The banner backdrop: its height rule and how it follows the banner.

#include <gtest/gtest.h>

#include "engine/ui/rect_transform.h"
#include "sdk_prompts/ads/ads_test_support.h"
#include "sdk_prompts/ads/banner_background.h"
#include "sdk_prompts/ads/mediation_ads.h"

namespace Orv::Ads::Testing {
namespace {

using UI::BannerBackground;
using UI::BannerScreen;

TEST(BannerBackgroundHeightTest, HeightByScreen) {
  // The limit of 400 dp scales with the density: at 420 dpi it is 1050 pixels, so a height of 2340
  // adds nothing to the safe area of 63. At 160 dpi, 320 stays below 400 and gives 32.
  const struct {
    const char* name;
    BannerScreen screen;
    bool tablet;
    float height;
  } table[] = {
      {"tall phone: only the safe area", {1080, 2340, 420, 63, true}, false, 63.0f},
      {"short phone", {240, 320, 160, 0, true}, false, 32.0f},
      {"phone just over 400 dp", {320, 480, 160, 10, true}, false, 10.0f},
      {"tablet", {1600, 2560, 320, 0, true}, true, 120.0f},
      {"large screen that is no phone or tablet", {1600, 2560, 320, 0, false}, false, 0.0f},
      {"small diagonal", {800, 1280, 400, 0, true}, false, 0.0f},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BannerBackground::IsTablet(row.screen), row.tablet);
    EXPECT_FLOAT_EQ(BannerBackground::CalculateBannerHeight(row.screen), row.height);
  }
}

class BannerBackgroundTest : public AdsTest {};

TEST_F(BannerBackgroundTest, FollowsTheBannerAndResizesItsParentOnLoads) {
  // Set before the component starts, because Start already computes a height from it.
  bridge->screen = Platform::ScreenFacts{240, 320, 160};
  // The same three levels as Build makes, since the component resizes its parent and not itself.
  auto* root = Engine::UI::CreateUIObject("BannerCanvas");
  auto* area = Engine::UI::CreateUIObject("BannerArea", root->transform());
  auto* backdrop = Engine::UI::CreateUIObject("Backdrop", area->transform());
  backdrop->AddComponent<Engine::UI::Image>();
  auto* background = backdrop->AddComponent<BannerBackground>();
  // Lets Start run, which subscribes to the banner and then hides the backdrop.
  Frame();
  EXPECT_FALSE(backdrop->activeSelf()) << "hidden until a banner shows";
  EXPECT_FLOAT_EQ(background->GetBannerHeight(), 32.0f);

  Mediation::MediationBanner banner("b");
  banner.Show();
  // Gives the banner time to load; that event is what sizes the strip to 32 and centres it at 16.
  Run(1.2);
  EXPECT_TRUE(backdrop->activeSelf());
  auto* rect = Engine::UI::RectTransform::Of(area);
  EXPECT_FLOAT_EQ(rect->sizeDelta().y, 32.0f);
  EXPECT_FLOAT_EQ(rect->anchoredPosition().y, 16.0f);
  // No frame follows, so the hiding event has to act within the call.
  banner.Hide();
  EXPECT_FALSE(backdrop->activeSelf());
}

}  // namespace
}  // namespace Orv::Ads::Testing

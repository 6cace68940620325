#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "meta/scene_scripts/touch_control.h"
#include "meta/scene_scripts/ui_rate_us.h"

namespace {

class RateUsTest : public ::testing::Test {
 protected:
  RateUsTest() {
    runtime.App().openUrl = [this](const std::string& url) { opened.push_back(url); };
    runtime.App().identifier = "com.cupduel.game";
    Engine::GameObject* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    widgetObject = Engine::UI::CreateUIObject("RateUs", canvas->transform());
    widget = widgetObject->AddComponent<UIRateUs>();
    widget->FullStarSprite = "StarFull";
    widget->EmptyStarSprite = "StarEmpty";
    widget->StoreListingAddress = "https://listing.invalid/store/apps/details";
    for (int i = 0; i < UIRateUs::StarCount; ++i) {
      auto* star = Engine::UI::CreateUIObject("Star" + std::to_string(i), widgetObject->transform())
                       ->AddComponent<Engine::UI::Image>();
      star->SetSprite("StarEmpty");
      widget->StarImages.emplace_back(star);
    }
  }
  int FullStars() const {
    int n = 0;
    for (auto& star : widget->StarImages) n += star->sprite() == "StarFull";
    return n;
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      clock->Advance(0.05);
      runtime.Frame();
    }
  }

  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  std::vector<std::string> opened;
  Engine::GameObject* widgetObject = nullptr;
  UIRateUs* widget = nullptr;
};

TEST_F(RateUsTest, PressedStarFillsItAndTheOnesBefore) {
  for (int index : {2, 0, 4, 1}) {
    widgetObject->SetActive(true);
    widget->OnStarPressed(index);
    EXPECT_EQ(FullStars(), index + 1) << "star " << index;
    for (int i = 0; i < UIRateUs::StarCount; ++i)
      EXPECT_EQ(widget->StarImages[i]->sprite(), i <= index ? "StarFull" : "StarEmpty") << index << "/" << i;
  }
}

TEST_F(RateUsTest, FewerThanFiveStarsHideTheWidgetAfterAFractionOfASecondOfRealTime) {
  // The game runs 1.75 times faster while tweens are slowed by the same factor: 0.4 s stays 0.4 s.
  Engine::Time::SetTimeScale(1.75f);
  Engine::Tweens::SetTimeScale(1 / 1.75f);
  widget->OnStarPressed(3);
  EXPECT_EQ(FullStars(), 4);
  EXPECT_TRUE(widgetObject->activeSelf());
  Run(0.35);
  EXPECT_TRUE(widgetObject->activeSelf()) << "0.35 s later";
  Run(0.1);
  EXPECT_FALSE(widgetObject->activeSelf()) << "0.45 s later";
  EXPECT_TRUE(opened.empty()) << "the store opens for five stars only";
}

TEST_F(RateUsTest, FiveStarsOpenTheListingAndHideAtOnce) {
  widget->OnStarPressed(4);
  EXPECT_EQ(FullStars(), 5);
  EXPECT_FALSE(widgetObject->activeSelf());
  EXPECT_EQ(opened, std::vector<std::string>{"https://listing.invalid/store/apps/details?id=com.cupduel.game"});
}

TEST_F(RateUsTest, WithoutAListingAddressNothingIsOpened) {
  widget->StoreListingAddress.clear();
  Engine::LogCapture capture;
  widget->OnStarPressed(4);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(widgetObject->activeSelf());
  EXPECT_TRUE(capture.Contains("no store listing address"));
}

TEST_F(RateUsTest, StarsOutsideTheFiveChangeNothing) {
  widget->OnStarPressed(1);
  for (int index : {-1, 5, 100}) {
    Engine::LogCapture capture;
    widgetObject->SetActive(true);
    widget->OnStarPressed(index);
    EXPECT_EQ(FullStars(), 2) << index;
    EXPECT_TRUE(capture.Contains("no star " + std::to_string(index)));
  }
  EXPECT_TRUE(opened.empty());
}

TEST(RateUsListing, TheIdentifierIsOneQueryValue) {
  struct Case {
    const char* address;
    const char* identifier;
    const char* url;
  };
  for (const Case& c : {
           Case{"https://s.invalid/details", "com.cupduel.game", "https://s.invalid/details?id=com.cupduel.game"},
           Case{"https://s.invalid/details?hl=en", "com.cupduel.game", "https://s.invalid/details?hl=en&id=com.cupduel.game"},
           Case{"https://s.invalid/details?", "a_b-c~d", "https://s.invalid/details?id=a_b-c~d"},
           Case{"https://s.invalid/d", "x&id=evil #1", "https://s.invalid/d?id=x%26id%3Devil%20%231"},
           Case{"", "com.cupduel.game", ""},
       }) {
    EXPECT_EQ(UIRateUs::ListingUrl(c.address, c.identifier), c.url) << c.address << " " << c.identifier;
  }
}

TEST(TouchControlTest, FlagFollowsPointerDownAndUp) {
  Engine::Runtime runtime;
  auto* control = Engine::UI::CreateUIObject("Touch")->AddComponent<Helper::TouchControl>();
  Engine::UI::PointerEventData data{};
  struct Step {
    bool down;
    bool touching;
  };
  Helper::TouchControl::IsTouching = false;
  for (const Step& s : {Step{true, true}, Step{true, true}, Step{false, false}, Step{false, false}, Step{true, true}}) {
    if (s.down) control->OnPointerDown(data);
    else control->OnPointerUp(data);
    EXPECT_EQ(Helper::TouchControl::IsTouching, s.touching);
  }
  Helper::TouchControl::IsTouching = false;
}

}  // namespace

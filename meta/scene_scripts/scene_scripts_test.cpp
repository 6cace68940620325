/*
 * Drives the rating widget, the touch flag and the keyboard-driven leaderboard through a real
 * engine runtime, without an editor scene. The two fixtures build their UI objects in code and own
 * a fake clock, so time passes only when a test runs frames. Rating tests press stars directly and
 * look at sprites, visibility and the addresses handed to the application. Leaderboard tests
 * inject keys, let the moves finish and compare row pointers, which shows that a row itself has
 * moved and not just its contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/touch_input.h"
#include "engine/tween/tween.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"
#include "engine/ui/vertical_layout_group.h"
#include "framework/leaderboard/default_leaderboard_item.h"
#include "meta/scene_scripts/leaderboard_test.h"
#include "meta/scene_scripts/touch_control.h"
#include "meta/scene_scripts/ui_rate_us.h"

namespace {

class RateUsTest : public ::testing::Test {
 protected:
  RateUsTest() {
    // Opened addresses are collected here, so a test can check both that one was opened and that
    // none was.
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
      // Starting empty makes FullStars begin at 0, so a later count comes from presses alone.
      star->SetSprite("StarEmpty");
      widget->StarImages.emplace_back(star);
    }
  }
  int FullStars() const {
    int n = 0;
    for (auto& star : widget->StarImages) n += star->sprite() == "StarFull";
    return n;
  }
  // Plays time in frames of 0.05 s, moving the clock before each frame so that the frame sees the
  // new time. The small tolerance keeps rounding in the running sum from adding a frame: 0.35
  // gives seven frames and 0.1 gives two.
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      clock->Advance(0.05);
      runtime.Frame();
    }
  }

  // Declared before the runtime because members are built in this order and the runtime's options
  // take the clock.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  std::vector<std::string> opened;
  Engine::GameObject* widgetObject = nullptr;
  UIRateUs* widget = nullptr;
};

TEST_F(RateUsTest, PressedStarFillsItAndTheOnesBefore) {
  // The order goes down as well as up, so stars beyond the pressed one must be emptied again:
  // after 2, pressing 0 has to clear two stars. Pressing 4 hides the widget, hence the SetActive
  // at the top of each round.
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
  // Either scale alone would break the timing below. Under the game's 1.75 the 0.4 s delay would
  // end after about 0.23 s, before the first check; under the slowed tweens it would take 0.7 s,
  // beyond the second.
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
  // Capturing starts before the press, since the warning is logged during it. A missing address
  // must not keep the widget on screen.
  Engine::LogCapture capture;
  widget->OnStarPressed(4);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(widgetObject->activeSelf());
  EXPECT_TRUE(capture.Contains("no store listing address"));
}

TEST_F(RateUsTest, StarsOutsideTheFiveChangeNothing) {
  widget->OnStarPressed(1);
  // -1 and 5 lie just outside the valid range and 100 lies far outside. Each round has its own
  // capture, so an error line from an earlier index cannot satisfy a later one. The two stars
  // filled beforehand must survive each refusal.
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
  // The cases cover an address with no query, one with a parameter, which needs an ampersand, and
  // one already ending in a question mark, which needs no separator. The fourth identifier holds
  // characters that would otherwise start a new parameter or a fragment. An empty address yields
  // an empty result, not a bare query.
  for (const Case& c : {
           Case{"https://s.invalid/details", "com.cupduel.game", "https://s.invalid/details?id=com.cupduel.game"},
           Case{"https://s.invalid/details?hl=en", "com.cupduel.game",
                "https://s.invalid/details?hl=en&id=com.cupduel.game"},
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
  // The flag is static and outlives the control, so it is cleared here and again at the end to
  // keep tests in the same process independent.
  Helper::TouchControl::IsTouching = false;
  // Repeated downs and ups show that the flag is a plain state, not a counter: one up ends two
  // downs, and a second up changes nothing.
  for (const Step& s : {Step{true, true}, Step{true, true}, Step{false, false}, Step{false, false}, Step{true, true}}) {
    if (s.down)
      control->OnPointerDown(data);
    else
      control->OnPointerUp(data);
    EXPECT_EQ(Helper::TouchControl::IsTouching, s.touching);
  }
  Helper::TouchControl::IsTouching = false;
}

// The list as the editor lays it out: rows 90 high under a content that hangs from the viewport.
class LeaderboardKeysTest : public ::testing::Test {
 protected:
  LeaderboardKeysTest() {
    using Engine::UI::CreateUIObject;
    using Engine::UI::RectTransform;
    runtime.Scenes().CreateScene("Sandbox");
    // The template name must match the one given to the view further down, or the view would ask
    // for rows that were never registered.
    runtime.Templates().Register("UI/Row", [](Engine::Transform* parent) {
      Engine::GameObject* go = CreateUIObject("Row", parent);
      RectTransform::Of(go)->SetSizeDelta({400, 90});
      auto* row = go->AddComponent<Vennik::Leaderboard::DefaultLeaderboardItem>();
      row->_background = go->AddComponent<Engine::UI::Image>();
      row->_rankText = CreateUIObject("Rank", go->transform())->AddComponent<Engine::UI::Text>();
      row->_nicknameText = CreateUIObject("Nickname", go->transform())->AddComponent<Engine::UI::Text>();
      row->_profilePictureImage = CreateUIObject("Picture", go->transform())->AddComponent<Engine::UI::Image>();
      return go;
    });
    Engine::GameObject* canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    Engine::GameObject* root = CreateUIObject("Leaderboard", canvas->transform());
    RectTransform::Of(root)->SetSizeDelta({400, 600});
    // The root stays inactive while its parts are put together, so the view first becomes active
    // with its template, fitter and layout already set.
    root->SetActive(false);
    auto* scroll = root->AddComponent<Engine::UI::ScrollRect>();
    scroll->SetHorizontal(false);
    auto* viewport = RectTransform::Of(CreateUIObject("Viewport", root->transform()));
    // Stretched anchors with a zero size delta give the viewport the root's full 400 by 600.
    viewport->SetAnchors({0, 0}, {1, 1});
    viewport->SetPivot({0, 1});
    viewport->SetSizeDelta({0, 0});
    auto* content = RectTransform::Of(CreateUIObject("Content", viewport->transform()));
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 0});
    auto* layout = content->gameObject()->AddComponent<Engine::UI::VerticalLayoutGroup>();
    // Twenty rows with these gaps need 20 * 90 + 19 * 10 = 1990 in height, so the filled list is
    // longer than its viewport.
    layout->SetSpacing(10);
    layout->SetChildControlHeight(false);
    layout->SetChildForceExpandHeight(false);
    auto* fitter = content->gameObject()->AddComponent<Engine::UI::ContentSizeFitter>();
    fitter->SetVerticalFit(Engine::UI::ContentSizeFitter::FitMode::MinSize);
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    view = root->AddComponent<Vennik::Leaderboard::LeaderboardScrollView>();
    view->_leaderboardItemTemplate = "UI/Row";
    view->_contentSizeFitter = fitter;
    view->_verticalLayoutGroup = layout;
    keys = CreateUIObject("LeaderboardTest")->AddComponent<Sandbox::LeaderboardTest>();
    keys->_leaderboard = view;
    root->SetActive(true);
    Run(0.05);
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      clock->Advance(0.05);
      runtime.Frame();
    }
  }
  // The key is injected first and one frame is run after it, so that the component's update can
  // see the press.
  void Press(Engine::KeyCode key) {
    runtime.Service<Engine::TouchInput>().InjectKeyDown(key);
    Run(0.05);
  }
  void Settle() {
    // At most 400 frames, or 20 s of fake time, so a move that never ends fails the test instead
    // of hanging it. The assertion leaves only this helper; the calling test carries on, marked as
    // failed.
    for (int i = 0; i < 400 && view->IsMoving(); ++i) Run(0.05);
    ASSERT_FALSE(view->IsMoving());
  }

  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  Vennik::Leaderboard::LeaderboardScrollView* view = nullptr;
  Sandbox::LeaderboardTest* keys = nullptr;
};

TEST_F(LeaderboardKeysTest, QFillsTheListAndTheOtherKeysMoveRows) {
  EXPECT_EQ(view->Count(), 0);
  Press(Engine::KeyCode::Q);
  ASSERT_EQ(view->Count(), 20);
  struct Case {
    Engine::KeyCode key;
    int from, to;
  };
  // T and Y, then W and R, undo each other, so each pair puts its row back. E moves a row onto its
  // own place, which must neither lose nor duplicate it.
  for (const Case& c :
       {Case{Engine::KeyCode::T, 15, 5}, Case{Engine::KeyCode::Y, 5, 15}, Case{Engine::KeyCode::W, 0, 1},
        Case{Engine::KeyCode::R, 1, 0}, Case{Engine::KeyCode::E, 6, 6}}) {
    // Packs both positions into one number for failure messages: 15 to 5 reads 1505 and 5 to 15
    // reads 515.
    SCOPED_TRACE(c.from * 100 + c.to);
    // Taken before the press, as the same object must turn up at the target position afterwards.
    auto* row = view->ItemAt(c.from);
    ASSERT_NE(row, nullptr);
    Press(c.key);
    Settle();
    EXPECT_EQ(view->ItemAt(c.to), row);
    EXPECT_EQ(view->Count(), 20);
  }
  // Keys that are not the test's change nothing.
  auto* first = view->ItemAt(0);
  Press(Engine::KeyCode::A);
  EXPECT_FALSE(view->IsMoving());
  EXPECT_EQ(view->ItemAt(0), first);
}

TEST_F(LeaderboardKeysTest, WithoutAListTheKeysDoNothing) {
  // Clearing the handle makes the update return before it looks at any key.
  keys->_leaderboard = nullptr;
  Press(Engine::KeyCode::Q);
  EXPECT_EQ(view->Count(), 0);
}

}  // namespace

/*
 * Checks the UI builder helpers against a live runtime: objects are built under a canvas, then
 * either their screen rectangles are measured or touches are sent to them through the event
 * system. The fixture makes one canvas with a centred panel, and the tests hang their own children
 * on that panel or on a popup root. Placement is judged by the resulting corners, not by stored
 * anchors, while touch tests count listener calls, so drawing order and raycast flags are covered
 * together.
 */
#include "engine/ui/ui_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Engine::UI {
namespace {

struct Box {
  Vector2 min, max;
};

// Folds the four world corners into a min/max box, starting from corner 0 so that no sentinel
// values are needed; z is dropped.
Box WorldBox(GameObject* object) {
  auto corners = RectTransform::Of(object)->GetWorldCorners();
  Box b{{corners[0].x, corners[0].y}, {corners[0].x, corners[0].y}};
  for (auto& c : corners) {
    b.min = {std::min(b.min.x, c.x), std::min(b.min.y, c.y)};
    b.max = {std::max(b.max.x, c.x), std::max(b.max.y, c.y)};
  }
  return b;
}

class UiBuilderTest : public ::testing::Test {
 protected:
  UiBuilderTest() : clock(std::make_shared<FakeClock>()), runtime(RuntimeOptions{clock}) {
    runtime.Scenes().CreateScene("Test");
    canvasObject = CreateUIObject("Canvas");
    canvasObject->AddComponent<Canvas>();
    // 1000 x 800 in the middle of the 1080 x 1920 screen: x 40..1040, y 560..1360.
    panel = Build::Child("Panel", canvasObject, {0, 0}, {1000, 800});
  }
  // Moves the clock before running the frame, so that the frame sees 0.1 s of new time.
  void Frame() {
    clock->Advance(0.1);
    runtime.Frame();
  }
  // Must stay declared before runtime: members are initialised in declaration order, and runtime's
  // initialiser takes a copy of this pointer.
  std::shared_ptr<FakeClock> clock;
  Runtime runtime;
  GameObject* canvasObject = nullptr;
  GameObject* panel = nullptr;
};

TEST_F(UiBuilderTest, PresetsPlaceAChildInItsParent) {
  struct Case {
    const char* name;
    Build::Preset preset;
    Box expected;  // for position (10, -20) and size (200, 100)
  };
  using P = Build::Preset;
  // Top, for example: the panel's top edge centre (540, 1360) plus (10, -20) is (550, 1340), and
  // the child hangs 100 below it, giving y 1240..1340. Bands take the panel's width of 1000 and
  // ignore the 200, while the position still shifts them, hence x 50..1050.
  const Case cases[] = {
      {"Center", P::Center, {{450, 890}, {650, 990}}},         {"Top", P::Top, {{450, 1240}, {650, 1340}}},
      {"Bottom", P::Bottom, {{450, 540}, {650, 640}}},         {"Left", P::Left, {{50, 890}, {250, 990}}},
      {"Right", P::Right, {{850, 890}, {1050, 990}}},          {"TopBand", P::TopBand, {{50, 1240}, {1050, 1340}}},
      {"BottomBand", P::BottomBand, {{50, 540}, {1050, 640}}}, {"Stretch", P::Stretch, {{50, 540}, {1050, 1340}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* child = Build::Child(c.name, panel, c.preset, {10, -20}, {200, 100});
    EXPECT_EQ(child->transform()->parent(), panel->transform());
    Box box = WorldBox(child);
    EXPECT_NEAR(box.min.x, c.expected.min.x, 1e-3f);
    EXPECT_NEAR(box.min.y, c.expected.min.y, 1e-3f);
    EXPECT_NEAR(box.max.x, c.expected.max.x, 1e-3f);
    EXPECT_NEAR(box.max.y, c.expected.max.y, 1e-3f);
  }
}

TEST_F(UiBuilderTest, StretchFollowsTheParentWithAnInset) {
  GameObject* child = Build::Child("Inner", panel, {300, 300}, {10, 10});
  // Replaces the centred position and size given above: 25 in from x 40 is 65, and 25 in from y
  // 1360 is 1335.
  Build::Stretch(child, 25);
  Box box = WorldBox(child);
  EXPECT_NEAR(box.min.x, 65, 1e-3f);
  EXPECT_NEAR(box.max.y, 1335, 1e-3f);
  // The inset counts on both sides, so the child becomes 500 - 50 by 400 - 50.
  RectTransform::Of(panel)->SetSizeDelta({500, 400});
  box = WorldBox(child);
  EXPECT_NEAR(box.max.x - box.min.x, 450, 1e-3f) << "the stretched child follows its parent";
  EXPECT_NEAR(box.max.y - box.min.y, 350, 1e-3f);
}

TEST_F(UiBuilderTest, ButtonsClickAndTheirLabelsDoNotTakeTouches) {
  Build::TextStyle style;
  style.fontSize = 60;
  style.alignment = TextAnchor::UpperLeft;
  auto parts = Build::MakeButton("Ok", panel, {0, -300}, {400, 120}, Color{0.2f, 0.7f, 0.3f, 1}, style);
  ASSERT_NE(parts.button, nullptr);
  parts.label->SetText("OK");
  EXPECT_EQ(parts.label->transform()->parent(), parts.button->transform());
  EXPECT_FLOAT_EQ(parts.label->fontSize(), 60);
  EXPECT_EQ(parts.label->alignment(), TextAnchor::UpperLeft);
  // The label fills the button, so as a raycast target it would be the object hit in place of the
  // button.
  EXPECT_FALSE(parts.label->raycastTarget());
  int clicks = 0;
  parts.button->onClick.AddListener([&] { ++clicks; });
  Frame();
  // Centre of the button: (540, 960 - 300).
  EXPECT_EQ(EventSystem::Current().Raycast({540, 660}), parts.button->gameObject());
  EXPECT_TRUE(EventSystem::Current().ClickAt({540, 660}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiBuilderTest, ABackdropOnAPopupRootTakesTouchesAimedBehindIt) {
  auto behind = Build::MakeButton("Behind", panel, {0, 0}, {400, 120}, Color::white());
  int clicks = 0;
  behind.button->onClick.AddListener([&] { ++clicks; });
  GameObject* popup = Build::PopupRoot("Popup", nullptr, 500);
  ASSERT_NE(popup->GetComponent<Canvas>(), nullptr);
  EXPECT_EQ(popup->GetComponent<Canvas>()->sortingOrder(), 500);
  EXPECT_NE(popup->GetComponent<CanvasGroup>(), nullptr);
  Image* backdrop = Build::Backdrop(popup);
  EXPECT_EQ(backdrop->gameObject()->name(), "Backdrop");
  Frame();
  EXPECT_EQ(EventSystem::Current().Raycast({540, 960}), backdrop->gameObject());
  // The touch ends at the backdrop, which has no click handler on it or its parent, so nothing is
  // clicked.
  EXPECT_FALSE(EventSystem::Current().ClickAt({540, 960}));
  EXPECT_EQ(clicks, 0);
  // With only the backdrop inactive the popup root stays active, yet the button behind is
  // reachable again.
  backdrop->gameObject()->SetActive(false);
  EXPECT_TRUE(EventSystem::Current().ClickAt({540, 960}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiBuilderTest, APointerCatcherTakesTouchesOverItsWholeAreaButLeavesItsControlsPressable) {
  auto behind = Build::MakeButton("Behind", panel, {300, 0}, {200, 120}, Color::white());
  int behindClicks = 0, ownClicks = 0;
  behind.button->onClick.AddListener([&] { ++behindClicks; });
  // A later sibling stretched over the panel, drawn above it, with a control of its own.
  GameObject* cover = Build::Child("Cover", panel, Build::Preset::Stretch);
  Image* catcher = Build::PointerCatcher(cover);
  EXPECT_FLOAT_EQ(catcher->color().a, 0.0f) << "nothing is drawn";
  auto own = Build::MakeButton("Own", cover, {-300, 0}, {200, 120}, Color::white());
  own.button->onClick.AddListener([&] { ++ownClicks; });
  Frame();
  // The panel spans x 40..1040, y 560..1360; "Behind" sits at (840, 960), "Own" at (240, 960).
  for (Vector2 p : {Vector2{840, 960}, Vector2{60, 580}, Vector2{1020, 1340}}) {
    // The three points are the centre of "Behind" and two spots 20 units in from opposite corners
    // of the panel, so the full area is checked and not just the middle.
    EXPECT_EQ(EventSystem::Current().Raycast(p), cover);
    EXPECT_FALSE(EventSystem::Current().ClickAt(p));
  }
  EXPECT_EQ(behindClicks, 0);
  // "Own" is a child of the cover and so lies above the catcher, which is on the cover itself.
  EXPECT_TRUE(EventSystem::Current().ClickAt({240, 960}));
  EXPECT_EQ(ownClicks, 1);
  // Outside the cover's area the touch is not taken.
  EXPECT_EQ(EventSystem::Current().Raycast({20, 960}), nullptr);
  cover->SetActive(false);
  EXPECT_TRUE(EventSystem::Current().ClickAt({840, 960}));
  EXPECT_EQ(behindClicks, 1);
}

}  // namespace
}  // namespace Engine::UI

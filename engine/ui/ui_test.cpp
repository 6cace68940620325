/*
 * Exercises the UI module end to end on a fake clock and a 1080 x 1920 screen: rectangle maths,
 * canvas groups, value controls, layout, hit-testing, scrolling and tweens. The fixture owns the
 * runtime and one canvas; tests build small trees with its Child helper, then change properties,
 * send pointer input or run frames, and read back rectangles, events and return values. Many tests
 * walk a table of cases, some with a fresh tree per case and some where each case starts from the
 * state the last one left, so the order of those rows matters. Layout tests also count reads of an
 * element to tell whether a rebuild took place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

namespace Engine::UI {
namespace {

// Tolerance in units, for values that pass through several float sums. Where the numbers are
// exactly representable the tests compare with EXPECT_EQ instead.
constexpr float kEps = 1e-3f;

// Copies both arguments into locals so that each is evaluated once, and prints the first
// expression on failure. A braced value with a comma, such as Vector2{5, 0}, must be wrapped in
// parentheses, or the preprocessor splits it into two arguments.
#define EXPECT_VEC2(a, b)                \
  do {                                   \
    Vector2 _a = (a), _b = (b);          \
    EXPECT_NEAR(_a.x, _b.x, kEps) << #a; \
    EXPECT_NEAR(_a.y, _b.y, kEps) << #a; \
  } while (0)

class UiTest : public ::testing::Test {
 protected:
  UiTest() : clock(std::make_shared<FakeClock>()), runtime(RuntimeOptions{clock}) {
    runtime.Scenes().CreateScene("Test");
    canvasObject = CreateUIObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
  }
  // The clock moves first, so dt seconds are what the frame sees as elapsed; a dt of 0 runs a
  // frame in which no time passes.
  void Frame(double dt = 0.1) {
    clock->Advance(dt);
    runtime.Frame();
  }
  // Size and position are set while the anchors still have their defaults, at the parent's centre.
  // A test that changes the anchors afterwards keeps both numbers but gives them a new meaning: a
  // size of (-20, -20) under stretched anchors is 20 less than the parent each way.
  RectTransform* Child(const std::string& name, RectTransform* parent, Vector2 size, Vector2 pos = {}) {
    GameObject* go = CreateUIObject(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
  }
  RectTransform* Root() { return canvas->rectTransform(); }
  EventSystem& Events() { return EventSystem::Current(); }

  // Declared before runtime because members are initialised in this order and runtime's options
  // copy the pointer.
  std::shared_ptr<FakeClock> clock;
  Runtime runtime;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

// ---- rectangles --------------------------------------------------------------------------------

TEST_F(UiTest, CanvasCoversTheScreenAtReferenceResolution) {
  // The local rectangle has its origin at the pivot, here the centre, whereas world corners are
  // screen positions counted from the lower-left.
  EXPECT_EQ(Root()->rect(), (Rect{-540, -960, 1080, 1920}));
  auto corners = Root()->GetWorldCorners();
  // Corners run from the lower-left (0) through the upper-left (1) to the upper-right (2); later
  // tests index them by this order.
  EXPECT_EQ(corners[0], (Vector3{0, 0, 0}));
  EXPECT_EQ(corners[2], (Vector3{1080, 1920, 0}));
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
}

TEST_F(UiTest, CanvasScalesToOtherScreens) {
  struct Case {
    Vector2 screen;
    float match;
    float scale;
  };
  // The scale is the width ratio raised to (1 - match) times the height ratio raised to match. For
  // 1080 x 1080 the ratios are 1 and 0.5625, so match 0 gives 1 and match 1 gives 0.5625.
  const Case cases[] = {
      {{540, 960}, 0.5f, 0.5f},    // same aspect: any match
      {{1080, 1080}, 0.0f, 1.0f},  // width matched
      {{1080, 1080}, 1.0f, 1080.0f / 1920.0f},
      {{2160, 1920}, 0.5f, 1.41421356f},  // sqrt(2 x 1)
  };
  for (const auto& c : cases) {
    canvas->SetMatchWidthOrHeight(c.match);
    // The new size takes effect at once: the scale and corners are read below without a frame in
    // between.
    Events().SetScreenSize(c.screen);
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f) << c.screen.x << "x" << c.screen.y;
    auto corners = Root()->GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 0, 0.01f);
    EXPECT_NEAR(corners[2].x, c.screen.x, 0.01f);
    EXPECT_NEAR(corners[2].y, c.screen.y, 0.01f);
    // The middle of the screen is the canvas origin at every scale, so this holds for all the
    // cases.
    EXPECT_VEC2(canvas->ScreenToCanvasPoint(c.screen * 0.5f), Vector2{});
  }
}

TEST_F(UiTest, RectFromAnchorsPivotPositionAndSize) {
  // A 400 x 200 parent centred on the canvas; its centre is screen (540, 960).
  RectTransform* parent = Child("Parent", Root(), {400, 200});
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Rect rect;         // local
    Vector2 worldMin;  // lower-left corner on screen
  };
  // The size is the anchor span plus sizeDelta, and the pivot sits at the anchor point plus the
  // anchored position. In the last row the width is 400 + 0 and the height 0 + 30; the pivot, on
  // the item's top edge, is at 1060 - 10 = 1050, so the lower edge lies at 1020.
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {-50, -25, 100, 50}, {490, 935}},
      {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {0, 0, 100, 50}, {350, 880}},
      {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}, {-100, -50, 100, 50}, {640, 1010}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -100, 400, 200}, {340, 860}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {-190, -80, 380, 160}, {350, 880}},
      {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 30}, {-200, -30, 400, 30}, {340, 1020}},
  };
  for (const auto& c : cases) {
    RectTransform* rt = Child("Item", parent, {});
    rt->SetAnchors(c.anchorMin, c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetAnchoredPosition(c.anchored);
    // Depends on the size and pivot alone: the rectangle is measured from the item's own pivot, so
    // the anchored position does not appear in it.
    EXPECT_EQ(rt->rect(), c.rect);
    auto corners = rt->GetWorldCorners();
    EXPECT_VEC2(Vector2(corners[0]), c.worldMin);
    EXPECT_VEC2(rt->anchoredPosition(), c.anchored);
  }
}

TEST_F(UiTest, StretchedChildFollowsItsParentAndKeepsItsAnchoredPosition) {
  RectTransform* parent = Child("Parent", Root(), {400, 200});
  RectTransform* child = Child("Child", parent, {-20, -20}, {5, 0});
  child->SetAnchors({0, 0}, {1, 1});
  // Centred on its parent's corner once the anchors are moved there, so its own upper-right corner
  // lies another 5 units out.
  RectTransform* grandchild = Child("Grandchild", child, {10, 10});
  grandchild->SetAnchors({1, 1}, {1, 1});
  EXPECT_EQ(child->rect().size(), (Vector2{380, 180}));
  // The child is not touched, yet grows with the parent: 600 - 20 by 300 - 20.
  parent->SetSizeDelta({600, 300});
  EXPECT_EQ(child->rect().size(), (Vector2{580, 280}));
  EXPECT_VEC2(child->anchoredPosition(), (Vector2{5, 0}));
  // The grandchild stays at its parent's top-right corner.
  auto corners = grandchild->GetWorldCorners();
  // Each sum starts from the screen centre: in x it adds the child's offset 5, half its width 290
  // and half the grandchild's width 5; in y, half the height 140 and then 5.
  EXPECT_VEC2(Vector2(corners[2]), (Vector2{540 + 5 + 290 + 5, 960 + 140 + 5}));
}

// A rectangle reads its parent's: after a move to another parent, and after the parent's own
// RectTransform is replaced.
TEST_F(UiTest, StretchedChildReadsTheParentItHasNow) {
  RectTransform* small = Child("Small", Root(), {100, 50});
  RectTransform* large = Child("Large", Root(), {300, 150});
  RectTransform* child = Child("Child", small, {0, 0});
  child->SetAnchors({0, 0}, {1, 1});
  EXPECT_EQ(child->rect().size(), (Vector2{100, 50}));
  // With stretched anchors and a zero sizeDelta the child is exactly as large as whatever parent
  // it has, so the move alone changes its size.
  child->transform()->SetParent(large->transform());
  EXPECT_EQ(child->rect().size(), (Vector2{300, 150}));
  // Taken before the component is destroyed, since large can't be used to reach its object
  // afterwards.
  GameObject* holder = large->gameObject();
  // Removes just the RectTransform; the object and its child stay, so the child must find the
  // replacement instead of holding on to the old one.
  DestroyImmediate(large);
  auto* replacement = holder->AddComponent<RectTransform>();
  replacement->SetSizeDelta({40, 20});
  EXPECT_EQ(child->rect().size(), (Vector2{40, 20}));
}

TEST_F(UiTest, MovingTheTransformMovesTheAnchoredPosition) {
  RectTransform* rt = Child("Item", Root(), {100, 100}, {10, 10});
  // Works without a conversion here because the item is anchored at its parent's centre, which is
  // also the parent's pivot.
  rt->transform()->SetLocalPosition({50, -30, 0});
  EXPECT_VEC2(rt->anchoredPosition(), (Vector2{50, -30}));
  RectTransform* other = Child("Other", Root(), {200, 200}, {100, 100});
  rt->transform()->SetParent(other->transform());  // keeps its place on screen
  // On screen the item stays at (590, 930), and the new parent's centre is (640, 1060); the
  // difference is the new anchored position.
  EXPECT_VEC2(rt->anchoredPosition(), (Vector2{-50, -130}));
}

TEST_F(UiTest, OffsetsInsetsAndSizesWithCurrentAnchors) {
  RectTransform* parent = Child("Parent", Root(), {400, 200});
  RectTransform* rt = Child("Item", parent, {0, 0});
  rt->SetAnchors({0, 0}, {1, 1});
  // Offsets measure the lower-left and upper-right corners from their own anchors, so a positive
  // min and a negative max both shrink the item: 400 - 10 - 30 = 360 and 200 - 20 - 40 = 140.
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  EXPECT_EQ(rt->rect().size(), (Vector2{360, 140}));
  EXPECT_VEC2(rt->offsetMin(), (Vector2{10, 20}));
  EXPECT_VEC2(rt->offsetMax(), (Vector2{-30, -40}));
  // Asks for a final width, not a sizeDelta: the anchors stay stretched over 400, so the
  // difference of -300 has to go into sizeDelta.
  rt->SetSizeWithCurrentAnchors(Axis::Horizontal, 100);
  EXPECT_FLOAT_EQ(rt->rect().width, 100);
  rt->SetInsetAndSizeFromParentEdge(Edge::Top, 15, 50);
  EXPECT_FLOAT_EQ(rt->rect().height, 50);
  auto corners = rt->GetWorldCorners();
  // The parent's top edge is at 960 + 100, and the inset is counted down from it.
  EXPECT_NEAR(corners[1].y, 960 + 100 - 15, kEps);
}

// ---- canvas groups and clicks ------------------------------------------------------------------

TEST_F(UiTest, CanvasGroupsGateClicks) {
  struct Case {
    const char* name;
    bool outerInteractable, innerInteractable, innerEnabled, blocksRaycasts, buttonInteractable, active;
    bool clicks;
  };
  // Each row after the first changes one gate, except the disabled-group row, which closes the
  // inner group and disables it to show that its setting then no longer counts.
  const Case cases[] = {
      {"all open", true, true, true, true, true, true, true},
      {"outer group closed", false, true, true, true, true, true, false},
      {"inner group closed", true, false, true, true, true, true, false},
      {"disabled closed group is ignored", true, false, false, true, true, true, true},
      {"group lets raycasts through", true, true, true, false, true, true, false},
      {"button not interactable", true, true, true, true, false, true, false},
      {"button inactive", true, true, true, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* outer = Child("Outer", Root(), {1080, 1920});
    auto* outerGroup = outer->gameObject()->AddComponent<CanvasGroup>();
    RectTransform* inner = Child("Inner", outer, {600, 600});
    auto* innerGroup = inner->gameObject()->AddComponent<CanvasGroup>();
    RectTransform* rt = Child("Button", inner, {200, 100});
    rt->gameObject()->AddComponent<Image>();
    auto* button = rt->gameObject()->AddComponent<Button>();
    RectTransform* label = Child("Label", rt, {200, 100});
    label->gameObject()->AddComponent<Image>();  // clicks on the label bubble to the button
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    outerGroup->SetInteractable(c.outerInteractable);
    innerGroup->SetInteractable(c.innerInteractable);
    innerGroup->SetEnabled(c.innerEnabled);
    innerGroup->SetBlocksRaycasts(c.blocksRaycasts);
    button->SetInteractable(c.buttonInteractable);
    rt->gameObject()->SetActive(c.active);

    // A direct Click() obeys the same gates as a touch. It is refused even where the group merely
    // lets raycasts through, although the button is still interactable in that case.
    EXPECT_EQ(button->Click(), c.clicks);
    Events().Click(label->gameObject());
    Events().ClickAt({540, 960});
    // Three routes lead to the listener: the direct call, a click sent to the label that bubbles
    // up, and a touch at the screen centre. All three must work or all three must fail.
    EXPECT_EQ(clicks, c.clicks ? 3 : 0);
    // Interactability ignores both the raycast setting and the active state, so it is true in two
    // cases that expect no click.
    EXPECT_EQ(button->IsInteractable(),
              c.buttonInteractable && c.outerInteractable && (c.innerInteractable || !c.innerEnabled));
    // The listener refers to this case's clicks variable, so the button must be gone before the
    // variable goes out of scope and the next case sends touches to the same point.
    DestroyImmediate(outer->gameObject());
  }
}

TEST_F(UiTest, ThrowingListenerIsLoggedAndTheOthersRun) {
  RectTransform* rt = Child("Play", Root(), {200, 100});
  auto* button = rt->gameObject()->AddComponent<Button>();
  int after = 0;
  // Added first, so that the counting listener can only run if the invoke carries on after the
  // exception.
  button->onClick.AddListener([] { throw std::runtime_error("boom"); });
  button->onClick.AddListener([&] { ++after; });
  LogCapture log;
  // The click still counts as delivered although one of its listeners threw.
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(after, 1);
  // The log line joins the object's name, "Play", with the event's own label, "Button.onClick".
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in Play.Button.onClick: boom"));
}

TEST_F(UiTest, ListenerRemovedDuringInvokeIsNotCalled) {
  RectTransform* rt = Child("Play", Root(), {200, 100});
  auto* button = rt->gameObject()->AddComponent<Button>();
  // The first listener captures token by reference and reads it when it runs, which is why it can
  // be added before the token it removes exists.
  int second = 0, added = 0, token = 0;
  button->onClick.AddListener([&] {
    button->onClick.RemoveListener(token);
    button->onClick.AddListener([&] { ++added; });
  });
  token = button->onClick.AddListener([&] { ++second; });
  button->Click();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(added, 0);
  // On this second click the listener added by the first one runs, and the first listener adds
  // another that has to wait; hence one call, not two. Removing the same token again has no
  // effect.
  button->Click();
  EXPECT_EQ(added, 1);
}

// ---- value controls ----------------------------------------------------------------------------

TEST_F(UiTest, SliderClampsRoundsAndNotifiesOnChangeOnly) {
  RectTransform* rt = Child("Slider", Root(), {400, 40});
  rt->gameObject()->AddComponent<Image>();
  auto* slider = rt->gameObject()->AddComponent<Slider>();
  RectTransform* fill = Child("Fill", rt, {0, 0});
  // The slider shows its value by moving this rectangle's right anchor to the normalised value.
  slider->SetFillRect(fill);
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  slider->SetMaxValue(10);
  struct Step {
    float set;
    bool whole;
    float value;
    bool notified;
  };
  // Each step starts from the value the previous one left. Going from 3 to 3.2 with whole numbers
  // on rounds back to 3, so nothing is reported; -5 and 12 are clamped to 0 and 10 and reported as
  // those values.
  const Step steps[] = {
      {3.4f, false, 3.4f, true}, {3.4f, false, 3.4f, false}, {-5, false, 0, true},   {12, false, 10, true},
      {2.6f, true, 3, true},     {3.2f, true, 3, false},     {9.5f, true, 10, true},
  };
  for (const auto& s : steps) {
    seen.clear();
    slider->SetWholeNumbers(s.whole);
    // Drops whatever switching the rounding mode may have reported, so that only SetValue is
    // counted.
    seen.clear();
    slider->SetValue(s.set);
    EXPECT_FLOAT_EQ(slider->value(), s.value) << s.set;
    EXPECT_EQ(seen.size(), s.notified ? 1u : 0u) << s.set;
  }
  EXPECT_FLOAT_EQ(fill->anchorMax().x, 1.0f);
  seen.clear();
  slider->SetMaxValue(4);  // the value follows the new range, with a notification
  EXPECT_FLOAT_EQ(slider->value(), 4);
  EXPECT_EQ(seen, (std::vector<float>{4}));
  seen.clear();
  // Silent towards the listeners only: the fill below still follows, to 2 / 4 = 0.5.
  slider->SetValueWithoutNotify(2);
  EXPECT_TRUE(seen.empty());
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.5f);
  EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.5f);
  // A press at 3/4 of the bar sets the value there.
  slider->SetWholeNumbers(false);
  // The bar is 400 wide around x 540, so it starts at 340 and the press is 300 into it: 300 / 400
  // of the range 0..4 is 3.
  Events().PointerDownAt({540 - 200 + 300, 960});
  Events().PointerUpAt({540 - 200 + 300, 960});
  EXPECT_FLOAT_EQ(slider->value(), 3);
}

TEST_F(UiTest, ToggleNotifiesChangesAndShowsItsCheckMark) {
  RectTransform* rt = Child("Toggle", Root(), {100, 100});
  auto* toggle = rt->gameObject()->AddComponent<Toggle>();
  auto* check = Child("Check", rt, {50, 50})->gameObject()->AddComponent<Image>();
  toggle->SetGraphic(check);
  std::vector<bool> seen;
  toggle->onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
  // Attaching the graphic already applies the current state, so a toggle that is off hides its
  // check mark at once.
  EXPECT_FALSE(check->enabled());
  toggle->SetIsOn(true);
  // Setting the same value again must add nothing to the recorded list.
  toggle->SetIsOn(true);
  EXPECT_TRUE(check->enabled());
  // The click turns the toggle off, which is the second and last notification; the silent set that
  // follows turns it on again.
  EXPECT_TRUE(toggle->Click());
  toggle->SetIsOnWithoutNotify(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  toggle->SetInteractable(false);
  EXPECT_FALSE(toggle->Click());
  // A refused click leaves the state alone, still on from the silent set.
  EXPECT_TRUE(toggle->isOn());
}

TEST_F(UiTest, DropdownChoosesAmongItsOptions) {
  RectTransform* rt = Child("Dropdown", Root(), {300, 80});
  auto* dropdown = rt->gameObject()->AddComponent<Dropdown>();
  auto* caption = Child("Caption", rt, {300, 80})->gameObject()->AddComponent<Text>();
  dropdown->SetCaptionText(caption);
  std::vector<int> seen;
  dropdown->onValueChanged.AddListener([&](int v) { seen.push_back(v); });
  dropdown->AddOptions(std::vector<std::string>{"Low", "Medium", "High"});
  EXPECT_EQ(caption->text(), "Low");
  dropdown->SetValue(7);  // clamped to the last option
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(caption->text(), "High");
  // The value is already 2, so this call must not add a second 2 to the list.
  dropdown->SetValue(2);
  EXPECT_FALSE(dropdown->Choose(1));  // the list is closed
  EXPECT_TRUE(dropdown->Click());
  EXPECT_TRUE(dropdown->isExpanded());
  // The options are numbered 0 to 2. An index outside them is refused and the list stays open,
  // which the next Choose relies on.
  EXPECT_FALSE(dropdown->Choose(3));
  EXPECT_TRUE(dropdown->Choose(1));
  EXPECT_FALSE(dropdown->isExpanded());
  EXPECT_EQ(caption->text(), "Medium");
  dropdown->SetValueWithoutNotify(0);
  dropdown->ClearOptions();
  EXPECT_EQ(caption->text(), "");
  // One entry for the clamped 7 and one for the choice; adding options, the silent set and
  // clearing report nothing.
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
}

TEST_F(UiTest, ScrollbarSnapsToSteps) {
  RectTransform* rt = Child("Bar", Root(), {40, 400});
  auto* bar = rt->gameObject()->AddComponent<Scrollbar>();
  std::vector<float> seen;
  bar->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // Five steps mean the positions 0, 0.25, 0.5, 0.75 and 1, so 0.3 goes to the nearest, 0.25.
  bar->SetNumberOfSteps(5);
  bar->SetValue(0.3f);
  EXPECT_FLOAT_EQ(bar->value(), 0.25f);
  // Snaps to 0.25 again, which is no change and is not reported; the 2 after it is clamped to 1.
  bar->SetValue(0.26f);
  bar->SetValue(2);
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f}));
}

// ---- layout ------------------------------------------------------------------------------------

TEST_F(UiTest, VerticalLayoutPlacesChildren) {
  struct Case {
    const char* name;
    bool controlWidth, controlHeight, expandWidth, expandHeight;
    TextAnchor alignment;
    // Expected top-left corner (relative to the group's top-left, y down) and size of each child.
    std::vector<Rect> children;
  };
  // Group 300 x 500, padding left 10 right 20 top 30 bottom 40, spacing 5; children have sizes
  // 100 x 50 and 60 x 80 and ask (LayoutElement) for preferred 120 x 70 and 90 x 60.
  const Case cases[] = {
      {"sizes kept, upper left",
       false,
       false,
       false,
       false,
       TextAnchor::UpperLeft,
       {{10, 30, 100, 50}, {10, 85, 60, 80}}},
      {"sizes kept, middle centre",
       false,
       false,
       false,
       false,
       TextAnchor::MiddleCenter,
       // inner width 270: x = 10 + (270 - w) / 2; stack 135 of inner 430: top = 30 + 147.5
       {{95, 177.5f, 100, 50}, {115, 232.5f, 60, 80}}},
      {"sizes kept, lower right",
       false,
       false,
       false,
       false,
       TextAnchor::LowerRight,
       {{180, 325, 100, 50}, {220, 380, 60, 80}}},
      {"preferred sizes", true, true, false, false, TextAnchor::UpperLeft, {{10, 30, 120, 70}, {10, 105, 90, 60}}},
      {"expanded",
       true,
       true,
       true,
       true,
       TextAnchor::UpperLeft,
       // surplus 500 - (70 + 60 + 5 + 70) = 295 shared by two flexible children
       {{10, 30, 270, 217.5f}, {10, 252.5f, 270, 207.5f}}},
  };
  // For the lower right case the first child's left is 300 - 20 - 100 = 180 and the stack of 50 +
  // 5 + 80 starts at 500 - 40 - 135 = 325. When expanded, each child gets 147.5 of the surplus: 70
  // + 147.5 = 217.5, so the second starts at 30 + 217.5 + 5 = 252.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* group = Child("Group", Root(), {300, 500});
    auto* layout = group->gameObject()->AddComponent<VerticalLayoutGroup>();
    layout->SetPadding({10, 20, 30, 40});
    layout->SetSpacing(5);
    layout->SetChildAlignment(c.alignment);
    // With control off the group only positions the children and leaves their own sizes; with it
    // on, the preferred sizes of their LayoutElements apply.
    layout->SetChildControlWidth(c.controlWidth);
    layout->SetChildControlHeight(c.controlHeight);
    layout->SetChildForceExpandWidth(c.expandWidth);
    layout->SetChildForceExpandHeight(c.expandHeight);
    std::vector<RectTransform*> items;
    const Vector2 sizes[] = {{100, 50}, {60, 80}};
    const Vector2 preferred[] = {{120, 70}, {90, 60}};
    for (int i = 0; i < 2; ++i) {
      RectTransform* item = Child("Item", group, sizes[i]);
      auto* element = item->gameObject()->AddComponent<LayoutElement>();
      element->SetPreferredWidth(preferred[i].x);
      element->SetPreferredHeight(preferred[i].y);
      items.push_back(item);
    }
    // An inactive child must take neither a slot nor a spacing; otherwise the centred, lower right
    // and expanded results would shift.
    RectTransform* hidden = Child("Hidden", group, {10, 10});
    hidden->gameObject()->SetActive(false);
    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    auto groupCorners = group->GetWorldCorners();
    for (size_t i = 0; i < items.size(); ++i) {
      auto corners = items[i]->GetWorldCorners();
      // Turns screen corners, where y grows upwards, into the table's form: corner 1 is the
      // upper-left, and the vertical difference is taken from the group's top downwards.
      Rect got{corners[1].x - groupCorners[1].x, groupCorners[1].y - corners[1].y, corners[2].x - corners[1].x,
               corners[1].y - corners[0].y};
      EXPECT_NEAR(got.x, c.children[i].x, kEps) << i;
      EXPECT_NEAR(got.y, c.children[i].y, kEps) << i;
      EXPECT_NEAR(got.width, c.children[i].width, kEps) << i;
      EXPECT_NEAR(got.height, c.children[i].height, kEps) << i;
    }
    DestroyImmediate(group->gameObject());
  }
}

TEST_F(UiTest, ContentSizeFitterSizesTheListToItsRows) {
  RectTransform* viewport = Child("Viewport", Root(), {400, 300});
  RectTransform* content = Child("Content", viewport, {400, 0});
  content->SetAnchors({0, 1}, {1, 1});
  content->SetPivot({0.5f, 1});
  // The width of 400 given at creation would now be added to the stretched anchors and make the
  // content 800 wide; zero makes it match the viewport. The pivot at the top lets it grow
  // downwards.
  content->SetSizeDelta({0, 0});
  auto* layout = content->gameObject()->AddComponent<VerticalLayoutGroup>();
  layout->SetSpacing(10);
  layout->SetPadding({0, 0, 5, 5});
  // Rows keep their own height of 100 and share no surplus, so the height depends on their number
  // alone.
  layout->SetChildControlHeight(false);
  layout->SetChildForceExpandHeight(false);
  auto* fitter = content->gameObject()->AddComponent<ContentSizeFitter>();
  fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  for (int i = 0; i < 5; ++i) Child("Row", content, {400, 100});
  auto* ignored = Child("Ignored", content, {400, 999})->gameObject()->AddComponent<LayoutElement>();
  ignored->SetIgnoreLayout(true);
  Frame();  // the frame rebuilds the canvas's layout
  EXPECT_FLOAT_EQ(content->rect().height, 5 * 100 + 4 * 10 + 10);
  // Rows whose height the group doesn't control count in full towards the minimum, so it equals
  // the fitted height, padding and spacing included.
  EXPECT_FLOAT_EQ(layout->minHeight(), 550);
  // Rows sit 110 apart from the top; their width is controlled and expanded to the content's.
  auto* row3 = content->gameObject()->children()[3]->GetComponent<RectTransform>();
  // The group anchors its rows to the upper-left corner, so the position of a centred pivot is
  // half the width across and, for row 3, 5 + 330 + 50 = 385 down.
  EXPECT_VEC2(row3->anchoredPosition(), (Vector2{200, -(5 + 3 * 110 + 50)}));
  EXPECT_FLOAT_EQ(row3->rect().width, 400);
  // The ignored child keeps its size and place.
  EXPECT_FLOAT_EQ(ignored->GetComponent<RectTransform>()->rect().height, 999);
  // Text reports its headless metrics: 0.5 em per character, 1.2 em per line.
  RectTransform* label = Child("Label", Root(), {10, 10});
  auto* text = label->gameObject()->AddComponent<Text>();
  text->SetFontSize(40);
  text->SetText("Coins\nx\u00e9");  // 5 and 2 code points
  auto* labelFitter = label->gameObject()->AddComponent<ContentSizeFitter>();
  labelFitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
  labelFitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  LayoutRebuilder::ForceRebuildLayoutImmediate(label);
  // The longest line has 5 characters of 20 units each, and two lines of 48 units make 96.
  EXPECT_VEC2(label->rect().size(), (Vector2{100, 96}));
  labelFitter->SetVerticalFit(ContentSizeFitter::FitMode::MinSize);
  LayoutRebuilder::ForceRebuildLayoutImmediate(label);
  // Text reports no minimum height, so fitting to the minimum collapses it.
  EXPECT_FLOAT_EQ(label->rect().height, 0);
}

// Asks for a fixed height and counts how often layout reads it.
struct CountingElement : Component, ILayoutElement {
  float height = 40;
  // Mutable because layout reads the height through a const method, and that read is what gets
  // counted.
  mutable int reads = 0;
  float preferredHeight() const override {
    ++reads;
    return height;
  }
};

// A list sized to its rows (content-size fitter over a vertical group) and a label sized to its
// text, both laid out by the frame.
class LayoutChangesTest : public UiTest {
 protected:
  LayoutChangesTest() {
    content = Child("Content", Root(), {400, 0});
    content->SetPivot({0.5f, 1});
    group = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->SetSpacing(10);
    // Rows keep the heights the tests give them, so the content's expected height is their plain
    // sum plus spacing and padding.
    group->SetChildControlHeight(false);
    group->SetChildForceExpandHeight(false);
    content->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < 3; ++i) rows.push_back(Child("Row", content, {400, 100}));
    label = Child("Label", Root(), {10, 10});
    text = label->gameObject()->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("Coins");
    auto* fitter = label->gameObject()->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    counted = Child("Counted", Root(), {100, 10});
    counted->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    // Gives the fitter something to measure: the object starts 10 high and becomes 40 once the
    // frames have run.
    counter = counted->gameObject()->AddComponent<CountingElement>();
    // Two frames, because a rebuild that moves or resizes something is itself a change that the
    // next frame looks at.
    Frame();
    Frame();
  }
  RectTransform* content = nullptr;
  VerticalLayoutGroup* group = nullptr;
  std::vector<RectTransform*> rows;
  RectTransform* label = nullptr;
  Text* text = nullptr;
  RectTransform* counted = nullptr;
  CountingElement* counter = nullptr;
};

TEST_F(LayoutChangesTest, EveryKindOfChangeIsLaidOutByTheNextFrame) {
  EXPECT_FLOAT_EQ(content->rect().height, 3 * 100 + 2 * 10);
  // Five characters at half of the font size 20 each.
  EXPECT_FLOAT_EQ(label->rect().width, 5 * 10);
  struct Case {
    const char* name;
    std::function<void()> change;
    float contentHeight;
    float labelWidth;
  };
  // The changes add up, so the rows must stay in this order. The first makes 150 + 100 + 100 + 20
  // = 370, and a fourth row with its spacing makes 480. Opting out later leaves 150 + 100 + 10 =
  // 260, and the wider spacing turns the 10 into 30.
  const Case cases[] = {
      {"a row grows",
       [this] {
         rows[0]->SetSizeDelta({400, 150});
       },
       370, 50},
      {"a row is added",
       [this] {
         // Kept in the list because a later case destroys it as rows[3].
         rows.push_back(Child("Row", content, {400, 100}));
       },
       480, 50},
      {"a row is deactivated", [this] { rows[1]->gameObject()->SetActive(false); }, 370, 50},
      {"and activated again", [this] { rows[1]->gameObject()->SetActive(true); }, 480, 50},
      {"a row is destroyed", [this] { Destroy(rows[3]->gameObject()); }, 370, 50},
      {"a row opts out", [this] { rows[2]->gameObject()->AddComponent<LayoutElement>()->SetIgnoreLayout(true); }, 260,
       50},
      {"the spacing changes", [this] { group->SetSpacing(30); }, 280, 50},
      {"the padding changes",
       [this] {
         group->SetPadding({0, 0, 15, 5});
       },
       300, 50},
      {"the group is disabled, then a row added",
       [this] {
         // Disabling comes first, so the row added next has no active group to place or measure
         // it.
         group->SetEnabled(false);
         Child("Row", content, {400, 100});
       },
       // no group: the fitter reads nothing and the content has no height left
       0, 50},
      {"the text changes", [this] { text->SetText("Coins x2"); }, 0, 80},
      {"the font size changes", [this] { text->SetFontSize(40); }, 0, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    // A single frame has to be enough for each change, including the destroyed row, which must be
    // gone from the sum by then.
    Frame();
    EXPECT_FLOAT_EQ(content->rect().height, c.contentHeight);
    EXPECT_FLOAT_EQ(label->rect().width, c.labelWidth);
  }
}

TEST_F(LayoutChangesTest, IdleFramesReadNoLayoutAndAChangeReadsItAgain) {
  // A rebuild that moved something is followed by another; one that moved nothing is the last.
  auto settle = [this] {
    for (int i = 0; i < 3; ++i) Frame();
  };
  // Returns how many times layout read the counted element over five frames in which the test
  // itself changes nothing.
  auto idleFramesRead = [this] {
    int before = counter->reads;
    for (int i = 0; i < 5; ++i) Frame();
    return counter->reads - before;
  };
  settle();
  EXPECT_FLOAT_EQ(counted->rect().height, 40);
  EXPECT_EQ(idleFramesRead(), 0) << "nothing changed, nothing rebuilt";
  // The element's own value is not a tracked input, so a change elsewhere brings the rebuild.
  counter->height = 60;
  int before = counter->reads;
  // The row belongs to another part of the same canvas. Its change rebuilds the layouts of the
  // whole canvas, and that is how the new height of 60 is picked up.
  rows[0]->SetSizeDelta({400, 120});
  Frame();
  // Checks only that a read took place; how many reads one rebuild makes is left open.
  EXPECT_GT(counter->reads, before);
  EXPECT_FLOAT_EQ(counted->rect().height, 60);
  settle();
  EXPECT_EQ(idleFramesRead(), 0);
  // Something moving outside the canvas every frame (the 3D scene) is no change to it; making the
  // object is (the object tree changed), so the layouts settle once more first.
  GameObject* ball = GameObject::Create("Ball");
  int moving = runtime.AddHook(FramePhase::Update, [ball] { ball->transform()->Translate({0, 0.1f, 0}); });
  settle();
  EXPECT_EQ(idleFramesRead(), 0);
  // Stops the ball before the last step, so the row's move is the only change left.
  runtime.RemoveHook(moving);
  // Moving a laid-out row by hand is a change too: the group puts it back.
  Vector2 place = rows[1]->anchoredPosition();
  // Goes through the transform and not the layout, so the canvas has to notice the move by itself
  // and undo it within one frame.
  rows[1]->transform()->SetLocalPosition(rows[1]->transform()->localPosition() + Vector3{0, 33, 0});
  Frame();
  EXPECT_VEC2(rows[1]->anchoredPosition(), place);
}

TEST_F(LayoutChangesTest, OnlyTheCanvasWhoseTreeChangedIsRebuilt) {
  auto* other = CreateUIObject("Other")->AddComponent<Canvas>();
  RectTransform* otherCounted = Child("Counted", other->rectTransform(), {100, 10});
  // Mirrors the fixture's counted element, so each canvas has a counter that rises only when its
  // own layouts are rebuilt.
  otherCounted->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(
      ContentSizeFitter::FitMode::PreferredSize);
  auto* otherCounter = otherCounted->gameObject()->AddComponent<CountingElement>();
  Text* otherText = Child("Label", other->rectTransform(), {10, 10})->gameObject()->AddComponent<Text>();
  GameObject* prop = GameObject::Create("Prop");  // the 3D scene's
  struct Case {
    const char* name;
    std::function<void()> change;
    bool firstRebuilt;
    bool secondRebuilt;
  };
  // A change counts for the canvas that holds the object. Moving an object between canvases
  // touches the tree it leaves and the tree it joins, so both rebuild, and MarkLayoutChanged names
  // no component and so reaches both as well.
  const Case cases[] = {
      {"an object is made and destroyed outside both", [] { Destroy(GameObject::Create("Ball")); }, false, false},
      {"a component is added outside both", [prop] { prop->AddComponent<CountingElement>(); }, false, false},
      {"an object outside both is deactivated", [prop] { prop->SetActive(false); }, false, false},
      {"a label of the first that no layout places moves",
       [this] {
         // The label's fitter sets its width but not its place, and no group positions it, so the
         // move affects no layout.
         label->transform()->SetLocalPosition(label->transform()->localPosition() + Vector3{5, 0, 0});
       },
       false, false},
      {"a row is made in the first",
       [this] {
         rows.push_back(Child("Row", content, {400, 100}));
       },
       true, false},
      {"a row of the first is destroyed", [this] { Destroy(rows.back()->gameObject()); }, true, false},
      {"a text of the second changes", [otherText] { otherText->SetText("Coins x3"); }, false, true},
      {"an object is moved from the second to the first",
       [otherText, this] { otherText->transform()->SetParent(content->transform()); }, true, true},
      {"a layout input with no component", [] { MarkLayoutChanged(); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets the rebuilds caused by the previous case run out; otherwise their reads would be
    // counted for this one.
    for (int i = 0; i < 3; ++i) Frame();
    int first = counter->reads, second = otherCounter->reads;
    c.change();
    Frame();
    // Compares whether reads happened at all with the expected flag, so an unwanted rebuild fails
    // just as a missing one does.
    EXPECT_EQ(counter->reads > first, c.firstRebuilt);
    EXPECT_EQ(otherCounter->reads > second, c.secondRebuilt);
  }
}

// ---- hit-test ----------------------------------------------------------------------------------

TEST_F(UiTest, HitTestFindsTheTopmostRaycastTarget) {
  RectTransform* back = Child("Back", Root(), {1080, 1920});
  back->gameObject()->AddComponent<Image>();
  RectTransform* panel = Child("Panel", Root(), {400, 400});
  panel->gameObject()->AddComponent<Image>();
  RectTransform* icon = Child("Icon", panel, {100, 100}, {100, 100});
  icon->gameObject()->AddComponent<Image>();
  RectTransform* deco = Child("Deco", Root(), {400, 400});
  // Covers the panel and comes after it, so it would be hit first if it were a raycast target; the
  // glass below does the same through its group.
  deco->gameObject()->AddComponent<Image>()->SetRaycastTarget(false);
  RectTransform* glass = Child("Glass", Root(), {400, 400});
  glass->gameObject()->AddComponent<Image>();
  glass->gameObject()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
  RectTransform* masked = Child("Viewport", Root(), {200, 200}, {-300, 0});
  // The mask shows x 140..340 and y 860..1060, while the row inside it runs from y 660 to 1260. A
  // touch at y 1200 is therefore within the row's rectangle but outside the mask.
  masked->gameObject()->AddComponent<RectMask2D>();
  RectTransform* row = Child("Row", masked, {200, 600});
  row->gameObject()->AddComponent<Image>();

  auto* overlayObject = CreateUIObject("Overlay");
  auto* overlay = overlayObject->AddComponent<Canvas>();
  overlay->SetSortingOrder(5);
  RectTransform* toast = Child("Toast", overlay->rectTransform(), {100, 100}, {0, -800});
  toast->gameObject()->AddComponent<Image>();
  // Both canvases get an explicit order, 1 against 5, so the toast wins over the full-screen image
  // by sorting order.
  canvas->SetSortingOrder(1);

  struct Case {
    Vector2 screen;
    const char* hit;
  };
  const Case cases[] = {
      {{540, 960}, "Panel"},                       // later siblings without raycasts do not cover it
      {{640, 1060}, "Icon"},                       // child drawn above its parent
      {{900, 960}, "Back"},  {{240, 960}, "Row"},  // inside the mask
      {{240, 1200}, "Back"},                       // the row continues there, clipped by the mask
      {{540, 160}, "Toast"},                       // canvas with the higher sorting order
      {{-5, 960}, nullptr},
  };
  for (const auto& c : cases) {
    GameObject* hit = Events().Raycast(c.screen);
    if (!c.hit) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    // Has to stop the test on failure, because the next line reads the object's name.
    ASSERT_NE(hit, nullptr) << c.hit;
    EXPECT_EQ(hit->name(), c.hit);
  }
  // Results come topmost first: icon, panel, back. The decoration and the glass cover this point
  // too but must not be listed.
  auto all = Events().RaycastAll({640, 1060});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]->name(), "Panel");
  EXPECT_EQ(all[2]->name(), "Back");
  panel->transform()->SetLocalScale({0, 0, 0});  // a popup scaled to nothing covers nothing
  EXPECT_EQ(Events().Raycast({540, 960})->name(), "Back");
}

// Receives clicks through the handler interface alone, without a Button, and keeps the last
// position in screen units.
class ClickCounter : public Component, public IPointerClickHandler {
 public:
  void OnPointerClick(PointerEventData& e) override {
    ++clicks;
    last = e.position;
  }
  int clicks = 0;
  Vector2 last;
};

TEST_F(UiTest, PointerClickHandlersOfItemsAndDragsThatCancelClicks) {
  RectTransform* viewport = Child("Viewport", Root(), {400, 400});
  viewport->gameObject()->AddComponent<Image>();
  auto* scroll = viewport->gameObject()->AddComponent<ScrollRect>();
  RectTransform* content = Child("Content", viewport, {400, 1000});
  content->SetPivot({0.5f, 1});
  content->SetAnchors({0.5f, 1}, {0.5f, 1});
  scroll->SetContent(content);
  scroll->SetHorizontal(false);
  scroll->SetMovementType(ScrollRect::MovementType::Clamped);
  RectTransform* item = Child("Item", content, {400, 100}, {0, -50});
  // Moves the anchor to the content's top edge, so the -50 given above puts the item's centre half
  // its height below that edge. On screen it covers y 1060..1160, which includes the presses at
  // 1100.
  item->SetAnchors({0.5f, 1}, {0.5f, 1});
  item->gameObject()->AddComponent<Image>();
  auto* counter = item->gameObject()->AddComponent<ClickCounter>();

  EXPECT_TRUE(Events().ClickAt({540, 1100}));
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_VEC2(counter->last, (Vector2{540, 1100}));
  // A position of 1 is the top of the content and 0 its end.
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);

  // A press that moves further than the threshold drags the list and is no click.
  Events().PointerDownAt({540, 1100});
  // Passes the threshold and starts the drag here, so these first 50 units do not move the
  // content.
  Events().PointerMoveAt({540, 1150});
  Events().PointerMoveAt({540, 1400});
  EXPECT_TRUE(scroll->isDragging());
  // The release reports no click, and the item's counter stays at 1.
  EXPECT_FALSE(Events().PointerUpAt({540, 1400}));
  EXPECT_EQ(counter->clicks, 1);
  // The drag counts from where it began (past the threshold): 1150 to 1400.
  EXPECT_VEC2(content->anchoredPosition(), (Vector2{0, 250}));
  // The content is 1000 high in a view of 400, so 600 units can be scrolled and 250 of them are
  // used.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f - 250.0f / 600.0f, kEps);
  // Dragging past the end is clamped: 600 units of the content are hidden.
  Events().PointerDownAt({540, 1100});
  // The 20 units are enough to start the drag. The remaining 780 would take the content from 250
  // to 1030, and clamping stops it at 600.
  Events().PointerMoveAt({540, 1120});
  Events().PointerMoveAt({540, 1900});
  Events().PointerUpAt({540, 1900});
  EXPECT_FALSE(scroll->isDragging());
  EXPECT_VEC2(content->anchoredPosition(), (Vector2{0, 600}));
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, kEps);
}

TEST_F(UiTest, ScrollPositionAndInertia) {
  RectTransform* viewport = Child("Viewport", Root(), {400, 400});
  auto* scroll = viewport->gameObject()->AddComponent<ScrollRect>();
  RectTransform* content = Child("Content", viewport, {400, 1400});
  content->SetPivot({0.5f, 1});
  content->SetAnchors({0.5f, 1}, {0.5f, 1});
  scroll->SetContent(content);
  scroll->SetMovementType(ScrollRect::MovementType::Clamped);
  std::vector<Vector2> seen;
  scroll->onValueChanged.AddListener([&](Vector2 v) { seen.push_back(v); });
  // Runs before the jump so that the starting position is settled; it must report nothing, because
  // exactly one notification is expected below.
  Frame();
  scroll->SetVerticalNormalizedPosition(0.25f);
  // 1400 - 400 leaves 1000 units to scroll, and a quarter from the bottom means 750 from the top.
  EXPECT_VEC2(content->anchoredPosition(), (Vector2{0, 750}));
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.25f, kEps);
  Frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].y, 0.25f, kEps);

  scroll->SetVelocity({0, 1000});
  Frame(0.1);
  // One step of 0.1 s: the velocity shrinks by 0.135^0.1 first, then moves the content.
  float v1 = 1000 * std::pow(0.135f, 0.1f);
  // The factor is about 0.8185, so the velocity drops to about 818.5 and the content moves about
  // 81.9 units.
  EXPECT_NEAR(content->anchoredPosition().y, 750 + v1 * 0.1f, 0.01f);
  EXPECT_NEAR(scroll->velocity().y, v1, 0.01f);
  // Left alone, the shrinking velocity would carry the content about 451 units in total, but only
  // 250 remain to the end, so it has to run into the clamp.
  for (int i = 0; i < 50; ++i) Frame(0.1);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1000);  // clamped at the bottom end
  scroll->SetInertia(false);
  scroll->SetVelocity({0, -500});
  // Without inertia the frame discards the velocity instead of moving the content back by it.
  Frame(0.1);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1000);
  EXPECT_EQ(scroll->velocity(), Vector2{});
}

// ---- tweens ------------------------------------------------------------------------------------

TEST_F(UiTest, UiTweensSampledOnTheClock) {
  RectTransform* rt = Child("Panel", Root(), {100, 100});
  auto* image = rt->gameObject()->AddComponent<Image>();
  auto* group = rt->gameObject()->AddComponent<CanvasGroup>();
  auto* text = Child("Label", rt, {10, 10})->gameObject()->AddComponent<Text>();
  // Linear easing makes each value proportional to the elapsed time, so the expected numbers below
  // are plain fractions.
  UITweens::Size(rt, {300, 200}, 1.0f).SetEase(Ease::Linear);
  UITweens::AnchorPosY(rt, 100, 1.0f).SetEase(Ease::Linear);
  UITweens::ColorTo(image, Color{0, 0, 0, 1}, 1.0f).SetEase(Ease::Linear);
  UITweens::Fade(group, 0.0f, 0.5f).SetEase(Ease::Linear);
  UITweens::Fade(text, 0.0f, 1.0f).SetEase(Ease::Linear);
  Frame(0.0);  // tweens begin at their first update
  Frame(0.25);
  // A quarter of the way from (100, 100) to (300, 200). The group's fade lasts only half a second,
  // so it is already halfway.
  EXPECT_VEC2(rt->sizeDelta(), (Vector2{150, 125}));
  EXPECT_NEAR(rt->anchoredPosition().y, 25, kEps);
  EXPECT_NEAR(image->color().r, 0.75f, kEps);
  EXPECT_NEAR(group->alpha(), 0.5f, kEps);
  EXPECT_NEAR(text->alpha(), 0.75f, kEps);
  Frame(0.25);
  EXPECT_NEAR(group->alpha(), 0.0f, kEps);
  // Destroyed at half of its one-second fade, so that tween can't reach its end and must be
  // dropped along with its target.
  Destroy(text->gameObject());  // the fade dies with its text
  Frame(0.25);
  // Brings the total to 1.25 s, past the end of every tween, so the targets must be reached and
  // not overshot.
  Frame(0.5);
  EXPECT_VEC2(rt->sizeDelta(), (Vector2{300, 200}));
  EXPECT_EQ(image->color(), (Color{0, 0, 0, 1}));
  // Counts the finished tweens and the one whose text was destroyed: none of them may remain.
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

}  // namespace
}  // namespace Engine::UI

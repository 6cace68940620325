#include <gtest/gtest.h>

#include <memory>

#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

namespace Engine::UI {
namespace {

class UiTest : public ::testing::Test {
 protected:
  UiTest() : clock(std::make_shared<FakeClock>()), runtime(RuntimeOptions{clock}) {
    runtime.Scenes().CreateScene("Test");
    canvasObject = CreateUIObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
  }
  void Frame(double dt = 1.0 / 60.0) {
    clock->Advance(dt);
    runtime.Frame();
  }
  RectTransform* Child(const std::string& name, RectTransform* parent, Vector2 size, Vector2 pos = {}) {
    GameObject* go = CreateUIObject(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
  }
  RectTransform* Root() { return canvas->rectTransform(); }

  std::shared_ptr<FakeClock> clock;
  Runtime runtime;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiTest, CanvasCoversTheScreenAtReferenceResolution) {
  EXPECT_EQ(Root()->rect(), (Rect{-540, -960, 1080, 1920}));
  auto corners = Root()->GetWorldCorners();
  EXPECT_EQ(corners[0], (Vector3{0, 0, 0}));
  EXPECT_EQ(corners[2], (Vector3{1080, 1920, 0}));
}

TEST_F(UiTest, ButtonClickReachesListeners) {
  auto* rt = Child("Button", Root(), {200, 100});
  rt->gameObject()->AddComponent<Image>();
  auto* button = rt->gameObject()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  EXPECT_TRUE(button->Click());
  EXPECT_TRUE(EventSystem::Current().ClickAt({540, 960}));
  EXPECT_FALSE(EventSystem::Current().ClickAt({10, 10}));
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace Engine::UI

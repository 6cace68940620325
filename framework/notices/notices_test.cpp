/*
 * Checks the notice item, its manager and the settings loader on a fake clock. The fixture
 * registers a template made by code and wakes a manager under a canvas; Run advances time in fixed
 * frames, so states can be read at exact moments. The times follow from the item's constants: the
 * fade-in ends at 0.375 s, the rise at 0.75 s, and the fade-out at 0.75 + 0.375 = 1.125 s. The
 * last test uses no runtime and feeds the loader files from a temporary folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/resources/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/notices/default_notice_item.h"
#include "framework/notices/notice_manager.h"
#include "framework/notices/notice_settings.h"

namespace Vennik::Notices {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Vector2;
using Engine::UI::RectTransform;
using Engine::UI::Text;
using Engine::UI::TextAnchor;

constexpr const char* kTemplate = "UI/Notice";
// An eighth of a second is exact in binary, so summed frames land exactly on 0.375 s and 0.75 s.
constexpr double kDt = 0.125;

class NoticeTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  GameObject* container = nullptr;
  NoticeManager* manager = nullptr;
  int made = 0;

  void SetUp() override {
    runtime.Scenes().CreateScene("Test");
    runtime.Templates().Register(kTemplate, [this](Engine::Transform* parent) {
      ++made;
      GameObject* go = Engine::UI::CreateUIObject("NoticeItem", parent);
      auto* item = go->AddComponent<DefaultNoticeItem>();
      GameObject* label = Engine::UI::CreateUIObject("Message", go->transform());
      item->SetMessageText(label->AddComponent<Text>());
      // The alpha of 0.5 differs from the fade's end value of 1, which makes the replacement
      // visible to the tests.
      item->noticeTypeColors()[NoticeType::Error] = Color(1, 0, 0, 0.5f);
      item->noticeTypeColors()[NoticeType::Success] = Color(0, 1, 0, 1);
      return go;
    });
    GameObject* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    container = Engine::UI::CreateUIObject("Notices", canvas->transform());
    GameObject* host = GameObject::Create("NoticeManager");
    // On an inactive host the manager does not wake yet. The fields below are set first, and
    // activation then runs Awake, which reads them to build the item.
    host->SetActive(false);
    manager = host->AddComponent<NoticeManager>();
    manager->_anchoredPosition = {0, -200};
    manager->_alignment = TextAnchor::UpperCenter;
    manager->_noticeItemTemplate = kTemplate;
    manager->_container = container->transform();
    host->SetActive(true);
  }
  void Run(double seconds) {
    // Adding 0.5 rounds to the nearest whole frame: 1.125 s gives 9.5, cut to 9 frames.
    for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5); i < n; ++i) {
      clock->Advance(kDt);
      runtime.Frame();
    }
  }
  DefaultNoticeItem* Item() { return dynamic_cast<DefaultNoticeItem*>(manager->CurrentNoticeItem()); }
  Text* Label() { return Item()->messageText(); }
  float Y() { return Item()->rectTransform()->anchoredPosition().y; }
};

TEST_F(NoticeTest, TheManagerMakesOneInactiveItemUnderItsContainer) {
  ASSERT_NE(Item(), nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Item()->transform()->parent(), container->transform());
  EXPECT_FALSE(Item()->gameObject()->activeSelf());
  EXPECT_FALSE(manager->IsDuringShow());
  manager->Setup();  // once only
  EXPECT_EQ(made, 1);
}

TEST_F(NoticeTest, ANoticeFadesInWhileRisingThenFadesOutAndHides) {
  manager->Show("Not Enough Coin!", NoticeType::Error);
  EXPECT_TRUE(manager->IsDuringShow());
  EXPECT_TRUE(Item()->gameObject()->activeSelf());
  EXPECT_EQ(Label()->text(), "Not Enough Coin!");
  EXPECT_FLOAT_EQ(Label()->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(Y(), -200.0f);
  Run(0.375);
  // The type's colour, its own alpha replaced: full opacity at the end of the fade-in.
  EXPECT_EQ(Label()->color(), Color(1, 0, 0, 1));
  // Three of the rise's six frames have passed, so the item is still short of -200 + 50 = -150.
  EXPECT_LT(Y(), -150.0f);
  Run(0.375);  // 0.75 s: the rise has ended and the fade-out begins
  EXPECT_FLOAT_EQ(Y(), -150.0f);
  EXPECT_TRUE(Item()->gameObject()->activeSelf());
  Run(0.25);  // 1.0 s
  // The fade-out is 0.25 s into its 0.375 s, so the alpha lies strictly between the ends.
  EXPECT_LT(Label()->alpha(), 1.0f);
  EXPECT_GT(Label()->alpha(), 0.0f);
  EXPECT_TRUE(manager->IsDuringShow());
  Run(0.125);  // 1.125 s: hidden and idle
  EXPECT_FALSE(Item()->gameObject()->activeSelf());
  EXPECT_FALSE(manager->IsDuringShow());
  EXPECT_FLOAT_EQ(Label()->alpha(), 0.0f);
}

TEST_F(NoticeTest, ASecondNoticeReplacesTheFirstAndRestartsFromTheStartPosition) {
  manager->Show("first", NoticeType::Success);
  // At 0.5 s the fade-in is over but the rise is not, so the second call interrupts a moving item.
  Run(0.5);
  manager->Show("second", NoticeType::Error);
  EXPECT_EQ(Label()->text(), "second");
  EXPECT_FLOAT_EQ(Label()->alpha(), 0.0f);
  // Clear completes the first rise at -150 and Show then puts the item back, so the new rise does
  // not start from there.
  EXPECT_FLOAT_EQ(Y(), -200.0f);
  EXPECT_TRUE(Item()->gameObject()->activeSelf());
  Run(0.5);  // 1.0 s: the first notice's fade-out would have begun at 0.75 s
  EXPECT_FLOAT_EQ(Label()->alpha(), 1.0f);
  EXPECT_EQ(Label()->color(), Color(1, 0, 0, 1));
  Run(0.5);  // 1.5 s
  // The second notice is 1.0 s old here, between the start of its fade-out at 0.75 s and its end
  // at 1.125 s.
  EXPECT_TRUE(manager->IsDuringShow());
  EXPECT_TRUE(Item()->gameObject()->activeSelf());
  Run(0.125);  // 1.125 s after the second call
  EXPECT_FALSE(Item()->gameObject()->activeSelf());
  EXPECT_FALSE(manager->IsDuringShow());
  EXPECT_EQ(made, 1);
}

TEST_F(NoticeTest, TheAlignmentSetsAnchorsAndPivotToItsPoint) {
  struct Case {
    TextAnchor alignment;
    Vector2 point;
  };
  // x runs from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top.
  const Case cases[] = {{TextAnchor::UpperLeft, {0, 1}},
                        {TextAnchor::UpperCenter, {0.5f, 1}},
                        {TextAnchor::MiddleRight, {1, 0.5f}},
                        {TextAnchor::LowerLeft, {0, 0}},
                        {TextAnchor::LowerRight, {1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    manager->_alignment = c.alignment;
    manager->_anchoredPosition = {10, 20};
    manager->Show("aligned", NoticeType::Success);
    RectTransform* rect = Item()->rectTransform();
    EXPECT_EQ(rect->anchorMin(), c.point);
    EXPECT_EQ(rect->anchorMax(), c.point);
    EXPECT_EQ(rect->pivot(), c.point);
    EXPECT_EQ(rect->anchoredPosition(), Vector2(10, 20));
  }
}

TEST_F(NoticeTest, ATypeWithoutAColourIsAnErrorLineAndTheMessageStillShows) {
  Engine::LogCapture log;
  manager->Show("warned", NoticeType::Warning);
  // Warning has the value 1 and the fixture gives it no colour. Setup sets the text before looking
  // up the colour, so the message survives the error.
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no colour for notice type 1"));
  EXPECT_EQ(Label()->text(), "warned");
  Run(1.125);
  EXPECT_FALSE(manager->IsDuringShow());
}

TEST_F(NoticeTest, AManagerWithoutAUsableTemplateLogsAndShowsNothing) {
  // Capturing starts before the host wakes, because Setup logs its failure during Awake.
  Engine::LogCapture log;
  GameObject* host = GameObject::Create("Broken");
  host->SetActive(false);
  auto* broken = host->AddComponent<NoticeManager>();
  broken->_noticeItemTemplate = "UI/Missing";
  host->SetActive(true);
  EXPECT_EQ(broken->CurrentNoticeItem(), nullptr);
  broken->Show("lost", NoticeType::Error);
  EXPECT_FALSE(broken->IsDuringShow());
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "no notice item"));
}

TEST_F(NoticeTest, ClearEndsTheRiseWithoutRunningTheListeners) {
  DefaultNoticeItem* item = Item();
  int inCompleted = 0;
  item->rectTransform()->SetAnchoredPosition({0, 0});
  item->AnimateIn();
  // The item is driven without the manager, so this is the test's own listener for the end of the
  // rise.
  item->AnimateInListener([&] { ++inCompleted; });
  Run(0.25);
  item->Clear();
  EXPECT_FLOAT_EQ(Y(), 50.0f);  // the rise completed at once
  EXPECT_FALSE(item->gameObject()->activeSelf());
  Run(1.0);
  EXPECT_EQ(inCompleted, 0);
}

TEST_F(NoticeTest, TheShippedSettingsBuildAnItemThatShowsEveryTypeTheGameUses) {
  NoticeSettings settings = NoticeSettings::Load();
  for (NoticeType type : {NoticeType::Warning, NoticeType::Error, NoticeType::Success})
    EXPECT_EQ(settings.Colors.count(type), 1u) << static_cast<int>(type);
  GameObject* host = GameObject::Create("FromSettings");
  host->SetActive(false);
  auto* fromSettings = host->AddComponent<NoticeManager>();
  // A factory takes the place of a template path. No container is set, so the item is built under
  // the manager's own transform.
  fromSettings->_noticeItemTemplate = settings.ItemFactory();
  fromSettings->_alignment = settings.Alignment;
  fromSettings->_anchoredPosition = settings.AnchoredPosition;
  host->SetActive(true);
  Engine::LogCapture log;
  fromSettings->Show("Not Enough Coin!", NoticeType::Error);
  Run(0.375);
  auto* item = dynamic_cast<DefaultNoticeItem*>(fromSettings->CurrentNoticeItem());
  ASSERT_NE(item, nullptr);
  Color expected = settings.Colors.at(NoticeType::Error);
  expected.a = 1;
  EXPECT_EQ(item->messageText()->color(), expected);
  EXPECT_FLOAT_EQ(item->messageText()->fontSize(), settings.FontSize);
  EXPECT_EQ(item->rectTransform()->sizeDelta(), settings.Size);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
}

TEST(NoticeSettingsTest, MalformedSettingsAreDataErrors) {
  Engine::Testing::TemporaryFolder folder("cupduel_notices");
  const std::filesystem::path& dir = folder.Path();
  // The asset directory is shared by the whole process, so the old value is kept and put back at
  // the end.
  const std::string saved = Engine::Resources::AssetDirectory();
  Engine::Resources::SetAssetDirectory(dir.string());
  const std::string good = R"("AnchoredPosition": [0, 1], "Size": [10, 10], "FontSize": 20)";
  // Each text breaks one rule: an unknown alignment, a position of one number, a zero width, a
  // negative font size, three colour parts, a colour part of 2, and no Colors member.
  const std::string texts[] = {
      R"({"Alignment": "Somewhere", )" + good + R"(, "Colors": {}})",
      R"({"Alignment": "UpperLeft", "AnchoredPosition": [0], "Size": [10, 10], "FontSize": 20, "Colors": {}})",
      R"({"Alignment": "UpperLeft", "AnchoredPosition": [0, 1], "Size": [0, 10], "FontSize": 20, "Colors": {}})",
      R"({"Alignment": "UpperLeft", "AnchoredPosition": [0, 1], "Size": [10, 10], "FontSize": -1, "Colors": {}})",
      R"({"Alignment": "UpperLeft", )" + good + R"(, "Colors": {"Error": [1, 0, 0]}})",
      R"({"Alignment": "UpperLeft", )" + good + R"(, "Colors": {"Error": [2, 0, 0, 1]}})",
      R"({"Alignment": "UpperLeft", )" + good + R"(})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream(dir / "Notices.json") << text;
    EXPECT_THROW(NoticeSettings::Load("Notices"), Engine::DataError);
  }
  std::ofstream(dir / "Notices.json") << R"({"Alignment": "LowerRight", )" + good +
                                             R"(, "Colors": {"Success": [0, 1, 0, 1]}})";
  // The valid counterpart: Colors may name a single type.
  NoticeSettings ok = NoticeSettings::Load("Notices");
  EXPECT_EQ(ok.Alignment, TextAnchor::LowerRight);
  EXPECT_EQ(ok.Colors.size(), 1u);
  Engine::Resources::SetAssetDirectory(saved);
}

}  // namespace
}  // namespace Vennik::Notices

/*
 * Drives a LeaderboardScrollView on a small test canvas with a fake clock and checks what its rows
 * show during and after a move. The fixture builds the scene and registers a row template; each
 * test then changes the list and steps time in fixed frames, because the clock stands still
 * between calls to Run. Tests of reordering note the row pointers beforehand and compare them with
 * the list afterwards, so order is checked by identity and not by rank alone. ExpectSettled holds
 * the resting state that a finished move has to restore.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/vertical_layout_group.h"
#include "framework/leaderboard/default_leaderboard_item.h"
#include "framework/leaderboard/leaderboard_scroll_view.h"
#include "framework/pools/generic_pool_manager.h"
#include "framework/vibration/vibration.h"

namespace Vennik::Leaderboard {
namespace {

using Engine::Color;
using Engine::GameObject;
using Engine::Handle;
using Engine::Vector2;
using Engine::UI::CreateUIObject;
using Engine::UI::RectTransform;

constexpr const char* kRow = "UI/LeaderboardRow";
// Seconds per frame. The animation times are whole multiples of it: the 0.35 s lift takes 7 frames
// and the 0.25 s pass of one row takes 5.
constexpr double kDt = 0.05;
constexpr float kRowHeight = 90;
constexpr float kSpacing = 10;
// Half of this, 300, is the depth of the viewport's centre below its top edge; the expected
// centring values rest on it.
constexpr float kViewportHeight = 600;
// Every channel is below 1, so the lift's brightening shows in all four, alpha included.
const Color kRowColor(0.2f, 0.4f, 0.6f, 0.5f);

// Lays rows out as the editor does: the viewport fills the scroll view with its pivot at the top
// left, the content hangs from the viewport's top edge, rows stack 90 high, 10 apart.
class LeaderboardTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  // Must stay declared after clock: members are initialised in declaration order, and the
  // runtime's options take the clock.
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  std::shared_ptr<RecordingVibrator> vibrator = std::make_shared<RecordingVibrator>();
  LeaderboardScrollView* view = nullptr;
  Engine::UI::ScrollRect* scroll = nullptr;
  RectTransform* viewport = nullptr;
  RectTransform* content = nullptr;
  // Counts every run of the template factory, so the view's own hidden template row is included.
  int rowsMade = 0;

  void SetUp() override {
    // The preferences store and the vibrator are set through static calls and so outlive the
    // fixture; TearDown has to unset both, or one test's state would reach the next.
    Engine::PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:"));
    Vibration::SetVibrator(vibrator);
    runtime.Scenes().CreateScene("Test");
    runtime.Templates().Register(kRow, [this](Engine::Transform* parent) {
      ++rowsMade;
      GameObject* go = CreateUIObject("Row", parent);
      RectTransform::Of(go)->SetSizeDelta({400, kRowHeight});
      auto* row = go->AddComponent<DefaultLeaderboardItem>();
      row->_background = go->AddComponent<Engine::UI::Image>();
      row->_background->SetColor(kRowColor);
      row->_rankText = CreateUIObject("Rank", go->transform())->AddComponent<Engine::UI::Text>();
      row->_nicknameText = CreateUIObject("Nickname", go->transform())->AddComponent<Engine::UI::Text>();
      row->_profilePictureImage = CreateUIObject("Picture", go->transform())->AddComponent<Engine::UI::Image>();
      return go;
    });
    GameObject* canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    GameObject* root = CreateUIObject("Leaderboard", canvas->transform());
    RectTransform::Of(root)->SetSizeDelta({400, kViewportHeight});
    // The root stays inactive while its components are added and wired, because the view needs its
    // template, fitter and layout group set before it starts.
    root->SetActive(false);
    scroll = root->AddComponent<Engine::UI::ScrollRect>();
    scroll->SetHorizontal(false);
    scroll->SetMovementType(Engine::UI::ScrollRect::MovementType::Clamped);
    viewport = RectTransform::Of(CreateUIObject("Viewport", root->transform()));
    // Stretched anchors with a zero size delta give the viewport the root's full 400 by 600.
    viewport->SetAnchors({0, 0}, {1, 1});
    viewport->SetPivot({0, 1});
    viewport->SetSizeDelta({0, 0});
    content = RectTransform::Of(CreateUIObject("Content", viewport->transform()));
    content->SetAnchors({0, 1}, {1, 1});
    // With the pivot on the top edge, the content's anchored y is the scroll offset: 0 shows the
    // top of the list and larger values show rows further down.
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 0});
    content->SetAnchoredPosition({0, 0});
    auto* layout = content->gameObject()->AddComponent<Engine::UI::VerticalLayoutGroup>();
    layout->SetSpacing(kSpacing);
    // Height control and expansion are both off, so rows keep the 90 set by the template and the
    // slot arithmetic in SlotY holds.
    layout->SetChildControlHeight(false);
    layout->SetChildForceExpandHeight(false);
    auto* fitter = content->gameObject()->AddComponent<Engine::UI::ContentSizeFitter>();
    fitter->SetVerticalFit(Engine::UI::ContentSizeFitter::FitMode::MinSize);
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    view = root->AddComponent<LeaderboardScrollView>();
    view->_leaderboardItemTemplate = kRow;
    view->_contentSizeFitter = fitter;
    view->_verticalLayoutGroup = layout;
    root->SetActive(true);
    Run(kDt);  // Start: the template row
  }
  void TearDown() override {
    Vibration::SetVibrator(nullptr);
    Engine::PlayerPrefs::SetStore(nullptr);
  }
  // Steps whole frames and rounds to the nearest count, so that 0.35 / 0.05 landing slightly under
  // 7 still gives 7 frames.
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5); i < n; ++i) {
      clock->Advance(kDt);
      runtime.Frame();
    }
  }
  // Ranks and layout are brought up to date at once, so a test can read them without running a
  // frame first.
  void Fill(int count) {
    view->Create(count);
    view->UpdateItemRanks();
    Engine::UI::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
  }
  // Anchored y of the centre of a resting row, measured down from the content's top. Index 0 gives
  // -45 and index 3 gives -(3 * 100 + 45) = -345.
  static float SlotY(int index) { return -(index * (kRowHeight + kSpacing) + kRowHeight * 0.5f); }
  float Y(ILeaderboardItem* row) { return row->RectTransform()->anchoredPosition().y; }
  std::vector<ILeaderboardItem*> Rows() {
    std::vector<ILeaderboardItem*> out;
    for (auto& h : view->Items()) out.push_back(h.Get());
    return out;
  }
  // Counts one-shot pulses of 8 ms, the value of PassVibrationMilliseconds; each comparison adds 0
  // or 1.
  int Vibrations8ms() const {
    int n = 0;
    for (auto& p : vibrator->Pulses()) n += p == VibrationPulse{VibrationPulse::Kind::OneShot, 8, {}, -1};
    return n;
  }
  // Checks that list order, ranks, sibling order and positions all agree, and that scrolling,
  // inertia, layout group and fitter are back as they were before a move. Rows are expected in
  // list order.
  void ExpectSettled(const std::vector<ILeaderboardItem*>& order) {
    // A failure here leaves only this helper, not the calling test; it also keeps the loop below
    // from comparing rows of a different list.
    ASSERT_EQ(Rows(), order);
    // Positions are read right after, so the layout must be recomputed from the current sibling
    // order first.
    Engine::UI::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
      EXPECT_EQ(order[i]->Rank(), i + 1) << i;
      EXPECT_EQ(order[i]->RectTransform()->transform()->GetSiblingIndex(), i) << i;
      EXPECT_EQ(order[i]->RectTransform()->transform()->parent(), content->transform()) << i;
      EXPECT_FLOAT_EQ(Y(order[i]), SlotY(i)) << i;
    }
    EXPECT_TRUE(scroll->vertical());
    EXPECT_TRUE(scroll->inertia());
    EXPECT_TRUE(view->_verticalLayoutGroup->enabled());
    EXPECT_EQ(view->_contentSizeFitter->verticalFit(), Engine::UI::ContentSizeFitter::FitMode::MinSize);
    EXPECT_FALSE(view->IsMoving());
  }
};

TEST_F(LeaderboardTest, CreateMakesActiveRowsUnderTheContentAndTheTemplateStaysHidden) {
  ASSERT_NE(view->Template(), nullptr);
  auto* templateRow = dynamic_cast<Engine::Component*>(view->Template());
  EXPECT_FALSE(templateRow->gameObject()->activeSelf());
  Fill(20);
  EXPECT_EQ(view->Count(), 20);
  // 20 listed rows plus the template row made in Start.
  EXPECT_EQ(rowsMade, 21);
  EXPECT_FLOAT_EQ(view->DistanceBetweenItemsByY(), 100.0f);
  // 20 rows of 90 and 19 gaps of 10: 1800 + 190.
  EXPECT_FLOAT_EQ(content->rect().height, 1990.0f);
  for (int i = 0; i < 20; ++i) {
    auto* row = dynamic_cast<DefaultLeaderboardItem*>(view->ItemAt(i));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->gameObject()->activeSelf());
    EXPECT_EQ(row->transform()->parent(), content->transform());
    EXPECT_EQ(row->_rankText->text(), std::to_string(i + 1));
    EXPECT_EQ(row->TrophyCount(), 0);
    EXPECT_FLOAT_EQ(Y(row), SlotY(i));
  }
  auto* row = dynamic_cast<DefaultLeaderboardItem*>(view->ItemAt(0));
  row->SetNickname("Ada");
  row->SetProfilePicture("Avatar3");
  row->SetTrophyCount(40);
  row->SetAsPlayer();
  EXPECT_EQ(row->_nicknameText->text(), "Ada");
  EXPECT_EQ(row->_profilePictureImage->sprite(), "Avatar3");
  // This row type is expected to go on reporting 0 even after SetTrophyCount(40).
  EXPECT_EQ(row->TrophyCount(), 0);
}

TEST_F(LeaderboardTest, CentredPositionsStayWithinTheContent) {
  Fill(20);
  struct Case {
    int index;
    float y;
  };
  // y = -(300) - row y, limited to 0 .. 1990 - 600.
  for (Case c : {Case{0, 0}, Case{2, 0}, Case{3, 45}, Case{5, 245}, Case{10, 745}, Case{19, 1390}}) {
    // Row 3 sits at -345, so the content moves 45 to bring it to -300. Row 0 would need -255 and
    // is held at 0; row 19 would need 1645 and is held at 1390.
    EXPECT_FLOAT_EQ(view->GetCenteredPositionForItem(c.index).y, c.y) << c.index;
  }
  struct Centre {
    float contentY;
    int index;
  };
  for (Centre c : {Centre{0, 3}, Centre{245, 5}, Centre{295, 5}, Centre{296, 6}, Centre{1390, 16}}) {
    content->SetAnchoredPosition({0, c.contentY});
    // The row nearest the viewport's centre wins, and a tie goes to the lower index. At offset 295
    // the centre is at -595, 50 away from both row 5 (-545) and row 6 (-645), so 5 is expected;
    // one unit further it is 6.
    EXPECT_EQ(view->GetCurrentCenteredItemIndex(), c.index) << c.contentY;
  }
}

TEST_F(LeaderboardTest, CentringJumpsWithoutDurationAndTakesAQuarterSecondPerRowOtherwise) {
  Fill(20);
  int done = 0;
  view->CenterToItem(10, 0.0f, [&] { ++done; });
  EXPECT_FALSE(scroll->inertia());
  // Even a jump with zero duration completes on a later frame, not inside the call, so callers
  // can't rely on the position straight away.
  EXPECT_EQ(done, 0);
  Run(kDt);  // the tweening library's next update
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 745.0f);
  EXPECT_TRUE(scroll->inertia());

  view->CenterToItem(14, 0.25f, [&] { ++done; });  // 4 rows from the centred one: 1 s
  // 19 of the 20 frames: the content must still be strictly between the two offsets, and the next
  // frame has to finish the scroll.
  Run(0.95);
  EXPECT_EQ(done, 1);
  EXPECT_GT(content->anchoredPosition().y, 745.0f);
  EXPECT_LT(content->anchoredPosition().y, 1145.0f);
  Run(0.05);
  EXPECT_EQ(done, 2);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1145.0f);
}

TEST_F(LeaderboardTest, ARowClimbingTenPlacesCountsDownItsRankAndPushesThePassedRowsDown) {
  Fill(20);
  std::vector<ILeaderboardItem*> before = Rows();
  ILeaderboardItem* mover = before[15];
  std::vector<int> shown{mover->Rank()};
  std::vector<int> passedRanks(20, 0);
  int completed = 0;
  view->MoveItem(15, 5, [&] { ++completed; });
  EXPECT_FALSE(scroll->vertical());
  bool lifted = false;
  // The limit of 120 frames, 6 s, keeps a move that never completes from hanging the test.
  for (int frame = 0; frame < 120 && !completed; ++frame) {
    Run(kDt);
    // Only changes are recorded, so a rank skipped between two frames would leave a gap in the
    // sequence compared below.
    if (mover->Rank() != shown.back()) shown.push_back(mover->Rank());
    lifted |= mover->RectTransform()->transform()->parent() == viewport->transform();
    if (!completed) {
      EXPECT_FALSE(scroll->vertical());
      // Sampled only before completion, which shows that passed rows are renumbered during the
      // move and not by a final pass. The maximum is kept because their ranks rise.
      for (int k = 5; k < 15; ++k) passedRanks[k] = std::max(passedRanks[k], before[k]->Rank());
    }
  }
  ASSERT_EQ(completed, 1);
  EXPECT_TRUE(lifted);
  EXPECT_EQ(shown, (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6}));
  // Row k starts with rank k + 1 and drops one place, so it ends with k + 2.
  for (int k = 5; k < 15; ++k) EXPECT_EQ(passedRanks[k], k + 2) << k;
  // One pulse for each of the ten rows passed.
  EXPECT_EQ(Vibrations8ms(), 10);
  EXPECT_FLOAT_EQ(mover->RectTransform()->transform()->localScale().x, 1.0f);
  Color back = mover->Background()->color();
  EXPECT_NEAR(back.r, kRowColor.r, 1e-5);
  EXPECT_NEAR(back.g, kRowColor.g, 1e-5);
  EXPECT_NEAR(back.b, kRowColor.b, 1e-5);
  EXPECT_NEAR(back.a, kRowColor.a, 1e-5);

  std::vector<ILeaderboardItem*> expected = before;
  expected.erase(expected.begin() + 15);
  // The mover was taken out from behind index 5, so index 5 is still its final place.
  expected.insert(expected.begin() + 5, mover);
  ExpectSettled(expected);
}

TEST_F(LeaderboardTest, ARowFallingTenPlacesCountsUpItsRankAndPullsThePassedRowsUp) {
  Fill(20);
  std::vector<ILeaderboardItem*> before = Rows();
  ILeaderboardItem* mover = before[5];
  std::vector<int> shown{mover->Rank()};
  // Starts above any rank in the list, so the first sample replaces it; the minimum is kept
  // because passed ranks fall here.
  std::vector<int> lowest(20, 100);
  int completed = 0;
  view->MoveItem(5, 15, [&] { ++completed; });
  for (int frame = 0; frame < 120 && !completed; ++frame) {
    Run(kDt);
    if (mover->Rank() != shown.back()) shown.push_back(mover->Rank());
    for (int k = 6; k <= 15; ++k) lowest[k] = std::min(lowest[k], before[k]->Rank());
  }
  ASSERT_EQ(completed, 1);
  EXPECT_EQ(shown, (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  for (int k = 6; k <= 15; ++k) EXPECT_EQ(lowest[k], k) << k;
  EXPECT_EQ(Vibrations8ms(), 10);
  std::vector<ILeaderboardItem*> expected = before;
  expected.erase(expected.begin() + 5);
  // After the erase the later rows have moved up by one, so inserting at 15 puts the mover at
  // final index 15, behind the former row 15.
  expected.insert(expected.begin() + 15, mover);
  ExpectSettled(expected);
}

TEST_F(LeaderboardTest, EachPassedRowVibratesOnlyWhileVibrationIsSwitchedOn) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    view->Clear();
    Fill(8);
    Vibration::Enable(on);
    vibrator->ClearPulses();
    std::vector<ILeaderboardItem*> before = Rows();
    int completed = 0;
    view->MoveItem(6, 3, [&] { ++completed; });
    Run(3.0);
    ASSERT_EQ(completed, 1);
    // Going from index 6 to 3 passes rows 5, 4 and 3, hence three pulses. With vibration off the
    // move must still finish in the same order.
    EXPECT_EQ(Vibrations8ms(), on ? 3 : 0);
    ExpectSettled({before[0], before[1], before[2], before[6], before[3], before[4], before[5], before[7]});
  }
}

TEST_F(LeaderboardTest, TheLiftBrightensAndEnlargesTheRowOverTheViewportCentre) {
  Fill(20);
  ILeaderboardItem* mover = view->ItemAt(8);
  view->MoveItem(8, 2, nullptr);
  Run(kDt + 0.35);  // the jump, then the lift
  EXPECT_EQ(mover->RectTransform()->transform()->parent(), viewport->transform());
  // Being the viewport's last child places the lifted row after the content among its siblings.
  EXPECT_EQ(mover->RectTransform()->transform()->GetSiblingIndex(), viewport->transform()->childCount() - 1);
  EXPECT_FLOAT_EQ(mover->RectTransform()->transform()->localScale().x, 1.15f);
  // The row now hangs from the viewport and not from the content, so -300 is the viewport's centre
  // whatever the scroll offset.
  EXPECT_FLOAT_EQ(Y(mover), -300.0f);
  Color lifted = mover->Background()->color();
  // Each channel goes 60 percent of the way to 1; red, for example, goes from 0.2 to 0.68.
  EXPECT_NEAR(lifted.r, 0.2f + 0.8f * 0.6f, 1e-5);
  EXPECT_NEAR(lifted.g, 0.4f + 0.6f * 0.6f, 1e-5);
  EXPECT_NEAR(lifted.b, 0.6f + 0.4f * 0.6f, 1e-5);
  EXPECT_NEAR(lifted.a, 0.5f + 0.5f * 0.6f, 1e-5);
  // Layout and fitting have to be off while a row is out of the content, or they would close its
  // gap and resize the list.
  EXPECT_FALSE(view->_verticalLayoutGroup->enabled());
  EXPECT_EQ(view->_contentSizeFitter->verticalFit(), Engine::UI::ContentSizeFitter::FitMode::Unconstrained);
}

TEST_F(LeaderboardTest, MovingARowToItsOwnPlaceOnlyCentresItAndRenumbers) {
  Fill(20);
  std::vector<ILeaderboardItem*> before = Rows();
  // A wrong rank is planted so that ExpectSettled can tell whether the move renumbers the rows; it
  // must read 7 again.
  before[6]->SetRank(99);
  int completed = 0;
  view->MoveItem(6, 6, [&] { ++completed; });
  Run(kDt);
  EXPECT_EQ(completed, 1);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, view->GetCenteredPositionForItem(6).y);
  EXPECT_EQ(Vibrations8ms(), 0);
  ExpectSettled(before);
}

TEST_F(LeaderboardTest, BadIndicesAndASecondMoveAreRefusedWithAnErrorLine) {
  Fill(5);
  std::vector<ILeaderboardItem*> before = Rows();
  Engine::LogCapture log;
  struct Case {
    int from, to;
  };
  for (Case c : {Case{5, 0}, Case{-1, 2}, Case{2, 7}}) {
    int completed = 0;
    view->MoveItem(c.from, c.to, [&] { ++completed; });
    // No frame has run yet, so a refused index has to call back within MoveItem itself.
    EXPECT_EQ(completed, 1) << c.from << "->" << c.to;  // the caller goes on with the list unchanged
    EXPECT_FALSE(view->IsMoving());
  }
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 3u);
  int first = 0, second = 0;
  view->MoveItem(4, 0, [&] { ++first; });
  view->MoveItem(3, 1, [&] { ++second; });
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "already moving"));
  Run(4.0);
  EXPECT_EQ(first, 1);
  // Unlike a bad index, a move refused because another is running never calls its callback.
  EXPECT_EQ(second, 0);
  ExpectSettled({before[4], before[0], before[1], before[2], before[3]});
}

TEST_F(LeaderboardTest, ClearDestroysTheRowsSoHandlesKeptElsewhereReadNull) {
  Fill(6);
  std::vector<Handle<ILeaderboardItem>> pooled(view->Items().begin(), view->Items().end());
  view->Clear();
  EXPECT_EQ(view->Count(), 0);
  // The list is empty at once, but the handles are checked only after a frame has let the
  // destruction take effect.
  Run(kDt);
  for (auto& h : pooled) EXPECT_FALSE(h);
  EXPECT_EQ(view->GetCurrentCenteredItemIndex(), -1);
}

TEST_F(LeaderboardTest, PooledRowsTheViewDestroysNeverComeBackFromThePool) {
  GameObject* group = CreateUIObject("RowPool");
  PoolManager::GenericPoolManager<DefaultLeaderboardItem> pool(kRow, 4, group->transform());
  std::vector<Handle<DefaultLeaderboardItem>> spawned;
  for (int i = 0; i < 3; ++i) {
    DefaultLeaderboardItem* row = pool.Spawn();
    spawned.emplace_back(row);
    view->AddItem(row);
  }
  // The row is now known to both the pool and the view. The expected capacity of 2 is the 4
  // initial rows less 3 spawned plus 1 returned.
  pool.Recycle(spawned[2].Get());  // back in the pool while still listed
  EXPECT_EQ(pool.Capacity(), 2);
  view->Clear();
  Run(kDt);
  for (auto& h : spawned) EXPECT_FALSE(h);
  EXPECT_EQ(pool.BusyCount(), 0);
  EXPECT_EQ(pool.Capacity(), 1);  // the destroyed, recycled row dropped out
  // Three spawns against a capacity of 1, so the pool must make new rows and not hand out one that
  // is being destroyed.
  for (int i = 0; i < 3; ++i) {
    DefaultLeaderboardItem* row = pool.Spawn();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->IsDestroyPending());
    view->AddItem(row);
  }
  view->UpdateItemRanks();
  EXPECT_EQ(view->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view->ItemAt(i)->Rank(), i + 1);
}

TEST_F(LeaderboardTest, ClearDuringAMoveEndsItAndTheNewListIsLeftAlone) {
  Fill(10);
  int completed = 0;
  view->MoveItem(8, 1, [&] { ++completed; });
  // One frame for the jump and 0.35 s for the lift end at 0.4 s, so Clear falls 0.2 s into the
  // rank count.
  Run(0.6);  // lifted, counting
  view->Clear();
  Fill(10);
  std::vector<ILeaderboardItem*> fresh = Rows();
  vibrator->ClearPulses();
  Run(4.0);
  // Clearing drops the old move altogether: its callback never runs, and its later steps must not
  // touch the new rows, which sit at the same indices.
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(Vibrations8ms(), 0);
  ExpectSettled(fresh);
  view->MoveItem(1, 0, [&] { ++completed; });  // moves work again
  Run(2.0);
  EXPECT_EQ(completed, 1);
  ExpectSettled({fresh[1], fresh[0], fresh[2], fresh[3], fresh[4], fresh[5], fresh[6], fresh[7], fresh[8], fresh[9]});
}

TEST_F(LeaderboardTest, ARowDestroyedDuringAMoveStillLeavesTheListLaidOut) {
  struct Case {
    const char* name;
    int destroyed;  // the row destroyed: the moving one or the destination
    double after;   // seconds into the move
  } cases[] = {{"the moving row while lifted", 8, 0.1},
               {"the moving row while passing", 8, 0.8},
               {"the destination while passing", 1, 0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->Clear();
    Fill(10);
    int completed = 0;
    view->MoveItem(8, 1, [&] { ++completed; });
    Run(c.after);
    ASSERT_EQ(completed, 0);
    // The list keeps its old order until the drop, so during the move index 8 is still the moving
    // row and index 1 still the destination.
    Engine::Destroy(Rows()[c.destroyed]->RectTransform()->gameObject());
    Run(4.0);
    // Losing a row doesn't cancel the move as Clear does: the callback still runs once, so a
    // waiting caller goes on.
    EXPECT_EQ(completed, 1) << "the move ends";
    EXPECT_FALSE(view->IsMoving());
    EXPECT_TRUE(view->_verticalLayoutGroup->enabled());
    EXPECT_EQ(view->_contentSizeFitter->verticalFit(), Engine::UI::ContentSizeFitter::FitMode::MinSize);
    EXPECT_TRUE(scroll->vertical());
    view->MoveItem(2, 0, [&] { ++completed; });  // moves work again
    Run(2.0);
    EXPECT_EQ(completed, 2);
  }
}

TEST_F(LeaderboardTest, PlaceItemAddsAnUnlistedRowAndMovesAListedOne) {
  Fill(4);
  std::vector<ILeaderboardItem*> before = Rows();
  GameObject* extra = runtime.Templates().Instantiate(kRow, nullptr);
  auto* row = extra->GetComponent<DefaultLeaderboardItem>();
  // Inactive beforehand, so the check below shows that PlaceItem activates the row.
  extra->SetActive(false);
  view->PlaceItem(row, 1);
  EXPECT_TRUE(extra->activeSelf());
  view->PlaceItem(before[3], 0);
  view->UpdateItemRanks();
  // The first call gives 0, extra, 1, 2, 3; moving old row 3 to the front then gives 3, 0, extra,
  // 1, 2.
  ExpectSettled({before[3], before[0], row, before[1], before[2]});
}

}  // namespace
}  // namespace Vennik::Leaderboard

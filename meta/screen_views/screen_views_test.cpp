/*
 * Runs the coin label, the house bar, the league panel and the leaderboard against a small world
 * of four houses, with working controllers and popups. The base fixture registers screens and
 * reward rules; Make rebuilds the world at a house and level, and a test then builds its view by
 * hand and runs frames so that Start is called. Settings that a view reads at start have to be in
 * place before those frames. Derived fixtures add the stats or leaderboard objects and release
 * them before the world is cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/di/di_container.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/vertical_layout_group.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/background_item.h"
#include "framework/popups/popup.h"
#include "framework/popups/popup_manager.h"
#include "framework/vibration/vibration.h"
#include "game/data/formation_container.h"
#include "game/data/reward_settings.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/progression/rank_controller.h"
#include "meta/progression/stats_controller.h"
#include "meta/screen_views/league_progress_view.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/leaderboard_view.h"
#include "meta/store/formation_controller.h"
#include "meta/store/reward_controller.h"

using namespace Core::UI::View;
using namespace Core::Controller::Game;
using Engine::GameObject;
using Engine::UI::RectTransform;
using Vennik::PopupSystem::Scripts::InstantPopupAnimation;
using Vennik::PopupSystem::Scripts::Popup;
using Vennik::PopupSystem::Scripts::PopupManager;

// Screens recognised by their type's name, as the game's screens are.
namespace TestScreens {
// Makes the screens open and close without a timed animation, so a few frames settle a popup
// change.
template <class Self>
struct Screen : Popup<Self> {
  void Awake() override { this->SetAnimationStrategy(std::make_shared<InstantPopupAnimation>()); }
};
// The struct names matter: the league panel looks up a screen by its type's simple name.
// StoreScreen has no entry in that placement table, so it stands for a screen the panel ignores.
struct WinScreen : Screen<WinScreen> {};
struct InGameScreen : Screen<InGameScreen> {};
struct StoreScreen : Screen<StoreScreen> {};
struct StartScreen : Screen<StartScreen> {};
}  // namespace TestScreens

namespace {

class ScreenViewsTest : public ::testing::Test {
 protected:
  // The list gives the levels per house: 3 in house 0, 4 in house 1, 1 in house 2 and 3 in house
  // 3. The expected lines, fills and pip counts below follow from it.
  ScreenViewsTest() : w({3, 4, 1, 3}) {
    w.rt.Scenes().CreateScene("Game");
    auto* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    popups = Engine::UI::CreateUIObject("PopupManager", canvas->transform())->AddComponent<PopupManager>();
    w.rt.Templates().Register("Popups/Background", [](Engine::Transform* parent) {
      GameObject* go = Engine::UI::CreateUIObject("Background", parent);
      go->AddComponent<Engine::UI::Image>()->SetColor({0, 0, 0, 0});
      go->AddComponent<Vennik::PopupSystem::Scripts::DefaultBackground>();
      return go;
    });
    Define<TestScreens::WinScreen>("WinScreen");
    Define<TestScreens::InGameScreen>("InGameScreen");
    Define<TestScreens::StoreScreen>("StoreScreen");
    Define<TestScreens::StartScreen>("StartScreen");
    w.rt.Templates().Register("UI/SeparatorLine",
                              [](Engine::Transform* parent) { return Engine::UI::CreateUIObject("Line", parent); });
    // House 0 lies before the start and gets no coin gift. House 3 gets a coin gift but no
    // formation gift, which lets the tests tell the two markers apart.
    rewardSettings.CoinGiftStartHouseIndex = 1;
    rewardSettings.CointGiftGapAfterStart = 1;                  // every house from 1 on
    rewardSettings.ConsecutiveFormationRewardCountAtStart = 2;  // houses 1 and 2
  }
  ~ScreenViewsTest() override {
    // Taken down in reverse order of building, as the rewards use the formations and those use the
    // coins, and before the world whose parts they were given.
    rewards.reset();
    formation.reset();
    coins.reset();
    w.Clear();
  }
  template <class T>
  void Define(const std::string& name) {
    w.rt.Templates().Register("Screens/" + name, [name](Engine::Transform* parent) {
      GameObject* go = Engine::UI::CreateUIObject(name, parent);
      go->AddComponent<Engine::UI::Image>();
      go->AddComponent<Engine::UI::CanvasGroup>();
      go->AddComponent<T>();
      return go;
    });
    popups->RegisterTemplate<T>("Screens/" + name);
  }
  void Make(int house, int level) {
    // These objects were given the world's user and level, so they go before Build sets up another
    // house or level.
    rewards.reset();
    formation.reset();
    coins.reset();
    w.Build(house, level);
    coins = std::make_unique<CurrencyController>(w.bus, w.settings, *w.user, *w.level);
    formation = std::make_unique<FormationController>(w.bus, *w.user, *coins, *popups, *w.levels, formations, nullptr);
    rewards = std::make_unique<RewardController>(w.bus, rewardSettings, *w.level, *formation);
  }
  // The dependencies are passed by hand, in place of the container. Start runs on a later frame,
  // so a test must call Frames before it reads the title or markers.
  HouseProgressBarView* MakeBar(Engine::Transform* parent = nullptr) {
    auto* holder = Engine::UI::CreateUIObject("BarHolder", parent);
    auto* bar = BuildHouseProgressBarView(holder, {0, 0});
    bar->Construct(w.settings, *popups, *w.level, *w.bonus, *rewards);
    return bar;
  }
  static RectTransform* Rect(Engine::GameObject* go) { return RectTransform::Of(go); }
  void Frames(double seconds) { w.Frames(seconds, 0.01); }

  MetaTest::World w;
  PopupManager* popups = nullptr;
  Core::Data::RewardSettings rewardSettings;
  Core::Data::FormationContainer formations;
  std::unique_ptr<CurrencyController> coins;
  std::unique_ptr<FormationController> formation;
  std::unique_ptr<RewardController> rewards;
};

// ---- coin label --------------------------------------------------------------------------------

TEST_F(ScreenViewsTest, CoinLabelShowsTheBalanceAtOnce) {
  Make(1, 0);
  // The balance changes before the label exists, so no signal can reach it: 250 has to come from
  // the read at start.
  coins->IncreaseCoin(250);
  auto* go = Engine::UI::CreateUIObject("Coins");
  auto* label = go->AddComponent<CoinAmountView>();
  auto* coinText = go->AddComponent<Engine::UI::Text>();
  label->SetText(coinText);
  label->Construct(w.bus, *coins);
  Frames(0.02);
  EXPECT_EQ(coinText->text(), "250");  // a change before the label started
  // 200 coins leave, and the label has to show 250 - 200 = 50 with no frame in between, so the
  // signal must be handled at once.
  coins->DecreaseCoin(1200 - 1000);
  EXPECT_EQ(coinText->text(), "50");
  coins->IncreaseCoin(1234567);
  EXPECT_EQ(coinText->text(), "1234617");  // plain digits
}

// ---- house progress bar (the screens' own) on the in-game screen ---------------------------------

TEST_F(ScreenViewsTest, InGameBarShowsTheCurrentHouse) {
  // A house of n levels has n - 1 lines and a fill of level / n: house 1 at level 2 gives 3 lines
  // and 2/4 = 0.5. Rows two to four keep that position, first with both switches on and then with
  // one off at a time, so each setting is tied to its own marker.
  struct Case {
    int house, level;
    bool gifts, formations;
    const char* title;
    int lines;
    float fill;
    bool coinMarker, formationMarker;
  } cases[] = {
      {0, 1, true, true, "TUTORIAL", 2, 1 / 3.0f, false, false}, {1, 2, true, true, "HOUSE 1", 3, 0.5f, true, true},
      {1, 2, false, true, "HOUSE 1", 3, 0.5f, false, true},      {1, 2, true, false, "HOUSE 1", 3, 0.5f, true, false},
      {2, 0, true, true, "HOUSE 2", 0, 0.0f, false, false},  // one level: no markers on a bar without lines
      {3, 1, true, true, "HOUSE 3", 2, 1 / 3.0f, true, false},
  };
  for (const auto& c : cases) {
    Make(c.house, c.level);
    w.settings.GiftEnabled = c.gifts;
    w.settings.FormationEnabled = c.formations;
    w.level->LoadQuickMatchLevel();
    w.level->StartLevel();
    popups->Open<TestScreens::InGameScreen>();
    Frames(0.05);
    auto* bar = MakeBar();
    Frames(0.02);
    std::string what = std::string(c.title) + " level " + std::to_string(c.level);
    EXPECT_EQ(bar->HouseNoText()->text(), c.title) << what;
    EXPECT_EQ(bar->ProgressStepSlider()->LineCount(), c.lines) << what;
    EXPECT_NEAR(bar->ProgressStepSlider()->slider()->value(), c.fill, 1e-5) << what;
    EXPECT_EQ(bar->CoinPrizeRect()->activeSelf(), c.coinMarker) << what;
    EXPECT_EQ(bar->FormationPrizeRect()->activeSelf(), c.formationMarker) << what;
    if (c.lines > 0) {
      EXPECT_FLOAT_EQ(Rect(bar->CoinPrizeRect())->anchoredPosition().x,
                      bar->ProgressStepSlider()->GetAnchoredPositionOfFirstLine().x);
      EXPECT_FLOAT_EQ(Rect(bar->CoinPrizeRect())->anchoredPosition().y, 0);  // only x moves: it stays on the bar
      EXPECT_FLOAT_EQ(Rect(bar->FormationPrizeRect())->anchoredPosition().x,
                      bar->ProgressStepSlider()->GetAnchoredPositionOfLastLine().x);
    }
    popups->Close<TestScreens::InGameScreen>();
    Engine::Destroy(bar->gameObject());
    Frames(0.05);
  }
}

TEST_F(ScreenViewsTest, WorldTitleWithTheNewTheme) {
  Make(3, 0);
  // With this switch off, house 3 reads HOUSE 3 in the cases above.
  w.settings.NewThemeEnabled = true;
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  auto* bar = MakeBar();
  Frames(0.02);
  EXPECT_EQ(bar->HouseNoText()->text(), "WORLD 3");
}

// ---- league views ------------------------------------------------------------------------------

TEST_F(ScreenViewsTest, LeaguePipsBuiltWithTheirParts) {
  struct WinCase {
    bool won;
    Engine::Color color;
    bool textShown, tickShown;
  } winCases[] = {{true, {0.72f, 1, 0.25f, 1}, false, true}, {false, {0.63f, 0.63f, 0.63f, 1}, true, false}};
  for (const auto& c : winCases) {
    auto* item = BuildLeagueWinItem(nullptr);
    item->Setup(c.won);
    EXPECT_EQ(item->GetComponent<Engine::UI::Image>()->color(), c.color);
    EXPECT_EQ(item->transform()->Find("Text")->gameObject()->activeSelf(), c.textShown);
    EXPECT_EQ(item->transform()->Find("Tick")->gameObject()->activeSelf(), c.tickShown);
  }
  // Won without played is left out: Refresh passes result == 1 and result != -1, so a win also
  // counts as played.
  struct MatchCase {
    bool won, played;
    const char* text;
  } matchCases[] = {{true, true, "W"}, {false, true, "L"}, {false, false, "-"}};
  for (const auto& c : matchCases) {
    auto* item = BuildLeagueMatchItem(nullptr);
    item->Setup(c.won, c.played);
    EXPECT_EQ(item->transform()->Find("Text")->GetComponent<Engine::UI::Text>()->text(), c.text);
  }
}

TEST(LeagueText, UpperCase) {
  // The check mark is encoded in bytes above 127, which toupper leaves alone in the C locale; the
  // digit and the dash have no upper case either.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Bronze II", "BRONZE II"}, {"gold", "GOLD"}, {"", ""}, {"x-1 ✓", "X-1 ✓"}};
  for (const auto& c : cases) EXPECT_EQ(ToUpper(c.in), c.out);
}

// Adds a league world, a stats controller and one panel under its own home object, so a test can
// tell a visit from the return.
class LeaguePanelTest : public ScreenViewsTest {
 protected:
  void MakeLeague(int house) {
    // The mode is switched on before Make builds the level, and the old stats go before the level
    // they were given is replaced.
    w.settings.LeagueModeEnabled = true;
    stats.reset();
    Make(house, 0);
    stats = std::make_unique<StatsController>(w.bus, *w.level);
    home = Engine::UI::CreateUIObject("PanelHome");
    auto* go = Engine::UI::CreateUIObject("LeagueProgress", home->transform());
    panel = go->AddComponent<LeagueProgressView>();
    // Both templates sit directly under the panel, so the copies are made there; Start hides the
    // templates, and WinItems and MatchItems do not include them.
    panel->_winItemView = BuildLeagueWinItem(go->transform());
    panel->_matchItemView = BuildLeagueMatchItem(go->transform());
    panel->Construct(w.bus, *w.levels, *popups, *w.level, *stats);
    Frames(0.02);
  }
  ~LeaguePanelTest() override { stats.reset(); }
  std::vector<std::string> MatchTexts() const {
    std::vector<std::string> texts;
    for (const auto& item : panel->MatchItems())
      texts.push_back(item->transform()->Find("Text")->GetComponent<Engine::UI::Text>()->text());
    return texts;
  }
  int Ticks() const {
    int n = 0;
    for (const auto& item : panel->WinItems()) n += item->transform()->Find("Tick")->gameObject()->activeSelf() ? 1 : 0;
    return n;
  }
  std::unique_ptr<StatsController> stats;
  GameObject* home = nullptr;
  LeagueProgressView* panel = nullptr;
};

TEST_F(LeaguePanelTest, VisitsItsScreensAndLeavesOthersAlone) {
  MakeLeague(1);
  w.level->LoadQuickMatchLevel();
  // Matches the current house; with a different value Refresh would show the finished house with
  // all its pips ticked instead of 0 of 4.
  w.level->FinishedHouseIndex = 1;  // a house under way
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  popups->Open<TestScreens::WinScreen>();
  Frames(0.05);
  auto* screen = popups->CurrentPopup();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(panel->gameObject()->activeSelf());
  EXPECT_EQ(panel->transform()->parent(), screen->transform());
  EXPECT_EQ(screen->transform()->GetChild(0), panel->transform());  // behind the screen's content
  EXPECT_EQ(panel->RectTransform()->anchoredPosition(), Engine::Vector2(0, 770));
  EXPECT_FLOAT_EQ(panel->transform()->localScale().x, 0.9f);
  EXPECT_EQ(static_cast<int>(panel->WinItems().size()), 4);
  EXPECT_EQ(Ticks(), 0);
  EXPECT_EQ(MatchTexts(), (std::vector<std::string>{"-", "-", "-", "-", "-"}));  // a fresh player

  // StoreScreen is not in the placement table, so neither its opening nor its closing may move the
  // panel off the win screen.
  popups->Open<TestScreens::StoreScreen>();
  Frames(0.05);
  EXPECT_EQ(panel->transform()->parent(), screen->transform());
  popups->Close<TestScreens::StoreScreen>();
  Frames(0.05);
  EXPECT_TRUE(panel->gameObject()->activeSelf());

  popups->Close<TestScreens::WinScreen>();
  Frames(0.05);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_EQ(panel->transform()->parent(), home->transform());

  // A second visit reuses the same panel with the other screen's placement, 675 instead of 770.
  popups->Open<TestScreens::StartScreen>();
  Frames(0.05);
  EXPECT_EQ(panel->RectTransform()->anchoredPosition(), Engine::Vector2(0, 675));
}

TEST_F(LeaguePanelTest, ResultsFillThePipsNewestLast) {
  MakeLeague(1);
  // Both matches are played before the panel first opens, so its pips must pick up results from
  // the cache. Two results fill the last two of five places and leave three dashes.
  w.PlayQuickMatch(true);
  w.PlayQuickMatch(false);
  popups->Open<TestScreens::WinScreen>();
  Frames(0.05);
  EXPECT_EQ(Ticks(), 1);
  EXPECT_EQ(MatchTexts(), (std::vector<std::string>{"-", "-", "-", "W", "L"}));
  w.PlayQuickMatch(true);
  // Fired by hand, with the win screen still open, to make the panel refresh in place: the row
  // shifts by one and a second tick appears.
  w.bus.Fire(Signals::Common::StatsChangedSignal());
  EXPECT_EQ(Ticks(), 2);
  EXPECT_EQ(MatchTexts(), (std::vector<std::string>{"-", "-", "W", "L", "W"}));
}

TEST_F(LeaguePanelTest, TheLastRequiredWinShowsTheFinishedHouseCompleteThenTheNextHouse) {
  MakeLeague(1);
  // The cap of ten matches keeps a house that never advances from looping forever; the assertion
  // below then reports it.
  int matches = 0;
  while (w.level->CurrentHouseIndex() == 1 && matches++ < 10) w.PlayQuickMatch(true);
  ASSERT_EQ(w.level->CurrentHouseIndex(), 2);
  // The current house is now 2 while the finished one is still 1, so Refresh takes its
  // finished-house branch and sets count and wins to 4.
  popups->Open<TestScreens::WinScreen>();
  Frames(0.05);
  EXPECT_EQ(static_cast<int>(panel->WinItems().size()), 4);  // house 1's four wins, all ticked
  EXPECT_EQ(Ticks(), 4);
  // The next house needs one win: the surplus pips go once the panel shows it.
  w.level->LoadQuickMatchLevel();
  // Equal indices end that branch: count becomes 1 and wins 0, so three pips are destroyed.
  w.level->FinishedHouseIndex = 2;
  w.bus.Fire(Signals::Common::StatsChangedSignal());
  EXPECT_EQ(static_cast<int>(panel->WinItems().size()), 1);
  EXPECT_EQ(Ticks(), 0);
}

TEST_F(LeaguePanelTest, StaysHiddenOutsideTheLeague) {
  // With the league off, Start hides the panel and returns before it subscribes, so the win
  // screen's opening finds no listener. No templates are set, as Start does not get to them.
  w.settings.LeagueModeEnabled = false;
  Make(1, 0);
  StatsController localStats(w.bus, *w.level);
  auto* go = Engine::UI::CreateUIObject("LeagueProgress");
  auto* view = go->AddComponent<LeagueProgressView>();
  view->Construct(w.bus, *w.levels, *popups, *w.level, localStats);
  Frames(0.02);
  popups->Open<TestScreens::WinScreen>();
  Frames(0.05);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(go->transform()->parent(), nullptr);
}

// Adds a container with a row pool, the leaderboard and rank controllers, and a recording vibrator
// whose pulses show that a promotion was felt.
class LeaderboardViewTest : public ScreenViewsTest {
 protected:
  void SetUp() override {
    // The vibrator is set for the whole process, so TearDown has to remove it or it would stay for
    // later tests.
    Vennik::Vibration::SetVibrator(vibrator);
    vibrator->SetHasVibrator(true);
    Core::UI::View::RegisterPooledViewTemplates(w.rt.Templates());
    c->BindMemoryPool<LeaderboardItemView, LeaderboardItemView::Pool>()
        .WithInitialSize(LeaderboardItemView::Pool::Size)
        .FromTemplate(LeaderboardItemView::TemplatePath)
        .UnderGroup(LeaderboardItemView::Pool::GroupName);
    c->Build();
    Make(1, 0);
    board = std::make_unique<LeaderboardController>(w.bus, w.settings, w.flags, *w.levels, w.ranks, *w.user, *w.level,
                                                    w.nicknames);
    rank = std::make_unique<RankController>(w.bus, w.settings, w.flags, w.ranks, *w.level, w.nicknames);
  }
  void TearDown() override {
    // TearDown comes before the fixture's destructor, so both controllers are gone when the world
    // is cleared.
    rank.reset();
    board.reset();
    Vennik::Vibration::SetVibrator(nullptr);
  }
  LeaderboardView* MakeView() {
    auto* canvas = Engine::UI::CreateUIObject("WinCanvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    auto* view = BuildLeaderboardView(canvas, {0, 0}, {900, 600});
    view->Construct(w.bus, *w.user, *w.level, *rank, *board, c->Resolve<LeaderboardItemView::Pool>());
    Frames(0.05);
    return view;
  }
  int PlayerFrames(const LeaderboardView* view) const {
    int n = 0;
    for (const auto& item : view->_leaderboard->Items())
      if (auto* row = dynamic_cast<LeaderboardItemView*>(item.Get()); row && row->IsPlayerFrameShown()) ++n;
    return n;
  }
  std::shared_ptr<Engine::DiContainer> c = std::make_shared<Engine::DiContainer>(nullptr, "Game");
  std::shared_ptr<Vennik::RecordingVibrator> vibrator = std::make_shared<Vennik::RecordingVibrator>();
  std::unique_ptr<LeaderboardController> board;
  std::unique_ptr<RankController> rank;
};

TEST_F(LeaderboardViewTest, PooledRowsNeverKeepAPlayerFrame) {
  auto& pool = c->Resolve<LeaderboardItemView::Pool>();
  LeaderboardItemView* row = pool.Spawn();
  row->SetAsPlayer();
  EXPECT_TRUE(row->IsPlayerFrameShown());
  // The same row comes back from the pool, as the pointer check proves, so the missing frame shows
  // that it was reset on the way.
  pool.Despawn(row);
  LeaderboardItemView* again = pool.Spawn();
  EXPECT_EQ(again, row);
  EXPECT_FALSE(again->IsPlayerFrameShown());
  again->SetTrophyCount(42);
  EXPECT_EQ(again->_trophyCountText->text(), "x42");
  again->SetRank(7);
  EXPECT_EQ(again->_rankText->text(), "7");
  EXPECT_EQ(again->Rank(), 7);
}

TEST_F(LeaderboardViewTest, SetupListsTheHouseWithOnePlayerRowAndAWinMovesIt) {
  w.PlayQuickMatch(true);
  auto* view = MakeView();
  view->Setup();
  Frames(0.1);
  const auto& entries = board->GetHouseLeaderboard(w.level->FinishedHouseIndex);
  ASSERT_EQ(view->_leaderboard->Count(), static_cast<int>(entries.size()));
  ASSERT_GT(view->_leaderboard->Count(), 1);
  for (int i = 0; i < view->_leaderboard->Count(); ++i) EXPECT_EQ(view->_leaderboard->ItemAt(i)->Rank(), i + 1);
  EXPECT_EQ(PlayerFrames(view), 1);
  EXPECT_EQ(view->IndexOfPlayerBeforeIncrease(), board->IndexOfPlayer());

  // A million trophies puts the player at index 0. The second case starts from there, and Animate
  // still reports a promotion because it tests the new index alone.
  struct Case {
    int trophies;
    bool promoted;
  } cases[] = {{1000000, true}, {1000001, true}};  // already first and winning again: promoted again
  for (const auto& cs : cases) {
    w.user->Earning().TrophyAmount = cs.trophies;
    int promotions = 0, completions = 0;
    // The token lives to the end of the pass, so each pass counts just its own promotions.
    auto token = view->_onPromoted.Subscribe([&] { ++promotions; });
    view->Animate([&] { ++completions; });
    Frames(15);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(promotions, cs.promoted ? 1 : 0);
    EXPECT_EQ(view->_rankText->text(), "PROMOTED!");
    EXPECT_EQ(board->IndexOfPlayer(), 0);
    EXPECT_EQ(view->_leaderboard->ItemAt(0)->TrophyCount(), cs.trophies);
    view->_leaderboard->Clear();  // a fresh win screen's list
    view->Setup();
    Frames(0.1);
  }
  EXPECT_FALSE(vibrator->Pulses().empty());
}

TEST_F(LeaderboardViewTest, AnUnchangedPlaceStillMovesAndIsNoPromotion) {
  w.PlayQuickMatch(true);
  auto* view = MakeView();
  view->Setup();
  Frames(0.1);
  int before = view->IndexOfPlayerBeforeIncrease();
  // From the top, an unchanged place would count as a promotion, so the test makes sense only
  // below it.
  ASSERT_GT(before, 0) << "the player starts below the top";
  int current = board->Player->TrophyCount;
  // Writing back the count the player already has keeps the order the same: the move goes from an
  // index to itself, and still has to finish and call back once.
  w.user->Earning().TrophyAmount = current;
  int promotions = 0, completions = 0;
  auto token = view->_onPromoted.Subscribe([&] { ++promotions; });
  view->Animate([&] { ++completions; });
  Frames(15);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(promotions, 0);
  EXPECT_NE(view->_rankText->text(), "PROMOTED!");
  EXPECT_EQ(board->IndexOfPlayer(), before);
}
}  // namespace

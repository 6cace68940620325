/*
 * Runs the game's screens against real controllers, with simulated frames, a fake ads service and
 * a popup manager under one canvas. A test adjusts settings and data, calls Build to make the
 * services and the container, opens screens by type and then advances time with Run before it
 * looks at controls, coins or signals. Build can be repeated inside one test, because it first
 * tears the previous stage down. Derived fixtures add signal counters, a finished match, tap
 * helpers or the router that opens screens from signals. Most expectations rest on the delays and
 * prices set in SetUp, so changing those values shifts many tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/input/input_field.h"
#include "engine/input/touch_input.h"
#include "engine/rendering/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "framework/notices/default_notice_item.h"
#include "framework/popups/popup_manager.h"
#include "framework/popups/screen_templates.h"
#include "framework/vibration/vibration.h"
#include "game/cups/cup.h"
#include "game/flow/tournament_controller.h"
#include "game/sides/health.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/progression/rank_controller.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/leaderboard_view.h"
#include "meta/screens/league_pips.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_catalogue.h"
#include "meta/screens/screen_kit.h"
#include "meta/screens/screens.h"
#include "meta/screens/ui_controller.h"
#include "meta/store/formation_controller.h"
#include "meta/store/reward_controller.h"
#include "meta/store/store_controller.h"
#include "meta/views/match_up_view.h"
#include "meta/views/screen_pool_items.h"

namespace Core::UI::Screen {
namespace {

using Controller::Game::CurrencyController;
using Controller::Game::FormationController;
using Controller::Game::LeaderboardController;
using Controller::Game::MatchUpController;
using Controller::Game::RewardController;
using Controller::Game::StoreController;
using Controller::Game::TournamentController;
using Engine::GameObject;
using Engine::UI::Button;
using Engine::UI::Text;
using Vennik::PopupSystem::Scripts::PopupBase;
using Vennik::PopupSystem::Scripts::PopupManager;
using namespace Signals::Logic;
using namespace Signals::Level;

// Rewarded videos answered by the test; interstitials counted.
class FakeAds : public IScreenAds {
 public:
  // Nothing is answered here: the callback is parked until the test calls Answer, which lets a
  // test close screens or run frames while a video is showing. The placement history and the
  // parked callbacks are kept apart, so answering a video leaves the record of what was asked.
  void ShowRewardedAd(const std::string& placement, std::function<void(bool)> callback) override {
    placements.push_back(placement);
    pending.push_back(std::move(callback));
  }
  // Counts the question whether or not an interstitial is due, so a test can tell a screen that
  // asked and was told no from a screen that did not ask.
  bool ShouldShowInterstitialAd() override {
    ++interstitialChecks;
    return interstitialDue;
  }
  void ShowInterstitialAd() override { ++interstitialsShown; }
  // Answers the oldest open video.
  void Answer(bool paid) {
    ASSERT_FALSE(pending.empty()) << "no video is showing";
    // The callback is taken out of the list before it runs, so a callback that asks for another
    // video appends to a list that no longer holds the answered one.
    auto callback = pending.front();
    pending.erase(pending.begin());
    callback(paid);
  }
  std::vector<std::string> placements;
  std::vector<std::function<void(bool)>> pending;
  int interstitialChecks = 0;
  int interstitialsShown = 0;
  bool interstitialDue = true;
};

// The game's services over one bus, a popup manager with every built screen, and a container
// that fills each screen copy.
class ScreensTest : public ::testing::Test {
 protected:
  // Sets up data only; the controllers are made later by Build. A test can therefore change
  // settings, prices or owned items first and have its services start from them. It runs once per
  // test, so a value changed inside a loop stays changed for the following passes.
  void SetUp() override {
    w.settings.MatchUpScreenEnabled = true;
    // The match-up tests time themselves by these two values: an opponent is found after about 1 s
    // and the search ends 0.5 s after that.
    w.settings.MatchUpFoundDuration = 1.0f;
    w.settings.MatchUpEndDuration = 0.5f;
    // Source of the 70 coins expected for a win in house 2: 50 + 2 * 10 = 70. With the multiplier
    // of 3 below, a paid video brings the total to 210.
    w.settings.HouseBaseCoinReward = 50;
    w.settings.HouseIndexCoinMultiplier = 10;
    w.settings.WinMoreCoinMultiplier = 3;
    w.settings.FormationEnabled = true;
    // Two ranks are needed because a won tournament moves the player on: the first costs 200 and
    // pays 1000, and the second is what the next tournament must use.
    auto rank = std::make_shared<Data::RankData>();
    rank->Name = "Rookie";
    rank->TournamentEnterFee = 200;
    rank->TournamentPrize = 1000;
    auto next = std::make_shared<Data::RankData>();
    next->Name = "Pro";
    next->TournamentEnterFee = 400;
    next->TournamentPrize = 3000;
    w.ranks.TournamentRanks = {rank, next};
    w.levels->TournamentLevels = {601};
    // Gives cups at 100, 200 and 300 and skins at 150, 250 and 350 for ids 1 to 3. The shop tests
    // rely on skin 2 costing 250.
    for (int id : {1, 2, 3}) AddStoreItems(id, 100 * id, 100 * id + 50);
    // The player starts with item 1 of each kind owned and equipped, which leaves ids 2 and 3 as
    // the items that can be bought or given.
    w.defaults.UserEarning.OwnedCups = {1};
    w.defaults.UserEarning.OwnedSkins = {1};
    w.defaults.UserEarning.CurrentCupId = 1;
    w.defaults.UserEarning.CurrentSkinId = 1;
    for (int id : {300, 301, 302})
      formations.Formations.push_back(std::make_shared<Data::FormationData>(
          Data::FormationData{id, Data::Sprite{"Formations/" + std::to_string(id)}, 10}));
    // Formation 300 is left out of the gifts, so the first formation a prize can give is 301 and
    // the one after it is 302.
    rewards.GiftFormationIds = {301, 302};
    // Declared here and not in Build, because Build may run several times in a test over this same
    // bus.
    w.bus.DeclareSignal<MatchUpFoundSignal>();
    w.bus.DeclareSignal<BallEnteredToCupSignal>();
    w.bus.DeclareSignal<Signals::Common::NicknameChangedSignal>();
    w.bus.DeclareSignal<BallPerfectCollectSignal>();
    w.bus.DeclareSignal<BounceShotOccuredSignal>();
  }
  // A cup and a skin of the store under one id.
  void AddStoreItems(int id, int cupPrice, int skinPrice) {
    // A cup and a skin share one id, so a test can address either by the same number. The id is
    // also written into the icon path, which is how the list tests recognise an item on screen.
    auto cup = std::make_shared<Data::CupData>();
    cup->Id = id;
    cup->Icon = Data::Sprite{"Cups/" + std::to_string(id)};
    cup->Price = cupPrice;
    store.Cups.push_back(cup);
    auto skin = std::make_shared<Data::SkinData>();
    skin->Id = id;
    skin->Icon = Data::Sprite{"Skins/" + std::to_string(id)};
    skin->Price = skinPrice;
    store.Skins.push_back(skin);
  }

  // Makes the services with the player in `house` at `level`, and the screens' stage.
  void Build(int house = 1, int level = 0) {
    // Makes Build repeatable: a test that loops over cases gets fresh controllers and an empty
    // popup stack for each. On the first call the pointers are still null and Teardown skips them.
    Teardown();
    // The world has to be built first, since the controllers below take references to its
    // progress, level, bonus and user objects.
    w.Build(house, level);
    tournament = std::make_unique<TournamentController>(w.bus, w.ranks, *w.progress, *w.level, *w.levels, w.nicknames);
    matchUp = std::make_unique<MatchUpController>(w.bus, w.settings, *w.level, *w.bonus, *tournament, w.nicknames);
    coins = std::make_unique<CurrencyController>(w.bus, w.settings, *w.user, *w.level);
    board = std::make_unique<LeaderboardController>(w.bus, w.settings, w.flags, *w.levels, w.ranks, *w.user, *w.level,
                                                    w.nicknames);
    w.rt.Scenes().CreateScene("Game");
    // The search controller is advanced from the frame loop through this hook, so a search moves
    // only while a test runs frames. The returned id is what Teardown needs to remove the hook
    // before the controller goes.
    tickHook = w.rt.AddHook(Engine::FramePhase::Update, [this] {
      if (matchUp) matchUp->Tick();
    });
    canvas = Engine::UI::CreateUIObject("GameCanvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    popups = Engine::UI::CreateUIObject("GamePopupManager", canvas->transform())->AddComponent<PopupManager>();
    // As the game scene builds it: the screens' container spans the canvas.
    Engine::UI::Build::Stretch(popups->gameObject());
    Vennik::PopupSystem::Scripts::ScreenTemplates catalogue;
    AddGameScreens(catalogue);
    catalogue.RegisterWith(w.rt.Templates(), *popups);
    // These three come after the popup manager and the coins because they hold references to them,
    // and the reward controller in turn needs the formation controller.
    storeController = std::make_unique<StoreController>(w.bus, store, *popups, *w.user, *coins);
    formation = std::make_unique<FormationController>(w.bus, *w.user, *coins, *popups, *w.levels, formations, nullptr);
    reward = std::make_unique<RewardController>(w.bus, rewards, *w.level, *formation);
    // The template registry outlives one Build, so the notice template is registered on the first
    // pass and found again on later ones.
    if (!w.rt.Templates().Has("Test/Notice"))
      w.rt.Templates().Register("Test/Notice", [](Engine::Transform* parent) {
        GameObject* go = Engine::UI::CreateUIObject("NoticeItem", parent);
        auto* item = go->AddComponent<Vennik::Notices::DefaultNoticeItem>();
        item->SetMessageText(Engine::UI::CreateUIObject("Message", go->transform())->AddComponent<Text>());
        return go;
      });
    GameObject* noticeHost = Engine::UI::CreateUIObject("Notices", canvas->transform());
    // The host stays inactive until the template name and the container are set below, so the
    // notice manager first becomes active with both in place.
    noticeHost->SetActive(false);
    notices = noticeHost->AddComponent<Vennik::Notices::NoticeManager>();
    notices->_noticeItemTemplate = "Test/Notice";
    notices->_container = noticeHost->transform();
    noticeHost->SetActive(true);

    // The container screens are injected from. It binds the fixture's own objects by reference, so
    // a test that edits the reward or store data after Build still changes what an open screen
    // sees.
    container = std::make_shared<Engine::DiContainer>(nullptr, "Game");
    auto& c = *container;
    c.Bind<Engine::SignalBus>().FromInstance(w.bus);
    c.Bind<Data::GameSettings>().FromInstance(w.settings);
    c.Bind<Data::FlagContainer>().FromInstance(w.flags);
    c.Bind<PopupManager>().FromInstance(*popups).WithId(Data::BindingIds::GamePopupManager);
    c.Bind<Controller::Game::LevelController>().FromInstance(*w.level);
    c.Bind<Controller::Game::BonusLevelController>().FromInstance(*w.bonus);
    c.Bind<Data::User::UserDataController>().FromInstance(*w.user);
    c.Bind<MatchUpController>().FromInstance(*matchUp);
    c.Bind<CurrencyController>().FromInstance(*coins);
    c.Bind<LeaderboardController>().FromInstance(*board);
    c.Bind<IScreenAds>().FromInstance(ads);
    c.Bind<TournamentController>().FromInstance(*tournament);
    c.Bind<Data::RewardSettings>().FromInstance(rewards);
    c.Bind<Data::StoreContainer>().FromInstance(store);
    c.Bind<StoreController>().FromInstance(*storeController);
    c.Bind<FormationController>().FromInstance(*formation);
    c.Bind<RewardController>().FromInstance(*reward);
    // One of the pooled templates stands for the whole group: if it is already registered from an
    // earlier Build, the group is not registered again.
    if (!w.rt.Templates().Has(View::StoreButtonView::TemplatePath)) View::RegisterPooledViewTemplates(w.rt.Templates());
    // The pool starts with two buttons while the test data lists three items, so opening the store
    // also exercises the pool's growth. The formation and flag pools below start with two as well.
    c.BindMemoryPool<View::StoreButtonView, View::StoreButtonView::Pool>()
        .WithInitialSize(2)
        .FromTemplate(View::StoreButtonView::TemplatePath)
        .UnderGroup(View::StoreButtonView::Pool::GroupName);
    c.BindMemoryPool<View::FormationButtonView, View::FormationButtonView::Pool>()
        .WithInitialSize(2)
        .FromTemplate(View::FormationButtonView::TemplatePath)
        .UnderGroup(View::FormationButtonView::Pool::GroupName);
    c.BindMemoryPool<View::FlagButtonItemView, View::FlagButtonItemView::Pool>()
        .WithInitialSize(2)
        .FromTemplate(View::FlagButtonItemView::TemplatePath)
        .UnderGroup(View::FlagButtonItemView::Pool::GroupName);
    c.Bind<Vennik::Notices::NoticeManager>().FromInstance(*notices).WithId(Data::BindingIds::GameNoticeManager);
    c.Build();
    // From here on a screen that is built gets its services from this container and not from a
    // scene's own one. The setting holds a plain pointer, which is why Teardown clears it.
    w.rt.Service<ScreenContainer>().Use(container.get());
    // What the router does on a search start; the rest of its table is opened by hand below.
    searchSubscription = w.bus.Subscribe<MatchUpSearchStartedSignal>([this] { popups->Open<MatchUpScreen>(); });
  }

  // Undoes Build and can be called when nothing was built or twice in a row: it checks or resets
  // each piece, so Build, TearDown and the derived fixtures can all rely on it.
  void Teardown() {
    if (searchSubscription.valid()) w.bus.Unsubscribe(searchSubscription);
    searchSubscription = {};
    // The screens go before the services they point at.
    if (canvas) {
      Engine::Destroy(canvas);
      canvas = nullptr;
      // Runs one frame so the destruction is carried out while the controllers below still exist;
      // a screen that unsubscribes or returns pooled buttons as it goes needs them.
      w.rt.Frame();
    }
    if (tickHook) w.rt.RemoveHook(tickHook);
    tickHook = 0;
    // Cleared before the container is released, otherwise the runtime's screen service would keep
    // a pointer to a deleted container.
    if (container) w.rt.Service<ScreenContainer>().Use(nullptr);
    container.reset();
    // Released in the reverse of the order Build made them, so no controller outlives one it holds
    // a reference to: reward uses formation, and matchUp uses tournament.
    reward.reset();
    formation.reset();
    storeController.reset();
    board.reset();
    coins.reset();
    matchUp.reset();
    tournament.reset();
  }
  void TearDown() override { Teardown(); }

  // Advances simulated time in steps of dt. Tests that probe moments a few hundredths of a second
  // apart pass 0.01, since the default step of 0.05 could jump over them.
  void Run(double seconds, double dt = 0.05) { w.Frames(seconds, dt); }

  template <class T>
  T* Open() {
    // Opens the screen and hands back the copy now in the popup manager, without running a frame:
    // whatever a test checks straight after this call must already happen as the open begins.
    popups->Open<T>();
    return popups->Get<T>();
  }
  std::string Top() const {
    PopupBase* p = popups->CurrentPopup();
    return p ? p->name() : "none";
  }
  // A control of the open screen by its object name.
  template <class C = Button>
  C* Find(PopupBase* screen, const std::string& name) const {
    // Inactive children are searched too, so a control that is still hidden is found and can be
    // checked with Shown. The first object with a matching name and component wins.
    if (!screen) return nullptr;
    for (C* c : screen->gameObject()->GetComponentsInChildren<C>(true))
      if (c->gameObject()->name() == name) return c;
    return nullptr;
  }
  // Looks at the object's own active flag, not its parents'. A null component counts as not shown.
  static bool Shown(Engine::Component* c) { return c && c->gameObject()->activeSelf(); }
  std::string TextOf(PopupBase* screen, const std::string& name) const {
    // A missing text gives a marker instead of an empty string, so a wrong name cannot pass for a
    // label that is meant to be blank.
    Text* t = Find<Text>(screen, name);
    return t ? t->text() : "<missing>";
  }
  std::string Notice() const {
    // An empty string means that no notice is on screen: either there is no current item, or the
    // item has been hidden again.
    auto* item = notices->CurrentNoticeItem();
    if (!item || !item->gameObject()->activeInHierarchy()) return "";
    auto* t = item->gameObject()->GetComponentInChildren<Text>(true);
    return t ? t->text() : "";
  }
  // Clicks a button of the current screen as a player would.
  bool Press(const std::string& name) {
    // Looks on the current popup only. The result is false both when the button is missing and
    // when it refuses the click, so a test of a locked button usually presses it successfully
    // first.
    Button* b = Find(popups->CurrentPopup(), name);
    return b && b->Click();
  }

  // Declared first and so destroyed last, after the controllers that refer to its bus, settings
  // and runtime.
  MetaTest::World w;
  FakeAds ads;
  std::unique_ptr<TournamentController> tournament;
  std::unique_ptr<MatchUpController> matchUp;
  std::unique_ptr<CurrencyController> coins;
  std::unique_ptr<LeaderboardController> board;
  Data::StoreContainer store;
  Data::FormationContainer formations;
  Data::RewardSettings rewards;
  std::unique_ptr<StoreController> storeController;
  std::unique_ptr<FormationController> formation;
  std::unique_ptr<RewardController> reward;
  std::shared_ptr<Engine::DiContainer> container;
  // This and the two pointers below are not owned here: the objects belong to the canvas tree and
  // go when Teardown destroys the canvas.
  GameObject* canvas = nullptr;
  PopupManager* popups = nullptr;
  Vennik::Notices::NoticeManager* notices = nullptr;
  int tickHook = 0;
  Engine::SignalSubscription searchSubscription;
};

// ---- start screen ------------------------------------------------------------------------------

TEST_F(ScreensTest, StartScreenShowsTheRecordAndPlacesPlayByTheFormationSwitch) {
  struct Case {
    bool formations;
    bool formationShown;
    float playY;  // the template has Play at -300 and Formation at -500
  };
  // With formations off, Play moves to -400, halfway between its own place at -300 and the empty
  // formation place at -500.
  for (const Case& c : {Case{true, true, -300}, Case{false, false, -400}}) {
    SCOPED_TRACE(c.formations);
    w.settings.FormationEnabled = c.formations;
    Build();
    // Written after Build but before the screen opens, because the opening screen is what reads
    // the record.
    w.user->Profile().Nickname = "Zed";
    w.user->Earning().FlagIndex = 1;
    auto* start = Open<StartScreen>();
    ASSERT_NE(start, nullptr);
    Run(0.2);
    EXPECT_EQ(Top(), "StartScreen");
    EXPECT_EQ(TextOf(start, "NicknameInputField"), "Zed");
    // Index 1 is the second flag of the test world, which is the German one.
    EXPECT_EQ(start->FlagImage()->sprite(), "Flags/DE");
    EXPECT_EQ(Shown(Find(start, "FormationButton")), c.formationShown);
    EXPECT_FLOAT_EQ(Engine::UI::RectTransform::Of(Find(start, "PlayButton")->gameObject())->anchoredPosition().y,
                    c.playY);
  }
}

// The flag event is raised directly, without a flag screen, to show that the start screen follows
// the event itself. The nickname part proves that spaces and an empty name are stored and
// signalled unchanged.
TEST_F(ScreensTest, StartScreenTakesAFlagClickAtOnceAndStoresNicknamesAsTyped) {
  Build();
  auto* start = Open<StartScreen>();
  Run(0.2);
  View::FlagButtonItemView::OnClicked.Invoke(Data::Sprite{"Flags/FR"});
  EXPECT_EQ(start->FlagImage()->sprite(), "Flags/FR");

  std::vector<std::string> signalled;
  auto s = w.bus.Subscribe<Signals::Common::NicknameChangedSignal>(
      [&](const Signals::Common::NicknameChangedSignal& n) { signalled.push_back(n.Nickname); });
  for (const std::string& typed : {std::string("  Ann "), std::string("")}) {
    start->OnNicknameInputFieldChanged(typed);
    EXPECT_EQ(w.user->Profile().Nickname, typed);
  }
  w.bus.Unsubscribe(s);
  EXPECT_EQ(signalled, (std::vector<std::string>{"  Ann ", ""}));
  // The record was written whole: a fresh controller reads the last nickname back.
  Data::User::UserDataController reread(w.defaults, w.flags, "English");
  EXPECT_EQ(reread.Profile().Nickname, "");
  // Once closed, the screen no longer follows flag clicks.
  start->Close(true);
  Run(0.1);
  EXPECT_EQ(popups->Get<StartScreen>(), nullptr);
  // Nothing is asserted after this line: it checks that raising the event with the start screen
  // gone does not reach the destroyed copy.
  View::FlagButtonItemView::OnClicked.Invoke(Data::Sprite{"Flags/IT"});
}

// Follows a nickname from injected keys to the saved record. Starting from "Ann", the text "ie"
// gives "Annie", one backspace gives "Anni", and Return ends the editing without changing the
// text.
TEST_F(ScreensTest, TheNicknameFieldIsEditedByTypingAndEachKeystrokeIsStored) {
  Build();
  w.user->Profile().Nickname = "Ann";
  auto* start = Open<StartScreen>();
  Run(0.2);
  Engine::UI::InputField* field = start->NicknameInput();
  ASSERT_NE(field, nullptr) << "the nickname is an input field";
  EXPECT_EQ(field->text(), "Ann");
  EXPECT_EQ(start->NicknameField()->text(), "Ann");
  std::vector<std::string> signalled;
  auto s = w.bus.Subscribe<Signals::Common::NicknameChangedSignal>(
      [&](const Signals::Common::NicknameChangedSignal& n) { signalled.push_back(n.Nickname); });
  auto& keys = Engine::TouchInput::Current();
  // The same letters are sent once before the field is focused. They must be dropped and not kept
  // for later, otherwise the name would end up with them twice.
  keys.InjectText("ie");
  Run(0.05);
  EXPECT_EQ(w.user->Profile().Nickname, "Ann") << "typing reaches only a focused field";
  ASSERT_TRUE(field->ActivateInputField());
  keys.InjectText("ie");
  Run(0.05);
  keys.InjectKeyDown(Engine::KeyCode::Backspace);
  Run(0.05);
  keys.InjectKeyDown(Engine::KeyCode::Return);
  Run(0.05);
  w.bus.Unsubscribe(s);
  EXPECT_EQ(w.user->Profile().Nickname, "Anni");
  EXPECT_EQ(start->NicknameField()->text(), "Anni");
  // Two signals, not three: both letters arrive in one frame and count as one change to "Annie",
  // the backspace is the second change, and Return adds none.
  EXPECT_EQ(signalled, (std::vector<std::string>{"Annie", "Anni"}));
  EXPECT_FALSE(field->isFocused());
  Data::User::UserDataController reread(w.defaults, w.flags, "English");
  EXPECT_EQ(reread.Profile().Nickname, "Anni") << "stored";
}

// Walks through a whole search. From the press the clock reaches 0.1, 0.5, 1.3 and 1.9 s at the
// successive checks, and the opponent's name, the info text and the progress slider have to change
// in step with it.
TEST_F(ScreensTest, PlayRunsTheSearchUnderTheMatchUpScreenThenStartsTheLevel) {
  Build(/*house=*/1);
  Open<StartScreen>();
  Run(0.2);
  ASSERT_TRUE(Press("PlayButton"));
  EXPECT_FALSE(Press("PlayButton")) << "a closing screen takes no second press";
  Run(0.1);
  ASSERT_EQ(Top(), "MatchUpScreen");
  auto* matchUpScreen = popups->Get<MatchUpScreen>();
  EXPECT_EQ(popups->Get<StartScreen>(), nullptr);
  // Half a second after the press is still before the earliest find, 1 - 0.25 = 0.75 s, so the
  // screen must say it is searching and the opponent must stay hidden.
  Run(0.4);
  EXPECT_EQ(TextOf(matchUpScreen, "InfoText"), "SEARCHING...");
  EXPECT_EQ(TextOf(matchUpScreen, "PlayerNickname"), "Me");
  EXPECT_FALSE(Shown(Find<Text>(matchUpScreen, "EnemyNickname")));
  EXPECT_FALSE(w.level->IsDuringLevel);
  Run(0.8);  // found at 1 s +- 0.25 s
  EXPECT_EQ(TextOf(matchUpScreen, "InfoText"), "STARTING...");
  EXPECT_TRUE(Shown(Find<Text>(matchUpScreen, "EnemyNickname")));
  EXPECT_EQ(TextOf(matchUpScreen, "EnemyNickname"), matchUp->CurrentCompetitor->Nickname);
  EXPECT_FALSE(Shown(Find<Engine::UI::Slider>(matchUpScreen, "MatchUpProgressSlider")));
  // Brings the clock to 1.9 s. The latest possible end of the search is 1.25 + 0.5 = 1.75 s after
  // it began, which leaves some room for the start screen to close first.
  Run(0.6);  // ended 0.5 s later
  EXPECT_TRUE(w.level->IsDuringLevel);
  Run(0.5);
  EXPECT_EQ(popups->Get<MatchUpScreen>(), nullptr);
  EXPECT_EQ(Top(), "none");
}

// House 0 is the training house. Half a second is shorter than the quickest search, so a level
// that is running by then cannot have gone through one.
TEST_F(ScreensTest, PlayInTheTrainingHouseStartsAtOnceWithoutASearch) {
  Build(/*house=*/0);
  Open<StartScreen>();
  Run(0.2);
  ASSERT_TRUE(Press("PlayButton"));
  Run(0.5);
  EXPECT_TRUE(w.level->IsDuringLevel);
  EXPECT_EQ(Top(), "none");
}

// Both cases ask for a quick match, and only the mode left by the previous level differs. The
// opening text follows that stored mode, so after a tournament level the screen opens with the
// starting text instead of the searching one.
TEST_F(ScreensTest, TheSearchTextFollowsTheModeOfTheLevelLoadedLast) {
  struct Case {
    Data::GameMode lastMode;
    const char* onOpen;
  };
  for (const Case& c :
       {Case{Data::GameMode::QuickMatch, "SEARCHING..."}, Case{Data::GameMode::Tournament, "STARTING..."}}) {
    Build(1);
    w.level->CurrentGameModeType = c.lastMode;
    // Starting the search fires the signal that the fixture's own subscription answers by opening
    // the match-up screen; no test code opens it here.
    matchUp->StartMatchUp(Data::GameMode::QuickMatch);
    Run(0.2);
    EXPECT_EQ(TextOf(popups->Get<MatchUpScreen>(), "InfoText"), c.onOpen);
  }
}

// ---- in-game screen ----------------------------------------------------------------------------

TEST_F(ScreensTest, InGameScreenHidesTheHouseBarInTournamentsAndPaysNothingOutsideBonusLevels) {
  // Each mode gets a fresh Build, since the house bar's visibility is read as the in-game screen
  // opens and must not be carried over from the other mode.
  for (Data::GameMode mode : {Data::GameMode::QuickMatch, Data::GameMode::Tournament}) {
    Build(2);
    w.level->CurrentGameModeType = mode;
    auto* screen = Open<InGameScreen>();
    Run(0.2);
    EXPECT_EQ(screen->HouseProgressBar()->activeSelf(), mode == Data::GameMode::QuickMatch);
    EXPECT_FALSE(Shown(screen->CoinAmountText()));
    int before = coins->CurrentCoinAmount();
    // The signal carries two empty handles. Outside a bonus level the screen has to ignore it
    // without looking at the cup.
    w.bus.Fire(BallEnteredToCupSignal({}, {}));
    EXPECT_EQ(coins->CurrentCoinAmount(), before);
  }
}

// The reward shrinks as the cup grows. With a multiplier of 12 and sizes from 0.5 to 1.0, the
// largest cup pays 12 * 1 = 12, the middle one 12 * 3 = 36 and the smallest 12 * 5 = 60.
TEST_F(ScreensTest, ABonusCupHitPaysBySizeWithAPop) {
  w.settings.BonusIndexCoinMultiplier = 12;
  struct Case {
    float scale;
    int reward;
  };
  for (const Case& c : {Case{1.0f, 12}, Case{0.5f, 60}, Case{0.75f, 36}}) {
    SCOPED_TRACE(c.scale);
    Build(2);
    // Set before the screen opens and before the hit, because the payment depends on the bonus
    // level being under way.
    w.bonus->IsDuringBonusLevel = true;
    auto* screen = Open<InGameScreen>();
    Run(0.3);
    GameObject* cupObject = GameObject::Create("BonusCup");
    // The cup stays inactive for the whole case, and its scale is set by hand to the size being
    // tested.
    cupObject->SetActive(false);
    auto* cup = cupObject->AddComponent<BonusCup>(0.5f, 1.0f);
    cupObject->transform()->SetLocalScale({c.scale, c.scale, c.scale});
    int before = coins->CurrentCoinAmount();
    w.bus.Fire(BallEnteredToCupSignal({}, Engine::Handle<Cup>(cup)));
    EXPECT_EQ(coins->CurrentCoinAmount() - before, c.reward);
    EXPECT_TRUE(Shown(screen->CoinAmountText()));
    EXPECT_EQ(screen->CoinAmountText()->text(), "+" + std::to_string(c.reward));
    // By 0.6 s the pop has settled at normal size, and 1.2 s later the label must have shrunk away
    // and been hidden.
    Run(0.6);
    EXPECT_NEAR(screen->CoinAmountText()->transform()->localScale().x, 1.0f, 0.05f);
    Run(1.2);
    EXPECT_FALSE(Shown(screen->CoinAmountText())) << "shrinks away and hides";
    // The hit is added to the bonus level's tally as well as to the balance; the bonus screen
    // later reads that tally.
    EXPECT_EQ(w.bonus->TotalGainedCoinAmountInBonusLevel, c.reward);
    Engine::Destroy(cupObject);
  }
}

// ---- match HUD ---------------------------------------------------------------------------------

TEST_F(ScreensTest, TheNameLabelsFollowTheMatchAndThePlayersReturnsAtEachLevelStart) {
  // Follows both name labels through one match: before it, under the start screen, when an
  // opponent is found, during the level and after its end. The labels are built by hand under a
  // plain HUD object and receive their services from one injection of that object.
  Build(1);
  GameObject* hud = Engine::UI::CreateUIObject("Hud", canvas->transform());
  GameObject* playerObject = Engine::UI::CreateUIObject("PlayerUi", hud->transform());
  auto* player = playerObject->AddComponent<View::PlayerUiView>();
  player->SetNicknameText(Engine::UI::CreateUIObject("Nickname", playerObject->transform())->AddComponent<Text>());
  GameObject* enemyObject = Engine::UI::CreateUIObject("EnemyUi", hud->transform());
  auto* enemy = enemyObject->AddComponent<View::EnemyUiView>();
  enemy->SetParts(Engine::UI::CreateUIObject("Nickname", enemyObject->transform())->AddComponent<Text>(),
                  Engine::UI::CreateUIObject("Flag", enemyObject->transform())->AddComponent<Engine::UI::Image>());
  container->InjectGameObject(hud);
  Run(0.1);
  EXPECT_EQ(player->NicknameText()->text(), "Me");
  EXPECT_TRUE(playerObject->activeSelf());
  EXPECT_FALSE(enemyObject->activeSelf());
  Open<StartScreen>();
  Run(0.2);
  EXPECT_FALSE(playerObject->activeSelf()) << "hidden under the start screen";
  // The label is hidden at this point and must still take the new name, so that it is right when
  // the level shows it.
  w.bus.Fire(Signals::Common::NicknameChangedSignal("Zoe"));
  EXPECT_EQ(player->NicknameText()->text(), "Zoe");
  w.bus.Fire(MatchUpFoundSignal(std::make_shared<Data::CompetitorData>("Rival")));
  EXPECT_EQ(enemy->NicknameText()->text(), "Rival");
  // The opponent's flag may be either of the two in the test world, so both are accepted.
  EXPECT_TRUE(enemy->FlagImage()->sprite() == "Flags/US" || enemy->FlagImage()->sprite() == "Flags/DE");
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_TRUE(playerObject->activeSelf()) << "the player's label shows again at the level start";
  EXPECT_TRUE(enemyObject->activeSelf());
  GameObject* target = GameObject::Create("Target");
  target->transform()->SetPosition({1, 2, 3});
  player->SetTarget(target->transform(), {0, 1, 0});
  Run(0.05);
  // The test makes no camera, and the label then stands at the world point itself: the target at
  // (1, 2, 3) plus the offset (0, 1, 0) gives (1, 3, 3).
  EXPECT_EQ(playerObject->transform()->position(), (Engine::Vector3{1, 3, 3}));
  w.level->EndLevel(true);
  EXPECT_FALSE(enemyObject->activeSelf());
  // The training level shows no opponent label.
  Build(0);
  enemyObject = Engine::UI::CreateUIObject("EnemyUi", canvas->transform());
  // No text or flag is attached here, so the view is also taken through a level start without its
  // parts.
  enemyObject->AddComponent<View::EnemyUiView>();
  container->InjectGameObject(enemyObject);
  Run(0.1);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  EXPECT_FALSE(enemyObject->activeSelf());
}

// Places a target at several points in front of a tilted camera and compares the label with the
// projected point. A point in view puts the label on it, a point too near the edge pushes the
// label inwards, and a point behind the camera moves it off the screen.
TEST_F(ScreensTest, ANameLabelStandsWhereTheCameraShowsItsPointAndWhollyOnTheScreen) {
  Build(1);
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->SetTag("MainCamera");
  auto* camera = cameraObject->AddComponent<Engine::Camera>();
  cameraObject->transform()->SetPosition({0, 4, -5});
  cameraObject->transform()->SetEulerAngles({30, 0, 0});
  GameObject* labelObject = Engine::UI::Build::Child("PlayerUi", canvas, {0, 0}, {420, 80});
  auto* label = labelObject->AddComponent<View::PlayerUiView>();
  label->SetNicknameText(Engine::UI::CreateUIObject("Nickname", labelObject->transform())->AddComponent<Text>());
  container->InjectGameObject(labelObject);
  GameObject* target = GameObject::Create("Target");
  label->SetTarget(target->transform(), {0, 1, 0});
  // Corner 0 is the lower left and corner 2 the upper right; the box checks in these tests read
  // the corners this way.
  auto screenArea = Engine::UI::RectTransform::Of(canvas)->GetWorldCorners();
  // The label is 420 units wide, so the screen must be clearly wider or no position could satisfy
  // all four edges.
  ASSERT_GT(screenArea[2].x - screenArea[0].x, 500.0f);
  struct Case {
    const char* what;
    Engine::Vector3 at;
    bool atItsPoint;  // else pushed inside the screen's edge
  };
  for (const Case& c :
       {Case{"in the middle", {0, 0, 2}, true}, Case{"near the left edge", {-3.2f, 0, 0}, false},
        Case{"near the right edge", {3.4f, 0, 1}, false}, Case{"below the screen", {0, -9, -3}, false}}) {
    SCOPED_TRACE(c.what);
    target->transform()->SetPosition(c.at);
    Run(0.05);
    // The label is meant to stand one unit above the target, so the comparison point has the same
    // offset added before it is projected.
    Engine::Vector3 shown = camera->WorldToScreenPoint(c.at + Engine::Vector3{0, 1, 0});
    Engine::Vector3 placed = labelObject->transform()->position();
    if (c.atItsPoint) {
      EXPECT_NEAR(placed.x, shown.x, 0.5f);
      EXPECT_NEAR(placed.y, shown.y, 0.5f);
    } else {
      EXPECT_GT(std::abs(placed.x - shown.x) + std::abs(placed.y - shown.y), 1.0f) << "the point is off the screen";
    }
    auto box = Engine::UI::RectTransform::Of(labelObject)->GetWorldCorners();
    // Half a unit of tolerance absorbs rounding at the edges.
    EXPECT_GE(box[0].x, screenArea[0].x - 0.5f);
    EXPECT_GE(box[0].y, screenArea[0].y - 0.5f);
    EXPECT_LE(box[2].x, screenArea[2].x + 0.5f);
    EXPECT_LE(box[2].y, screenArea[2].y + 0.5f);
  }
  // Behind the camera: not on the screen at all.
  target->transform()->SetPosition({0, 0, -9});
  // The camera stands at z = -5 looking forward, so a target at z = -9 is behind it. The
  // projection of such a point is meaningless, and the label must lie wholly past the left or the
  // lower edge.
  Run(0.05);
  auto box = Engine::UI::RectTransform::Of(labelObject)->GetWorldCorners();
  EXPECT_TRUE(box[2].x < screenArea[0].x || box[2].y < screenArea[0].y);
}

// Sends health reports one after another to a single bar. The slider takes current divided by
// total even while hidden, and visibility changes separately: the bar is already hidden at 1 of
// 10, not just at 0.
TEST_F(ScreensTest, AHealthBarFollowsItsSideAndHidesAtTheFatalHit) {
  Build(1);
  GameObject* side = GameObject::Create("Side");
  auto* health = side->AddComponent<DefaultHealth>();
  GameObject* barObject = Engine::UI::CreateUIObject("HealthBar", canvas->transform());
  auto* slider = Engine::UI::CreateUIObject("Slider", barObject->transform())->AddComponent<Engine::UI::Slider>();
  auto* bar = barObject->AddComponent<View::HealthBarView>();
  bar->SetDamageable(health, slider);
  Run(0.05);
  EXPECT_FALSE(slider->gameObject()->activeSelf());
  struct Step {
    float current, total;
    bool shown;
    float value;
  };
  // The order matters, as each report meets the state left by the one before. The step to 9.995 of
  // 10 follows a hidden one and must bring the bar back, and the last step hides it again for the
  // refill below.
  for (const Step& s : {Step{10, 10, true, 1.0f}, Step{5, 10, true, 0.5f}, Step{1, 10, false, 0.1f},
                        Step{9.995f, 10, true, 0.9995f}, Step{0, 10, false, 0.0f}}) {
    SCOPED_TRACE(s.current);
    health->OnDamaged().Invoke(s.current, s.total);
    EXPECT_EQ(slider->gameObject()->activeSelf(), s.shown);
    EXPECT_NEAR(slider->value(), s.value, 1e-4);
  }
  health->Setup(100);
  EXPECT_TRUE(slider->gameObject()->activeSelf()) << "a full refill shows the bar";
}

// Three HUD texts share one injection and then listen for their own signals. The balance is set
// before the injection, so the coin label has to show 40 from the start and not wait for the first
// change.
TEST_F(ScreensTest, ShotTextsAndTheCoinLabelFollowTheirSignals) {
  Build(1);
  GameObject* hud = Engine::UI::CreateUIObject("Hud", canvas->transform());
  GameObject* perfectObject = Engine::UI::CreateUIObject("Perfect", hud->transform());
  auto* perfect = perfectObject->AddComponent<View::PerfectTextView>();
  perfect->SetText(Engine::UI::CreateUIObject("Text", perfectObject->transform())->AddComponent<Text>());
  GameObject* bounceObject = Engine::UI::CreateUIObject("Bounces", hud->transform());
  auto* bounceText = bounceObject->AddComponent<Text>();
  bounceObject->AddComponent<View::BounceShotAmountText>()->SetText(bounceText);
  GameObject* coinObject = Engine::UI::CreateUIObject("Coins", hud->transform());
  auto* coinText = coinObject->AddComponent<Text>();
  coinObject->AddComponent<View::CoinAmountView>()->SetText(coinText);
  coins->SetCurrentCoinAmount(40);
  container->InjectGameObject(hud);
  Run(0.05);
  EXPECT_EQ(coinText->text(), "40");
  EXPECT_EQ(bounceText->text(), "x0");
  EXPECT_FALSE(perfectObject->activeSelf());
  struct Shot {
    const char* word;
    float angle;
  };
  // The five words and angles run in a fixed cycle, with the tilt going from 15 to -15 degrees in
  // steps of 7.5. The sixth shot checks that the cycle begins again.
  for (const Shot& shot : {Shot{"Wow!", 15}, Shot{"Perfect!", 7.5f}, Shot{"Epic!", 0}, Shot{"Great!", -7.5f},
                           Shot{"Amazing!", -15}, Shot{"Wow!", 15}}) {
    w.bus.Fire(BallPerfectCollectSignal({}));
    EXPECT_TRUE(perfectObject->activeSelf());
    EXPECT_EQ(perfect->PerfectText()->text(), shot.word);
    float z = perfect->PerfectText()->transform()->localEulerAngles().z;
    // Euler angles are read back in the range from 0 to 360, so a tilt of -7.5 arrives as 352.5
    // and is shifted down before the comparison.
    if (z > 180) z -= 360;
    EXPECT_NEAR(z, shot.angle, 1e-3);
  }
  Run(1.5);
  EXPECT_FALSE(perfectObject->activeSelf()) << "hidden again after its pop";
  for (int i = 1; i <= 3; ++i) {
    w.bus.Fire(BounceShotOccuredSignal({}, {}));
    EXPECT_EQ(bounceText->text(), "x" + std::to_string(i));
  }
  // Takes 15 from the balance of 40, so the label must read 25 without a frame being run.
  coins->DecreaseCoin(15);
  EXPECT_EQ(coinText->text(), "25") << "a spend lowers the label at once";
}

TEST(LeaguePips, ColoursAndTextsFollowTheResults) {
  // These views need no game services, so the test makes a bare runtime with a fake clock in place
  // of the fixture.
  Engine::Runtime rt{Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()}};
  GameObject* root = Engine::UI::CreateUIObject("Pips");
  auto* win = root->AddComponent<View::LeagueWinItemView>();
  auto* bg = Engine::UI::CreateUIObject("Bg", root->transform())->AddComponent<Engine::UI::Image>();
  auto* text = Engine::UI::CreateUIObject("Text", root->transform())->AddComponent<Text>();
  auto* tick = Engine::UI::CreateUIObject("Tick", root->transform())->AddComponent<Engine::UI::Image>();
  win->SetParts(bg, text, tick);
  // Both results go through the same view, so the second pass also proves that the tick and colour
  // of a win are undone. The text object is hidden for a win but its string is set all the same.
  for (bool won : {true, false}) {
    win->Setup(won);
    EXPECT_EQ(bg->color(), won ? (Engine::Color{0.72f, 1, 0.25f, 1}) : (Engine::Color{0.63f, 0.63f, 0.63f, 1}));
    EXPECT_EQ(tick->gameObject()->activeSelf(), won);
    EXPECT_EQ(text->gameObject()->activeSelf(), !won);
    EXPECT_EQ(text->text(), won ? "\u2713" : "-");
  }
  auto* match = root->AddComponent<View::LeagueMatchItemView>();
  match->SetParts(bg, text);
  struct Case {
    bool won, played;
    const char* text;
    Engine::Color color;
  };
  // The last case has won set but played not set: an unplayed match must show the neutral dash and
  // grey whatever the other flag says.
  for (const Case& c : {Case{true, true, "W", {0.61f, 0.89f, 0.36f, 1}}, Case{false, true, "L", {1, 0.36f, 0.4f, 1}},
                        Case{true, false, "-", {0.63f, 0.63f, 0.63f, 1}}}) {
    match->Setup(c.won, c.played);
    EXPECT_EQ(text->text(), c.text);
    EXPECT_EQ(bg->color(), c.color);
  }
}

TEST_F(ScreensTest, TheScreensThatShowTheBalanceFollowEveryCoinChange) {
  struct Case {
    const char* screen;
    std::type_index type;
  };
  const Case cases[] = {{"StartScreen", typeid(StartScreen)},
                        {"StoreScreen", typeid(StoreScreen)},
                        {"FormationScreen", typeid(FormationScreen)},
                        {"InGameScreen", typeid(InGameScreen)}};
  // The screens are opened by type index because the types come from a table. For each one the
  // balance has to be right soon after opening and then follow a spend without another frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Build(1);
    coins->IncreaseCoin(120);
    popups->OpenType(c.type);
    PopupBase* screen = popups->Find(c.type);
    ASSERT_NE(screen, nullptr);
    Run(0.1);
    ASSERT_NE(screen->gameObject()->GetComponentInChildren<View::CoinAmountView>(true), nullptr);
    EXPECT_EQ(TextOf(screen, "BalanceText"), std::to_string(coins->CurrentCoinAmount())) << "the balance at once";
    coins->DecreaseCoin(20);
    EXPECT_EQ(TextOf(screen, "BalanceText"), std::to_string(coins->CurrentCoinAmount())) << "a spend lowers it at once";
  }
}

// Runs the same won match with league mode on and off. With it on, the view shows one win out of
// the number the house requires and the rank name in capitals; with it off, the view hides its own
// object.
TEST_F(ScreensTest, LeagueStatsShowTheRankNameAndWinsOnlyInALeague) {
  for (bool league : {true, false}) {
    SCOPED_TRACE(league);
    w.settings.LeagueModeEnabled = league;
    auto houseRank = std::make_shared<Data::RankData>();
    houseRank->Name = "Bronze";
    // The same rank fills four places, so whichever of these houses is asked for has the name
    // Bronze.
    w.ranks.HouseRanks = {houseRank, houseRank, houseRank, houseRank};
    Build(1);
    Controller::Game::RankController ranks(w.bus, w.settings, w.flags, w.ranks, *w.level, w.nicknames);
    // The rank controller is a local of this pass and is bound after Build, so it has to be in
    // place before the view is injected further down.
    container->Bind<Controller::Game::RankController>().FromInstance(ranks);
    w.PlayQuickMatch(true);
    GameObject* object = Engine::UI::CreateUIObject("LeagueStats", canvas->transform());
    auto* stats = object->AddComponent<View::LeagueStatsView>();
    auto* name = Engine::UI::CreateUIObject("Name", object->transform())->AddComponent<Text>();
    auto* count = Engine::UI::CreateUIObject("Count", object->transform())->AddComponent<Text>();
    stats->SetParts(name, count);
    container->InjectGameObject(object);
    Run(0.05);
    EXPECT_EQ(object->activeSelf(), league);
    if (league) {
      EXPECT_EQ(count->text(), "1/" + std::to_string(w.level->GetRequiredWinCountInCurrentHouse()) + " WIN");
      std::string expected = ranks.GetHouseRankName(1);
      std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
      EXPECT_EQ(name->text(), expected);
      EXPECT_NE(expected.find("BRONZE"), std::string::npos);
    }
    // Destroyed, with a frame run, before the pass ends: the rank controller the view refers to
    // goes out of scope there.
    Engine::Destroy(object);
    Run(0.05);
  }
}

// ---- revive screen -----------------------------------------------------------------------------

struct Outcomes {
  int revived = 0;
  int gaveUp = 0;
};

class ReviveTest : public ScreensTest {
 protected:
  // Called after Build and before the screen opens. Counting both signals, and not just a flag,
  // lets the tests prove that a screen gives one outcome and not two.
  void Listen() {
    subs.push_back(w.bus.Subscribe<PlayerRevivedSignal>([this] { ++out.revived; }));
    subs.push_back(w.bus.Subscribe<PlayerGaveUpSignal>([this] { ++out.gaveUp; }));
  }
  void TearDown() override {
    // The handlers point at this fixture's counters, so they leave the bus before the base class
    // takes the stage down.
    for (auto& s : subs) w.bus.Unsubscribe(s);
    ScreensTest::TearDown();
  }
  Outcomes out;
  std::vector<Engine::SignalSubscription> subs;
};

// The countdown's pie empties round its centre and lies under the seconds, which stay readable.
TEST_F(ReviveTest, TheCountdownPieEmptiesUnderTheSeconds) {
  Build();
  auto* revive = Open<ReviveScreen>();
  // Half a second covers the opening and part of the lead, so the first fill reading is taken
  // before the numbers have begun to run down.
  Run(0.5, 0.01);
  Engine::Transform* pie = revive->transform()->Find("TimerImage");
  Engine::Transform* seconds = revive->transform()->Find("TimerText");
  ASSERT_NE(pie, nullptr);
  ASSERT_NE(seconds, nullptr);
  auto* image = pie->gameObject()->GetComponent<Engine::UI::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->fillMethod(), Engine::UI::Image::FillMethod::Radial360);
  // Siblings are drawn in index order, so the lower index puts the pie beneath the digits.
  EXPECT_LT(pie->GetSiblingIndex(), seconds->GetSiblingIndex()) << "drawn before the seconds, not over them";
  float before = image->fillAmount();
  Run(1.0, 0.01);
  EXPECT_LT(image->fillAmount(), before);
}

// From the delays below, 3 is left at 0.3 + 0.25 + 0.8 = 1.35 s, 2 at 2.15 s, 1 at 2.95 s and zero
// at 3.2 s, with the close done at 3.35 s. The probes are placed inside these spans, and the
// give-up is checked at 3.65 s.
TEST_F(ReviveTest, TheCountdownShowsThreeTwoOneZeroThenGivesUpOnce) {
  Build();
  Listen();
  auto* revive = Open<ReviveScreen>();
  // Opened after 0.3 s; then 0.25 s lead, 0.8 s per number, 0.25 s on zero, 0.15 s close.
  struct Probe {
    double at;
    const char* shown;
  };
  double now = 0;
  for (const Probe& p :
       {Probe{0.1, "3"}, Probe{0.7, "3"}, Probe{1.0, "3"}, Probe{1.5, "2"}, Probe{2.3, "1"}, Probe{3.05, "0"}}) {
    // The probes hold absolute times, so just the difference from the previous one is run. The
    // small step keeps the probes from drifting over a change of number.
    Run(p.at - now, 0.01);
    now = p.at;
    EXPECT_EQ(TextOf(revive, "TimerText"), p.shown) << "at " << p.at;
  }
  EXPECT_EQ(out.gaveUp, 0);
  Run(0.6, 0.01);
  EXPECT_EQ(out.gaveUp, 1);
  EXPECT_EQ(out.revived, 0);
  EXPECT_EQ(popups->Get<ReviveScreen>(), nullptr);
  // Three more seconds with the screen gone must not bring a second give-up.
  Run(3.0);
  EXPECT_EQ(out.gaveUp, 1);
  EXPECT_TRUE(ads.placements.empty());
}

// Presses Revive in the middle of the countdown and lets the video outlast it. A paid answer ends
// in one revive; a refused one starts the countdown over, and it then runs out into one give-up.
TEST_F(ReviveTest, APaidVideoRevivesAndARefusedOneRestartsTheCountdown) {
  struct Case {
    bool paid;
    int revived;
    int gaveUp;
  };
  for (const Case& c : {Case{true, 1, 0}, Case{false, 0, 1}}) {
    SCOPED_TRACE(c.paid);
    Build();
    out = {};
    Listen();
    auto* revive = Open<ReviveScreen>();
    Run(1.5, 0.01);  // second step
    ASSERT_EQ(TextOf(revive, "TimerText"), "2");
    ASSERT_TRUE(Press("ReviveButton"));
    EXPECT_FALSE(Press("ReviveButton")) << "the button waits for the video";
    // Calls the handler directly, past the disabled button, to show that the screen itself also
    // refuses a second video.
    revive->OnReviveButtonClicked();
    EXPECT_EQ(ads.placements, std::vector<std::string>{"Revive Screen - Revive"});
    Run(4.0, 0.05);  // the video is showing: the countdown stays stopped
    EXPECT_EQ(TextOf(revive, "TimerText"), "2");
    EXPECT_EQ(out.gaveUp + out.revived, 0);
    ads.Answer(c.paid);
    // After a refusal the full countdown needs 0.25 + 3 * 0.8 + 0.25 + 0.15 = 3.05 s, so 3.5 s is
    // enough to see it give up. A countdown that went on from 2 would not be told apart here, only
    // one that stayed stopped.
    Run(c.paid ? 0.5 : 3.5, 0.01);
    EXPECT_EQ(out.revived, c.revived);
    EXPECT_EQ(out.gaveUp, c.gaveUp);
    EXPECT_EQ(popups->Get<ReviveScreen>(), nullptr);
    // Dropped at the end of each case, because the bus lives on into the next Build and old
    // handlers would count the next outcome twice.
    for (auto& s : subs) w.bus.Unsubscribe(s);
    subs.clear();
    ads.placements.clear();
  }
}

// Here a paid video is worth nothing once its screen has closed, unlike the prize videos tested
// further down: reviving a match whose revive screen is gone must not happen, and the close itself
// must not count as giving up.
TEST_F(ReviveTest, AVideoAnsweringAfterTheScreenClosedChangesNothing) {
  Build();
  Listen();
  Open<ReviveScreen>();
  Run(0.5);
  ASSERT_TRUE(Press("ReviveButton"));
  popups->Get<ReviveScreen>()->Close(true);
  Run(0.2);
  ads.Answer(true);
  Run(1.0);
  EXPECT_EQ(out.revived, 0);
  EXPECT_EQ(out.gaveUp, 0);
}

// ---- win and fail screens ----------------------------------------------------------------------

class ResultTest : public ScreensTest {
 protected:
  // A won quick match in house 2 (finished house 2).
  void WinInHouse2() {
    // Settings have to be final before this call, since it builds the services and plays the match
    // at once.
    Build(2);
    w.PlayQuickMatch(true);
  }
  // The same win with what the win screen's leaderboard needs: house ranks, the rank controller
  // and the rows' pool; the unstepped flow.
  void WinInHouse2WithLeaderboard() {
    // The unstepped flow brings the leaderboard up without waiting for a choice, so the tests that
    // use this helper need no press to reach it.
    w.settings.SteppedWinFlowEnabled = false;
    w.settings.NextMatchButtonEnableDuration = 0.5f;
    auto houseRank = std::make_shared<Data::RankData>();
    houseRank->Name = "Bronze";
    w.ranks.HouseRanks = {houseRank, houseRank, houseRank, houseRank};
    WinInHouse2();
    // Made after the match because it needs the level controller that Build creates, and bound
    // before any win screen is opened and injected.
    rankController =
        std::make_unique<Controller::Game::RankController>(w.bus, w.settings, w.flags, w.ranks, *w.level, w.nicknames);
    container->Bind<Controller::Game::RankController>().FromInstance(*rankController);
    container->BindMemoryPool<View::LeaderboardItemView, View::LeaderboardItemView::Pool>()
        .WithInitialSize(2)
        .FromTemplate(View::LeaderboardItemView::TemplatePath)
        .UnderGroup(View::LeaderboardItemView::Pool::GroupName);
  }
  // The screens go first, then the controller they point at.
  void TearDown() override {
    // The base class destroys the screens and then its own services; only after that is the rank
    // controller let go.
    ScreensTest::TearDown();
    rankController.reset();
  }
  std::unique_ptr<Controller::Game::RankController> rankController;
};

TEST_F(ResultTest, TheWinScreensAmountsStandClearOfTheHouseBarTheRankAndTheLeaderboard) {
  WinInHouse2();
  auto* win = Open<WinScreen>();
  Run(1.2);
  struct Box {
    float x0, y0, x1, y1;
    // The comparisons are strict, so two boxes that just share an edge do not count as
    // overlapping.
    bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    float Middle() const { return (y0 + y1) / 2; }
  };
  // Finds a part by name anywhere under the win screen. A missing part records a failure and
  // returns an empty box, so the remaining lines are still checked.
  auto boxOf = [&](const std::string& name) {
    GameObject* found = nullptr;
    win->gameObject()->Walk([&](GameObject& o) {
      if (!found && o.name() == name) found = &o;
    });
    EXPECT_NE(found, nullptr) << name;
    if (!found) return Box{0, 0, 0, 0};
    auto c = Engine::UI::RectTransform::Of(found)->GetWorldCorners();
    return Box{c[0].x, c[0].y, c[2].x, c[2].y};
  };
  const Box bar = boxOf("HouseProgressBar"), board = boxOf("LeaderboardView");
  const std::string lines[] = {"CoinAmountText", "TrophyAmountText", "RankText"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Box b = boxOf(line);
    EXPECT_FALSE(b.Meets(bar));
    EXPECT_FALSE(b.Meets(board));
  }
  // One line of 44-unit glyphs each, with room between them.
  EXPECT_GE(boxOf(lines[0]).Middle() - boxOf(lines[1]).Middle(), 60.0f);
  EXPECT_GE(boxOf(lines[1]).Middle() - boxOf(lines[2]).Middle(), 60.0f);
}

// The level's 70 coins are paid as the screen begins to open, and a paid video adds 70 * (3 - 1) =
// 140 to make 210. A refused video leaves the balance at 70 and the button in place for another
// try.
TEST_F(ResultTest, TheWinScreenPaysTheLevelAndWinMoreMultipliesItOnce) {
  struct Case {
    bool paid;
    int total;
  };
  for (const Case& c : {Case{true, 210}, Case{false, 70}}) {
    SCOPED_TRACE(c.paid);
    WinInHouse2();
    ads.placements.clear();
    int before = coins->CurrentCoinAmount();
    auto* win = Open<WinScreen>();
    EXPECT_EQ(coins->CurrentCoinAmount() - before, 70) << "paid when the open begins";
    Run(1.2);
    EXPECT_EQ(TextOf(win, "CoinAmountText"), "70");
    EXPECT_EQ(Find<Text>(win, "WinMoreButton") ? Find<Text>(win, "WinMoreButton")->text() : "", "")
        << "the label is on the button's child";
    EXPECT_EQ(Find(win, "WinMoreButton")->gameObject()->GetComponentInChildren<Text>(true)->text(), "CLAIM x3");
    ASSERT_TRUE(Press("WinMoreButton"));
    EXPECT_FALSE(Press("WinMoreButton")) << "one video at a time";
    EXPECT_EQ(ads.placements, std::vector<std::string>{"Win Screen - Win More"});
    ads.Answer(c.paid);
    // No frame is run between the answer and this check: the extra coins must be credited inside
    // the callback.
    EXPECT_EQ(coins->CurrentCoinAmount() - before, c.total);
    EXPECT_EQ(Shown(Find(win, "WinMoreButton")), !c.paid);
    EXPECT_EQ(TextOf(win, "CoinAmountText"), "70") << "the text keeps the base reward";
  }
}

// Gives the player enough trophies for first place and follows the row's climb. Home and Next stay
// hidden while the row moves, and the rank line, the board's order and the confetti change with
// the promotion.
TEST_F(ResultTest, TheWinScreensLeaderboardMovesThePlayerUpBeforeHomeAndNextShow) {
  WinInHouse2WithLeaderboard();
  w.user->Earning().TrophyAmount = 1000000;  // enough for first place
  auto* win = Open<WinScreen>();
  Run(0.3);
  auto* view = win->gameObject()->GetComponentInChildren<View::LeaderboardView>(true);
  ASSERT_NE(view, nullptr) << "the win screen carries the leaderboard";
  const auto& entries = board->GetHouseLeaderboard(w.level->FinishedHouseIndex);
  ASSERT_EQ(view->_leaderboard->Count(), static_cast<int>(entries.size()));
  int frames = 0;
  // Exactly one row may carry the player's frame. The cast is needed because the list hands out
  // its items by a more general type.
  for (const auto& item : view->_leaderboard->Items())
    if (auto* row = dynamic_cast<View::LeaderboardItemView*>(item.Get()); row && row->IsPlayerFrameShown()) ++frames;
  EXPECT_EQ(frames, 1);
  // If the player already stood first, there would be no climb and the checks below would prove
  // nothing.
  ASSERT_GT(view->IndexOfPlayerBeforeIncrease(), 0) << "the player starts below the top";
  EXPECT_EQ(view->_rankText->text(), "BRONZE");
  // The move starts at 1 s and takes its time: Home and Next wait for its end.
  Run(1.3);
  EXPECT_FALSE(Shown(Find(win, "HomeButton")));
  EXPECT_FALSE(Shown(Find(win, "NextMatchButton")));
  Run(10);
  EXPECT_TRUE(Shown(Find(win, "HomeButton")));
  EXPECT_TRUE(Shown(Find(win, "NextMatchButton")));
  EXPECT_EQ(board->IndexOfPlayer(), 0);
  EXPECT_EQ(view->_leaderboard->ItemAt(0)->TrophyCount(), 1000000);
  EXPECT_EQ(view->_rankText->text(), "PROMOTED!");
  auto* confetti = win->gameObject()->GetComponentInChildren<Engine::ParticleSystem>(true);
  ASSERT_NE(confetti, nullptr);
  EXPECT_TRUE(confetti->isPlaying()) << "the promotion restarts the confetti";
}

// Two things ask for the leaderboard here: the press on No Thanks and the unstepped flow's own
// timer. The animation count and the error log show that the second ask is dropped.
TEST_F(ResultTest, ASecondAskForTheLeaderboardDoesNotMoveTheRowAgain) {
  WinInHouse2WithLeaderboard();
  w.user->Earning().TrophyAmount = 1000000;
  // The capture starts before the screen opens, so that an error logged at any later point of the
  // test is caught.
  Engine::LogCapture log;
  auto* win = Open<WinScreen>();
  Run(0.5);
  ASSERT_TRUE(Press("NoThanksButton")) << "the unstepped flow shows it until 1.31 s";
  Run(10);
  EXPECT_EQ(win->LeaderboardAnimations(), 1);
  EXPECT_FALSE(log.Contains(Engine::LogLevel::Error, "already moving")) << "no second move of a moving row";
  EXPECT_TRUE(Shown(Find(win, "HomeButton")));
}

// Compares the two flows at the same moments. The stepped flow holds Home and the leaderboard back
// until the player declines the extra coins; the unstepped one removes No Thanks by itself and
// shows Home within 3 s.
TEST_F(ResultTest, TheWinScreenRevealsItsButtonsByTheFlow) {
  struct Case {
    bool stepped;
    bool noThanksAt2s;
    bool homeAt3s;  // before any choice
  };
  for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
    SCOPED_TRACE(c.stepped);
    w.settings.SteppedWinFlowEnabled = c.stepped;
    w.settings.NextMatchButtonEnableDuration = 1.0f;
    WinInHouse2();
    auto* win = Open<WinScreen>();
    Run(0.1);
    EXPECT_FALSE(Shown(Find(win, "HomeButton")));
    EXPECT_FALSE(Shown(Find(win, "NextMatchButton")));
    Run(1.9);
    EXPECT_EQ(Shown(Find(win, "NoThanksButton")), c.noThanksAt2s);
    Run(1.0);
    EXPECT_EQ(Shown(Find(win, "HomeButton")), c.homeAt3s);
    EXPECT_EQ(win->LeaderboardAnimations(), c.stepped ? 0 : 1);
    if (c.stepped) {
      // In the stepped flow this press is what starts the leaderboard. It also clears the video
      // button away, and Next then takes over the position that button had.
      ASSERT_TRUE(Press("NoThanksButton"));
      EXPECT_FALSE(Shown(Find(win, "WinMoreButton")));
      Run(1.4);
      EXPECT_EQ(win->LeaderboardAnimations(), 1);
      EXPECT_TRUE(Shown(Find(win, "HomeButton")));
      EXPECT_TRUE(Shown(Find(win, "NextMatchButton")));
      auto pos = [&](const char* n) {
        return Engine::UI::RectTransform::Of(Find(win, n)->gameObject())->anchoredPosition();
      };
      EXPECT_EQ(pos("NextMatchButton").x, pos("WinMoreButton").x);
      EXPECT_EQ(pos("NextMatchButton").y, pos("WinMoreButton").y);
    }
  }
}

// Covers the four ways out of the win and fail screens. The interstitial question comes with the
// press itself, while the next match or start screen follows after the close has finished.
TEST_F(ResultTest, ResultButtonsLeadOnOnceTheScreenHasClosedAndAskForAnInterstitial) {
  struct Case {
    const char* screen;
    const char* button;
    const char* next;  // "match": a search starts; or the screen opened next
    bool interstitialDue;
  };
  for (const Case& c :
       {Case{"WinScreen", "NextMatchButton", "match", true}, Case{"WinScreen", "HomeButton", "StartScreen", false},
        Case{"FailScreen", "RematchButton", "match", true}, Case{"FailScreen", "HomeButton", "StartScreen", true}}) {
    SCOPED_TRACE(std::string(c.screen) + " " + c.button);
    w.settings.NextMatchButtonEnableDuration = 0.5f;
    Build(2);
    w.PlayQuickMatch(std::string(c.screen) == "WinScreen");
    ads.interstitialDue = c.interstitialDue;
    // The fake outlives each Build, so its counts are set back before the screen of this case is
    // opened.
    ads.interstitialChecks = ads.interstitialsShown = 0;
    if (std::string(c.screen) == "WinScreen")
      Open<WinScreen>();
    else
      Open<FailScreen>();
    Run(1.0);
    EXPECT_FALSE(Shown(Find(popups->CurrentPopup(), c.button))) << "hidden at first";
    Run(2.5);
    ASSERT_TRUE(Shown(Find(popups->CurrentPopup(), c.button)));
    ASSERT_TRUE(Press(c.button));
    // Checked before any further frame, so the question must be asked as the close begins. Whether
    // an interstitial is then shown depends on the answer alone.
    EXPECT_EQ(ads.interstitialChecks, 1);
    EXPECT_EQ(ads.interstitialsShown, c.interstitialDue ? 1 : 0);
    // Gives the closing screen time to leave the stack, because its follow-up runs after that.
    Run(0.6);
    if (std::string(c.next) == "match") {
      EXPECT_TRUE(matchUp->IsDuringSearch);
      EXPECT_EQ(Top(), "MatchUpScreen");
    } else {
      EXPECT_EQ(Top(), c.next);
    }
  }
}

TEST_F(ResultTest, TheFailScreenMovesRematchIntoTheFormationPlaceWhenFormationsAreOff) {
  for (bool formations : {true, false}) {
    w.settings.FormationEnabled = formations;
    Build(2);
    auto* fail = Open<FailScreen>();
    Run(3.0);
    EXPECT_EQ(Shown(Find(fail, "FormationButton")), formations);
    float y = Engine::UI::RectTransform::Of(Find(fail, "RematchButton")->gameObject())->anchoredPosition().y;
    // With formations off, the formation button is hidden and Rematch drops from -200 to -400.
    EXPECT_FLOAT_EQ(y, formations ? -200.0f : -400.0f);
  }
}

// Closes the screen 0.4 s before its buttons would appear and checks that the pending reveal dies
// with the close. The two closes together may ask for one interstitial, not two.
TEST_F(ResultTest, ADelayedRevealAfterTheCloseBeganDoesNothing) {
  Build(2);
  auto* fail = Open<LeagueFailScreen>();
  Run(1.9);
  Button* home = Find(fail, "HomeButton");
  fail->Close(false);
  fail->Close(false);  // a second close of a closing screen does nothing
  // Stops the clock inside the closing animation, while the screen and its Home button still exist
  // and can be examined.
  Run(0.1, 0.01);
  ASSERT_NE(popups->Get<LeagueFailScreen>(), nullptr) << "still closing";
  EXPECT_FALSE(Shown(home)) << "the reveal due at 2.3 s was stopped by the close";
  EXPECT_EQ(ads.interstitialChecks, 1);
  Run(3.0);
  EXPECT_EQ(popups->Get<LeagueFailScreen>(), nullptr);
  EXPECT_EQ(ads.interstitialChecks, 1);
  EXPECT_EQ(Top(), "none");
}

// ---- league screens ----------------------------------------------------------------------------

TEST(LeagueFailText, CountsAndWordFollowTheRemainingMatches) {
  struct Case {
    int remaining;
    const char* text;
  };
  // Only exactly one match takes the singular. Zero and a negative count use the plural, and the
  // negative number is printed as it is.
  for (const Case& c : {Case{2, "2 Remaining Matches"}, Case{1, "1 Remaining Match"}, Case{0, "0 Remaining Matches"},
                        Case{-1, "-1 Remaining Matches"}})
    EXPECT_EQ(LeagueFailScreen::RemainingText(c.remaining), c.text);
}

TEST_F(ScreensTest, LeagueFailScreenShowsTheMatchesLeftInTheHouse) {
  w.settings.LeagueModeEnabled = true;
  w.levels->Houses[1]->TotalMatchCount = 5;
  w.levels->Houses[1]->TotalWinCount = 3;
  Build(1);
  // One win and two losses make three matches played out of five, which leaves the two that the
  // text must show.
  w.PlayQuickMatch(true);
  w.PlayQuickMatch(false);
  w.PlayQuickMatch(false);
  auto* fail = Open<LeagueFailScreen>();
  Run(0.5);
  EXPECT_EQ(TextOf(fail, "RemainingMatchText"), "2 Remaining Matches");
  EXPECT_FALSE(Shown(Find(fail, "NextMatchButton")));
  Run(2.0);
  EXPECT_TRUE(Shown(Find(fail, "NextMatchButton")));
  EXPECT_TRUE(Shown(Find(fail, "HomeButton")));
}

// The three choices after a lost house: a paid video adds one match and plays on, Reset restarts
// the house and plays on, and Home restarts it and goes to the start screen. A refused video
// changes nothing and keeps the screen open.
TEST_F(ScreensTest, LeagueResetScreenPlusMatchResetAndHome) {
  struct Case {
    const char* press;
    bool paid;
    bool restarted;
    int extraMatches;
    const char* next;  // "match", "StartScreen" or "stay"
  };
  for (const Case& c :
       {Case{"PlusMatchButton", true, false, 1, "match"}, Case{"PlusMatchButton", false, false, 0, "stay"},
        Case{"ResetButton", false, true, 0, "match"}, Case{"HomeButton", false, true, 0, "StartScreen"}}) {
    SCOPED_TRACE(std::string(c.press) + (c.paid ? " paid" : ""));
    w.settings.LeagueModeEnabled = true;
    Build(1);
    w.level->SetTotalMatchCountInCurrentHouse(5);
    w.PlayQuickMatch(false);
    // Taken after the lost match and before the choice, so the difference below is what the press
    // alone did to the house.
    int matches = w.level->TotalMatchCountInCurrentHouse();
    int restarts = 0;
    auto s = w.bus.Subscribe<HouseRestartedSignal>([&] { ++restarts; });
    ads.placements.clear();
    Open<LeagueResetScreen>();
    Run(0.2);
    EXPECT_FALSE(Shown(Find(popups->CurrentPopup(), "ResetButton")));
    // The buttons appear late, so the test waits until 2.5 s after the opening before it presses
    // one.
    Run(2.3);
    ASSERT_TRUE(Press(c.press));
    if (std::string(c.press) == "PlusMatchButton") {
      EXPECT_EQ(ads.placements, std::vector<std::string>{"League Reset Screen - Plus Match"});
      ads.Answer(c.paid);
    }
    Run(0.5);
    // The handler captures a counter local to this pass and must leave the bus before that counter
    // goes.
    w.bus.Unsubscribe(s);
    EXPECT_EQ(w.level->TotalMatchCountInCurrentHouse() - matches, c.extraMatches);
    EXPECT_EQ(restarts, c.restarted ? 1 : 0);
    if (std::string(c.next) == "match")
      EXPECT_TRUE(matchUp->IsDuringSearch);
    else if (std::string(c.next) == "stay")
      EXPECT_EQ(Top(), "LeagueResetScreen");
    else
      EXPECT_EQ(Top(), c.next);
  }
}

// ---- bonus screens -----------------------------------------------------------------------------

TEST_F(ScreensTest, BonusScreenCountsTheTallyAndTriplesItForAPaidVideo) {
  struct Case {
    bool paid;
    int credited;
    const char* shown;
  };
  // The 40 coins of the tally count as paid during the level, so the video credits just the rest:
  // 40 * (3 - 1) = 80. The label shows the whole tripled sum of 120.
  for (const Case& c : {Case{true, 80, "120"}, Case{false, 0, "40"}}) {
    SCOPED_TRACE(c.paid);
    Build(2);
    w.bonus->IsDuringBonusLevel = true;
    w.bonus->TotalGainedCoinAmountInBonusLevel = 40;
    ads.placements.clear();
    auto* bonus = Open<BonusScreen>();
    Run(0.1);
    EXPECT_FALSE(Shown(Find(bonus, "NextLevelButton")));
    Run(1.2);
    EXPECT_EQ(TextOf(bonus, "CollectedCoinText"), "40");
    EXPECT_TRUE(Shown(Find(bonus, "NextLevelButton")));
    int before = coins->CurrentCoinAmount();
    ASSERT_TRUE(Press("WinMoreButton"));
    EXPECT_EQ(ads.placements, std::vector<std::string>{"Bonus Screen - Win More"});
    ads.Answer(c.paid);
    // Gives the label time to count up to its new value; the tally screen animates the number.
    Run(1.0);
    EXPECT_EQ(coins->CurrentCoinAmount() - before, c.credited);
    EXPECT_EQ(TextOf(bonus, "CollectedCoinText"), c.shown);
    EXPECT_EQ(Shown(Find(bonus, "WinMoreButton")), !c.paid);
  }
}

// The bonus level must be over by the time the next search is running, otherwise the following
// match would still be treated as a bonus one. The second press is refused because the screen is
// already closing.
TEST_F(ScreensTest, BonusNextLevelEndsTheBonusLevelBeforeTheNextMatch) {
  Build(2);
  Open<BonusScreen>();
  Run(1.5);
  ASSERT_TRUE(Press("NextLevelButton"));
  EXPECT_FALSE(Press("NextLevelButton"));
  Run(0.5);
  EXPECT_FALSE(w.bonus->IsInBonusLevel());
  EXPECT_TRUE(matchUp->IsDuringSearch);
  EXPECT_EQ(Top(), "MatchUpScreen");
}

TEST_F(ResultTest, TheHouseBarShowsTheLevelsDoneAndFillsOnTheWinScreen) {
  struct Case {
    int house, level;
    bool won;  // the win screen after the level
    const char* title;
    float fill;
    int lines;
  };
  // Houses of 3 levels; house 0 is the training house.
  for (const Case& c : {Case{2, 1, false, "HOUSE 2", 1.0f / 3, 2}, Case{0, 0, false, "TUTORIAL", 0, 2},
                        Case{2, 1, true, "HOUSE 2", 2.0f / 3, 2}, Case{2, 2, true, "COMPLETED", 1.0f, 2}}) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.level));
    w.settings.GiftEnabled = true;
    // The coin gift starts at house 2, which is why the coin marker is expected for the house 2
    // cases and not for the training house.
    rewards.CoinGiftStartHouseIndex = 2;
    rewards.CointGiftGapAfterStart = 1;
    Build(c.house, c.level);
    View::HouseProgressBarView* bar = nullptr;
    if (c.won) {
      w.PlayQuickMatch(true);
      bar = Open<WinScreen>()->gameObject()->GetComponentInChildren<View::HouseProgressBarView>(true);
      // A longer wait than in the other branch, because the win screen fills the bar with an
      // animation.
      Run(2.0);
    } else {
      w.level->LoadQuickMatchLevel();
      w.level->StartLevel();
      bar = Open<InGameScreen>()->gameObject()->GetComponentInChildren<View::HouseProgressBarView>(true);
      Run(0.2);
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->HouseNoText()->text(), c.title);
    EXPECT_NEAR(bar->ProgressStepSlider()->slider()->value(), c.fill, 0.01f);
    EXPECT_EQ(bar->ProgressStepSlider()->LineCount(), c.lines);
    EXPECT_EQ(bar->CoinPrizeRect()->activeSelf(), c.house != 0);
  }
}

TEST_F(ScreensTest, AOneLevelHouseShowsItsBarWithoutMarkers) {
  // One level leaves no boundary to mark, so the line count is 1 - 1 = 0. The gift settings below
  // would otherwise put coin and formation prizes in this house, which shows that it is the single
  // level that hides both markers.
  w.levels->Houses[1]->Levels = {300};
  w.settings.GiftEnabled = true;
  w.settings.FormationEnabled = true;
  rewards.CoinGiftStartHouseIndex = 1;
  rewards.CointGiftGapAfterStart = 1;
  rewards.ConsecutiveFormationRewardCountAtStart = 3;
  Build(1);
  w.level->LoadQuickMatchLevel();
  w.level->StartLevel();
  auto* bar = Open<InGameScreen>()->gameObject()->GetComponentInChildren<View::HouseProgressBarView>(true);
  Run(0.2);
  EXPECT_TRUE(bar->gameObject()->activeSelf());
  EXPECT_EQ(bar->ProgressStepSlider()->LineCount(), 0);
  EXPECT_FALSE(bar->CoinPrizeRect()->activeSelf());
  EXPECT_FALSE(bar->FormationPrizeRect()->activeSelf());
}

// ---- prize screens -----------------------------------------------------------------------------

TEST_F(ResultTest, AWinThatEarnsAGiftOpensThePrizeScreenTheRulesPick) {
  struct Case {
    bool giftEnabled;
    float coin, cup, skin;
    int otherGiftsStart;
    bool allCupsOwned;
    const char* opened;
  };
  // In the first case the other gifts start at house 5, so house 2 can give only coins despite the
  // cup and skin shares. The third case picks a cup with all cups owned and must fall back to the
  // coin gift. The last has gifts switched off and stays on the win screen.
  for (const Case& c :
       {Case{true, 50, 25, 25, 5, false, "GiftScreen"}, Case{true, 0, 100, 0, 0, false, "StoreGiftScreen"},
        Case{true, 0, 100, 0, 0, true, "GiftScreen"}, Case{true, 0, 0, 100, 0, false, "StoreGiftScreen"},
        Case{false, 100, 0, 0, 0, false, "WinScreen"}}) {
    SCOPED_TRACE(std::string(c.opened) + " " + std::to_string(c.cup));
    w.settings.GiftEnabled = c.giftEnabled;
    w.settings.FormationEnabled = false;
    rewards.CoinGiftStartHouseIndex = 2;
    rewards.CointGiftGapAfterStart = 1;
    rewards.GiftCoinPercentage = c.coin;
    rewards.GiftCupPercentage = c.cup;
    rewards.GiftSkinPercentage = c.skin;
    rewards.OtherGiftsStartHouseIndex = c.otherGiftsStart;
    w.defaults.UserEarning.OwnedCups = c.allCupsOwned ? std::vector<int>{1, 2, 3} : std::vector<int>{1};
    WinInHouse2();
    ASSERT_TRUE(reward->CanEarnCoinPrizeInFinishedLevel());
    auto* win = Open<WinScreen>();
    Run(0.5);
    // Half a second in, the prize is decided but not yet open, and the win screen must not be left
    // by a press in between. Once the prize screen is on top, the win screen is released again.
    EXPECT_EQ(win->CanvasGroup()->interactable(), !c.giftEnabled) << "the win screen waits for the prize";
    Run(0.7);
    EXPECT_EQ(Top(), c.opened);
    EXPECT_TRUE(win->CanvasGroup()->interactable());
    if (std::string(c.opened) == "StoreGiftScreen") {
      auto* gift = popups->Get<StoreGiftScreen>();
      Run(0.3);
      EXPECT_EQ(gift->IsCupGift(), c.cup > 0);
      // With item 1 owned and three items in the store, a gift the player does not have yet can
      // only be 2 or 3.
      EXPECT_TRUE(gift->GiftId() == 2 || gift->GiftId() == 3) << "an item not owned yet: " << gift->GiftId();
    }
  }
}

// The prize is one of the listed amounts times the house number, so in house 3 it is 50 * 3 = 150
// or 100 * 3 = 300. The refused case runs first and shows that the claim can be tried again.
TEST_F(ScreensTest, TheCoinGiftPaysAPrizeOfTheHouseAfterAPaidVideo) {
  rewards.GiftCoinAmounts = {50, 100};
  for (bool paid : {false, true}) {
    SCOPED_TRACE(paid);
    Build(3);
    ads.placements.clear();
    auto* gift = Open<GiftScreen>();
    Run(0.5);
    EXPECT_FALSE(Shown(Find(gift, "LoseItButton")));
    Run(2.0);
    EXPECT_TRUE(Shown(Find(gift, "LoseItButton")));
    int before = coins->CurrentCoinAmount();
    ASSERT_TRUE(Press("ClaimButton"));
    // Calls the handler while the video is pending; the single recorded placement shows that no
    // second one was asked for.
    gift->OnClaimButtonClicked();  // while the video shows
    EXPECT_EQ(ads.placements, std::vector<std::string>{"GiftScreen - Claim Coin"});
    ads.Answer(paid);
    Run(1.5);
    int gained = coins->CurrentCoinAmount() - before;
    if (!paid) {
      EXPECT_EQ(gained, 0);
      EXPECT_TRUE(Press("ClaimButton")) << "the claim works again";
      // Answers the second video too, so no callback is left waiting when the next pass looks for
      // its own.
      ads.Answer(false);
      continue;
    }
    EXPECT_TRUE(gained == 150 || gained == 300) << gained;
    EXPECT_EQ(TextOf(gift, "CoinAmountText"), "+ " + std::to_string(gained));
    EXPECT_FALSE(Shown(Find(gift, "LoseItButton")));
    // Brings the time since the payment to 4 s, past the 3 s after which the screen closes by
    // itself. The check that follows makes sure the close did not pay again.
    Run(2.5);
    EXPECT_EQ(popups->Get<GiftScreen>(), nullptr) << "closes itself 3 s after paying";
    EXPECT_EQ(coins->CurrentCoinAmount() - before, gained);
  }
}

// The paid video makes the cup the player's before any choice is offered. Use additionally equips
// it, while declining leaves cup 1 equipped.
TEST_F(ScreensTest, AStoreGiftIsOwnedEitherWayAndEquippedOnlyByUse) {
  struct Case {
    const char* press;
    bool equipped;
  };
  for (const Case& c : {Case{"UseButton", true}, Case{"NoThanksButton", false}}) {
    SCOPED_TRACE(c.press);
    Build(3);
    auto* gift = Open<StoreGiftScreen>();
    // Names the gift at once after the opening, before the frames that reveal the claim button.
    gift->SetupCupGift(3);
    EXPECT_EQ(Find<Engine::UI::Image>(gift, "GiftIcon")->sprite(), "Cups/3");
    Run(0.5);
    ASSERT_TRUE(Press("ClaimButton"));
    EXPECT_EQ(ads.placements.back(), "Store Gift Screen - Claim Coin");
    ads.Answer(true);
    Run(0.8);
    ASSERT_TRUE(Shown(Find(gift, c.press)));
    ASSERT_TRUE(Press(c.press));
    EXPECT_TRUE(storeController->IsOwnCup(3));
    EXPECT_EQ(storeController->IsChosenCup(3), c.equipped);
    EXPECT_EQ(storeController->IsChosenCup(1), !c.equipped);
  }
}

// The first prize gives formation 301 and equips it without a video. Later prizes offer 302 for a
// video; the refusal is tried first, so the same formation must be on offer again in the next
// pass.
TEST_F(ScreensTest, TheFirstFormationPrizeIsFreeAndLaterOnesCostAVideo) {
  Build(3);
  // The flag is kept in the stored preferences, so it is removed to make sure this test begins
  // with the free prize still open.
  Engine::PlayerPrefs::DeleteKey(FormationPrizeScreen::IsFormationGivenInFirstTimeKey);
  auto* prize = Open<FormationPrizeScreen>();
  Run(0.5);
  EXPECT_TRUE(formation->IsOwned(301));
  EXPECT_TRUE(formation->IsChosen(301));
  EXPECT_TRUE(Shown(Find(prize, "UseButton")));
  EXPECT_FALSE(Shown(Find(prize, "ClaimButton")));
  EXPECT_EQ(Find<Engine::UI::Image>(prize, "FormationIcon")->sprite(), "Formations/301");
  ASSERT_TRUE(Press("UseButton"));
  Run(0.5);

  for (bool paid : {false, true}) {
    SCOPED_TRACE(paid);
    prize = Open<FormationPrizeScreen>();
    Run(1.0);
    EXPECT_FALSE(formation->IsOwned(302));
    EXPECT_TRUE(Shown(Find(prize, "ClaimButton")));
    EXPECT_FALSE(Shown(Find(prize, "NoThanksButton")));
    Run(1.5);
    EXPECT_TRUE(Shown(Find(prize, "NoThanksButton")));
    ASSERT_TRUE(Press("ClaimButton"));
    EXPECT_FALSE(Press("ClaimButton"));
    EXPECT_EQ(ads.placements.back(), "Formation Gift Screen - Claim");
    ads.Answer(paid);
    Run(0.5);
    EXPECT_EQ(formation->IsOwned(302), paid);
    // After a refusal the screen stays and has to be left by hand; after a paid video it closes by
    // itself.
    if (!paid) {
      ASSERT_TRUE(Press("NoThanksButton"));
      Run(0.5);
    }
    EXPECT_EQ(popups->Get<FormationPrizeScreen>(), nullptr);
  }
  // Every gift formation owned: a further prize screen gives nothing and does not fail.
  rewards.IsFormationGiftFree = true;
  Open<FormationPrizeScreen>();
  Run(0.5);
  EXPECT_TRUE(Press("UseButton"));
}

TEST_F(ScreensTest, TheFreeFirstFormationPrizeIsUsedUpOnlyByAFormationGiven) {
  Build(3);
  Engine::PlayerPrefs::DeleteKey(FormationPrizeScreen::IsFormationGivenInFirstTimeKey);
  // No gift formation to give: the screen shows Use and gives nothing.
  auto gifts = rewards.GiftFormationIds;
  // Emptied after Build: the screen reads the live reward data, so the prize opened next finds
  // nothing to give.
  rewards.GiftFormationIds.clear();
  Open<FormationPrizeScreen>();
  Run(0.5);
  ASSERT_TRUE(Press("UseButton"));
  Run(0.5);
  EXPECT_FALSE(Engine::PlayerPrefs::HasKey(FormationPrizeScreen::IsFormationGivenInFirstTimeKey));
  // The next prize with something to give is still the free first one.
  rewards.GiftFormationIds = gifts;
  auto* prize = Open<FormationPrizeScreen>();
  Run(0.5);
  EXPECT_TRUE(formation->IsOwned(301));
  EXPECT_TRUE(Shown(Find(prize, "UseButton")));
  EXPECT_FALSE(Shown(Find(prize, "ClaimButton")));
  EXPECT_TRUE(Engine::PlayerPrefs::HasKey(FormationPrizeScreen::IsFormationGivenInFirstTimeKey));
}

// A rewarded video may answer long after its screen began closing: what it paid for is given all
// the same, whether the screen is still closing or already gone.
TEST_F(ScreensTest, AVideoPayingAfterItsScreenBeganClosingStillPays) {
  // Video coins grow with the house: in house 2 the shops pay 20 * (2 + 1) = 60. The coin gift
  // multiplies by the house number itself and gives 50 * 2 = 100.
  w.settings.CoinRewardAmountForVideoWatch = 20;
  rewards.GiftCoinAmounts = {50};
  struct Case {
    const char* name;
    std::function<void()> open;  // opens the screen and waits until its video button shows
    const char* videoButton;
    std::function<bool()> paidFor;  // whether what the video pays for was given
  };
  // Shared with the checks in the table through a reference, so each pass sets it again before its
  // paidFor is asked.
  int before = 0;
  auto gained = [&] { return coins->CurrentCoinAmount() - before; };
  const Case cases[] = {
      {"win",
       [&] {
         w.PlayQuickMatch(true);
         Open<WinScreen>();
         Run(1.2);
       },
       "WinMoreButton", [&] { return gained() == 70 + 140; }},
      {"bonus",
       [&] {
         w.bonus->IsDuringBonusLevel = true;
         w.bonus->TotalGainedCoinAmountInBonusLevel = 40;
         Open<BonusScreen>();
         Run(1.3);
       },
       "WinMoreButton", [&] { return gained() == 80; }},
      {"store",
       [&] {
         Open<StoreScreen>();
         Run(0.3);
       },
       "RewardedVideoButton", [&] { return gained() == 60; }},
      {"formations",
       [&] {
         Open<FormationScreen>();
         Run(0.3);
       },
       "RewardedVideoButton", [&] { return gained() == 60; }},
      {"formation prize",
       [&] {
         // Marks the free first prize as used, so that this prize has a video button to press.
         Engine::PlayerPrefs::SetInt(FormationPrizeScreen::IsFormationGivenInFirstTimeKey, 1);
         Open<FormationPrizeScreen>();
         Run(0.5);
       },
       "ClaimButton", [&] { return formation->IsOwned(301); }},
      {"coin gift",
       [&] {
         Open<GiftScreen>();
         Run(0.5);
       },
       "ClaimButton", [&] { return gained() == 100; }},
      {"store gift",
       [&] {
         Open<StoreGiftScreen>()->SetupCupGift(3);
         Run(0.5);
       },
       "ClaimButton", [&] { return storeController->IsOwnCup(3) && storeController->IsChosenCup(1); }},
  };
  for (const Case& c : cases) {
    // Every screen in the table is tried twice: with the answer arriving in the middle of the
    // closing animation, and a second after the close began, when the screen has gone.
    for (bool gone : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (gone ? ", screen gone" : ", screen closing"));
      Build(2);
      ads.pending.clear();
      c.open();
      before = coins->CurrentCoinAmount();
      // The win screen has already paid its 70 when the balance is read, so the starting point is
      // moved back and the table can expect 70 + 140.
      if (std::string(c.name) == "win") before -= 70;  // the base reward paid at the open
      PopupBase* screen = popups->CurrentPopup();
      ASSERT_NE(screen, nullptr);
      ASSERT_TRUE(Press(c.videoButton));
      screen->Close(false);
      ASSERT_TRUE(screen->IsClosing());
      if (gone) Run(1.0);
      // Closing the screen must not hand out the prize by itself; the payment has to come from the
      // video's answer.
      EXPECT_FALSE(c.paidFor());
      ads.Answer(true);
      Run(1.0);
      EXPECT_TRUE(c.paidFor());
    }
  }
}

// A replay or one more match paid by the video still showing must find its screen open: the
// other choices wait for the video's answer.
TEST_F(ScreensTest, ChoicesThatWouldLoseAPendingVideoWaitForItsAnswer) {
  // Both other choices would restart the house. Had one gone through while the video was showing,
  // the extra match paid for would be lost, so the expected end is one more match and no restart.
  for (const char* other : {"ResetButton", "HomeButton"}) {
    SCOPED_TRACE(other);
    w.settings.LeagueModeEnabled = true;
    Build(1);
    w.level->SetTotalMatchCountInCurrentHouse(5);
    w.PlayQuickMatch(false);
    int matches = w.level->TotalMatchCountInCurrentHouse();
    int restarts = 0;
    auto s = w.bus.Subscribe<HouseRestartedSignal>([&] { ++restarts; });
    auto* reset = Open<LeagueResetScreen>();
    Run(2.5);
    ASSERT_TRUE(Press("PlusMatchButton"));
    // The result of the press is left unchecked, because what counts is that the screen is still
    // open afterwards, whether the button or its handler refused.
    Press(other);
    EXPECT_FALSE(reset->IsClosing());
    ads.Answer(true);
    Run(0.5);
    w.bus.Unsubscribe(s);
    EXPECT_EQ(w.level->TotalMatchCountInCurrentHouse() - matches, 1);
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(matchUp->IsDuringSearch);
  }
}

// ---- covered screens -----------------------------------------------------------------------------

class CoverTest : public ScreensTest {
 protected:
  // The screen point at the centre of every shown button of `screen`.
  static std::vector<std::pair<std::string, Engine::Vector2>> ButtonPoints(PopupBase* screen) {
    // Only active buttons are listed, so the points must be collected once the screen has revealed
    // them and before another screen covers it.
    std::vector<std::pair<std::string, Engine::Vector2>> out;
    for (Button* b : screen->gameObject()->GetComponentsInChildren<Button>(false)) {
      auto corners = Engine::UI::RectTransform::Of(b->gameObject())->GetWorldCorners();
      out.emplace_back(b->gameObject()->name(),
                       Engine::Vector2{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
    }
    return out;
  }
  static bool Under(GameObject* o, PopupBase* screen) {
    // Walks up from the object that was hit to its topmost parent, so a hit on any part of the
    // screen counts, however deep it lies.
    for (; o; o = o->parent())
      if (o == screen->gameObject()) return true;
    return false;
  }
  // Taps at a screen point as a finger would.
  static bool Tap(Engine::Vector2 p) { return Engine::UI::EventSystem::Current().ClickAt(p); }
};

TEST_F(CoverTest, ACoveredScreenTakesNoTapAndWorksOnceUncovered) {
  struct Case {
    const char* name;
    std::function<void()> openUnder;  // opens the covered screen and waits for its buttons
    std::function<void()> openCover;
    const char* leave;           // the covered screen's button pressed at the end
    std::function<bool()> left;  // what that press leads to
  };
  // The left checks look at the end result, not at the press: a search under way with its screen
  // on top, or the screen the button leads to.
  auto search = [&] { return matchUp->IsDuringSearch && Top() == "MatchUpScreen"; };
  auto home = [&] { return Top() == "StartScreen"; };
  auto openStart = [&] {
    Open<StartScreen>();
    Run(0.5);
  };
  // Builds its own stage, since the league flag has to be set before Build and the match has to be
  // played after it. The final 3.5 s let the delayed buttons appear.
  auto openResult = [&](bool won, bool league) {
    w.settings.LeagueModeEnabled = league;
    w.settings.NextMatchButtonEnableDuration = 0.5f;
    Build(2);
    w.PlayQuickMatch(won);
    if (won)
      Open<WinScreen>();
    else if (league)
      Open<LeagueFailScreen>();
    else
      Open<FailScreen>();
    Run(3.5);
  };
  const Case cases[] = {
      {"start under settings", openStart, [&] { Open<SettingsScreen>(); }, "PlayButton", search},
      {"start under formations", openStart, [&] { Open<FormationScreen>(); }, "PlayButton", search},
      {"start under flags", openStart, [&] { Open<FlagScreen>(); }, "TournamentButton",
       [&] { return Top() == "TournamentScreen"; }},
      {"win under gift", [&] { openResult(true, false); }, [&] { Open<GiftScreen>(); }, "HomeButton", home},
      {"win under gift, next", [&] { openResult(true, false); }, [&] { Open<GiftScreen>(); }, "NextMatchButton",
       search},
      {"fail under formations", [&] { openResult(false, false); }, [&] { Open<FormationScreen>(); }, "HomeButton",
       home},
      {"fail under formations, rematch", [&] { openResult(false, false); }, [&] { Open<FormationScreen>(); },
       "RematchButton", search},
      {"league fail under formations", [&] { openResult(false, true); }, [&] { Open<FormationScreen>(); }, "HomeButton",
       home},
      {"league fail under formations, next", [&] { openResult(false, true); }, [&] { Open<FormationScreen>(); },
       "NextMatchButton", search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result cases build their stage while opening, so only those whose name begins with
    // "start" need it done here.
    if (std::string(c.name).rfind("start", 0) == 0) Build(1);
    c.openUnder();
    PopupBase* under = popups->CurrentPopup();
    ASSERT_NE(under, nullptr);
    // The points are measured while the lower screen is still uncovered; they are then tapped
    // through the cover and used once more at the end.
    auto points = ButtonPoints(under);
    ASSERT_FALSE(points.empty());
    c.openCover();
    Run(0.6);
    PopupBase* cover = popups->CurrentPopup();
    ASSERT_NE(cover, under);
    for (const auto& [name, p] : points) {
      SCOPED_TRACE(name);
      // The raycast must end on the cover at each of these points, even where the cover has no
      // control, because a screen's root catches the pointer over its whole area.
      GameObject* hit = Engine::UI::EventSystem::Current().Raycast(p);
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(Under(hit, cover)) << "the tap lands on " << hit->name();
      // A tap that meets one of the cover's own controls would be a press of the cover.
      if (Engine::UI::EventSystem::FindHandler<Engine::UI::IPointerClickHandler>(hit)) continue;
      Tap(p);
      EXPECT_FALSE(under->IsClosing());
      EXPECT_EQ(popups->CurrentPopup(), cover);
    }
    // What the covered screen's own handler does when a press reaches it anyway: refused, and it
    // can still be pressed later.
    ASSERT_NE(Find(under, c.leave), nullptr);
    // Goes straight to the handler, past the raycast. A covered screen cannot close, so the
    // attempt must be undone completely: if the screen remembered itself as leaving, the tap at
    // the end would do nothing.
    Find(under, c.leave)->onClick.Invoke();
    EXPECT_FALSE(under->IsClosing());
    cover->Close(false);
    Run(0.6);
    ASSERT_EQ(popups->CurrentPopup(), under);
    // Looks up the place recorded for the leaving button, so that the last press is again a real
    // tap at a screen position.
    Engine::Vector2 at{};
    for (const auto& [name, p] : points)
      if (name == c.leave) at = p;
    EXPECT_TRUE(Tap(at));
    Run(0.6);
    EXPECT_TRUE(c.left()) << "top: " << Top();
  }
}

// ---- shops ---------------------------------------------------------------------------------------

class ShopTest : public ScreensTest {
 protected:
  // The names of the list's buttons in their drawing order, by their icons.
  static std::vector<std::string> Icons(Engine::Transform* container) {
    // Reads the list as the player sees it: children in drawing order, without the inactive ones.
    // An item with no icon object is entered as a question mark, so it shows up in the comparison.
    std::vector<std::string> out;
    for (int i = 0; i < container->childCount(); ++i) {
      GameObject* child = container->GetChild(i)->gameObject();
      if (!child->activeSelf()) continue;
      auto* icon = child->transform()->Find("Icon");
      out.push_back(icon ? icon->gameObject()->GetComponent<Engine::UI::Image>()->sprite() : "?");
    }
    return out;
  }
  static std::string Price(View::SelectableButtonView* b) { return b->ButtonParts().priceText->text(); }
};

TEST_F(ShopTest, TheStoreListsOwnedItemsFirstAndSellsTheViewedOne) {
  // Skin 3 is owned besides the equipped skin 1. That makes the drawn order 3, 1, 2, with both
  // owned skins ahead of the one for sale.
  w.defaults.UserEarning.OwnedSkins = {1, 3};
  Build(2);
  int tabEvents = 0;
  // The event is static and shared by all store screens, so the listener is removed by its token
  // at the end, before the counter it captures goes away.
  int token = StoreScreen::OnTabChanged.Add([&](StoreTabType) { ++tabEvents; });
  auto* store = Open<StoreScreen>();
  Run(0.3);
  EXPECT_EQ(store->CurrentTabType(), StoreTabType::Skin);
  EXPECT_EQ(tabEvents, 1);
  Engine::Transform* list =
      Find(store, "SkinTabButton")->transform()->parent()->parent()->Find("ItemsScrollRect/Container");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Icons(list), (std::vector<std::string>{"Skins/3", "Skins/1", "Skins/2"}));
  EXPECT_FALSE(Shown(Find(store, "BuyButton"))) << "the equipped skin is viewed and owned";
  auto buttons = store->ActiveStoreButtons();
  ASSERT_EQ(buttons.size(), 3u);
  // The screen's own list keeps the catalogue's order 1, 2, 3 although the drawn order differs.
  // Index 0 is therefore the equipped skin, 1 the unowned one and 2 the owned but unused one.
  EXPECT_EQ(Price(buttons[0].Get()), "SELECTED");
  EXPECT_EQ(Price(buttons[1].Get()), "250");
  EXPECT_EQ(Price(buttons[2].Get()), "USE");
  // Skin 2 costs 250.
  struct Case {
    int balance;
    bool bought;
    const char* notice;
  };
  // 200 coins are too few for a price of 250; exactly 250 are enough and leave 0. A successful
  // purchase also equips the skin, so its label goes straight to the selected text.
  for (const Case& c : {Case{200, false, "Not Enough Coin!"}, Case{250, true, ""}}) {
    SCOPED_TRACE(c.balance);
    coins->SetCurrentCoinAmount(c.balance);
    ASSERT_TRUE(buttons[1]->ButtonParts().button->Click());
    EXPECT_TRUE(Shown(Find(store, "BuyButton")));
    EXPECT_EQ(TextOf(store, "BuyPriceText"), "250");
    ASSERT_TRUE(Press("BuyButton"));
    EXPECT_EQ(storeController->IsOwnSkin(2), c.bought);
    EXPECT_EQ(storeController->IsChosenSkin(2), c.bought);
    EXPECT_EQ(coins->CurrentCoinAmount(), c.bought ? 0 : c.balance);
    EXPECT_EQ(Price(buttons[1].Get()), c.bought ? "SELECTED" : "250");
    EXPECT_EQ(Shown(Find(store, "BuyButton")), !c.bought);
    if (!c.bought) {
      EXPECT_EQ(Notice(), c.notice);
    }
  }
  ASSERT_TRUE(Press("SkinTabButton"));
  EXPECT_EQ(tabEvents, 1) << "the active tab does not rebuild";
  ASSERT_TRUE(Press("CupTabButton"));
  EXPECT_EQ(tabEvents, 2);
  EXPECT_EQ(Icons(list), (std::vector<std::string>{"Cups/1", "Cups/2", "Cups/3"}));
  StoreScreen::OnTabChanged.Remove(token);
}

// The stored skin 99 is not in the catalogue, so no button is viewed when the store opens. Even
// with 1000 coins, Buy must then have nothing to act on.
TEST_F(ShopTest, AnEquippedItemMissingFromTheCatalogueLeavesNothingToBuy) {
  w.defaults.UserEarning.CurrentSkinId = 99;
  Build(2);
  coins->SetCurrentCoinAmount(1000);
  auto* store = Open<StoreScreen>();
  Run(0.3);
  EXPECT_EQ(store->ActiveStoreButtons().size(), 3u);
  EXPECT_FALSE(Shown(Find(store, "BuyButton")));
  store->OnBuyButtonClicked();  // nothing to sell: no viewed item, or an owned one
  EXPECT_FALSE(Shown(Find(store, "BuyButton")));
  EXPECT_EQ(coins->CurrentCoinAmount(), 1000);
  EXPECT_FALSE(storeController->IsOwnSkin(2));
  // An owned item viewed and Buy forced anyway: nothing is paid twice.
  ASSERT_TRUE(store->ActiveStoreButtons()[0]->ButtonParts().button->Click());
  store->OnBuyButtonClicked();
  EXPECT_EQ(coins->CurrentCoinAmount(), 1000);
}

// In house 4 the video pays 20 * (4 + 1) = 100, the same amount the label promises. The refused
// video comes first and the paid one follows on the same open screen.
TEST_F(ShopTest, AShopVideoPaysTheHouseCoinsAndTheButtonWorksAgainAfterARefusal) {
  w.settings.CoinRewardAmountForVideoWatch = 20;
  struct Case {
    const char* screen;
    const char* placement;
    const char* text;
  };
  for (const Case& c : {Case{"StoreScreen", "Store Screen - Gain Coin", "RewardedCoinAmountText"},
                        Case{"FormationScreen", "Formation Screen - Gain Coin", "VideoRewardText"}}) {
    SCOPED_TRACE(c.screen);
    Build(4);
    ads.placements.clear();
    if (std::string(c.screen) == "StoreScreen")
      Open<StoreScreen>();
    else
      Open<FormationScreen>();
    Run(0.3);
    EXPECT_EQ(TextOf(popups->CurrentPopup(), c.text), "100");
    int before = coins->CurrentCoinAmount();
    ASSERT_TRUE(Press("RewardedVideoButton"));
    // A second press while the video shows. Its result is not checked here; the list of two
    // placements at the end proves that it asked for nothing.
    Press("RewardedVideoButton");
    ads.Answer(false);
    EXPECT_EQ(coins->CurrentCoinAmount(), before);
    ASSERT_TRUE(Press("RewardedVideoButton"));
    ads.Answer(true);
    EXPECT_EQ(coins->CurrentCoinAmount() - before, 100);
    EXPECT_EQ(ads.placements, (std::vector<std::string>{c.placement, c.placement}));
  }
}

// Opens and closes the store three times on one pool. The pool begins with two buttons and grows
// to three; it must hold three idle ones after each close, so nothing is lost with the screen and
// nothing extra is made.
TEST_F(ShopTest, TheStoreButtonsGoBackToTheirPoolWhenTheStoreCloses) {
  Build(2);
  auto& pool = container->Resolve<View::StoreButtonView::Pool>();
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE(opening);
    auto* store = Open<StoreScreen>();
    Run(0.3);
    ASSERT_EQ(store->ActiveStoreButtons().size(), 3u);
    auto first = store->ActiveStoreButtons()[0];
    ASSERT_TRUE(Press("CloseButton"));
    Run(0.5);
    ASSERT_EQ(popups->Get<StoreScreen>(), nullptr);
    // The handle was taken while the store was open, so it still being valid shows that the button
    // outlived the screen.
    ASSERT_TRUE(first) << "pooled, not destroyed with the screen";
    EXPECT_EQ(first->transform()->parent()->gameObject()->name(), View::StoreButtonView::Pool::GroupName);
    EXPECT_EQ(pool.NumActive(), 0);
    EXPECT_EQ(pool.NumInactive(), 3) << "every button the store took is back";
  }
}

TEST_F(ShopTest, TheFormationListSellsTheViewedFormation) {
  // Changed before Build to give the third formation a price that tells the two balances apart:
  // 250 is refused and 300 is just enough.
  formations.Formations[2]->Price = 300;
  w.defaults.UserEarning.OwnedFormationLevels = {300, 301};
  w.defaults.UserEarning.CurrentFormationLevelId = 300;
  Build(2);
  auto* screen = Open<FormationScreen>();
  Run(0.3);
  Engine::Transform* list = screen->transform()->Find("FormationScrollRect/Container");
  ASSERT_NE(list, nullptr);
  // Drawn with the owned formations in front, 301 ahead of 300, while the button list used below
  // keeps the catalogue order, so index 2 is formation 302.
  EXPECT_EQ(Icons(list), (std::vector<std::string>{"Formations/301", "Formations/300", "Formations/302"}));
  EXPECT_FALSE(Shown(Find(screen, "BuyButton")));
  auto buttons = screen->FormationButtons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(Price(buttons[0].Get()), "SELECTED");
  for (int balance : {250, 300}) {
    SCOPED_TRACE(balance);
    coins->SetCurrentCoinAmount(balance);
    ASSERT_TRUE(buttons[2]->ButtonParts().button->Click());
    EXPECT_TRUE(Shown(Find(screen, "BuyButton")));
    EXPECT_EQ(TextOf(screen, "BuyPriceText"), "300");
    ASSERT_TRUE(Press("BuyButton"));
    bool bought = balance >= 300;
    EXPECT_EQ(formation->IsOwned(302), bought);
    EXPECT_EQ(formation->IsChosen(302), bought);
    EXPECT_EQ(Price(buttons[2].Get()), bought ? "SELECTED" : "300");
    if (!bought) {
      EXPECT_EQ(Notice(), "Not Enough Coin!");
    }
  }
  ASSERT_TRUE(Press("BackButton"));
  Run(0.3);
  EXPECT_EQ(popups->Get<FormationScreen>(), nullptr);
  ASSERT_TRUE(buttons[0]) << "pooled, not destroyed with the screen";
  EXPECT_FALSE(buttons[0]->gameObject()->activeSelf());
  EXPECT_EQ(buttons[0]->transform()->parent()->gameObject()->name(), View::FormationButtonView::Pool::GroupName);
}

// Fills both shops to eight entries and measures the layout: the list must lie inside its panel,
// each button inside the list, and no two buttons may overlap. The store is checked on both of its
// tabs.
TEST_F(ShopTest, AWholeCatalogueShowsInsideItsListWithNoButtonOverAnother) {
  // Eight of each, as the shipped catalogues have.
  for (int id = 4; id <= 8; ++id) {
    // Adds ids 4 to 8 to the three from SetUp, which makes eight cups and eight skins; the
    // formations gain 304 to 308 in the same way.
    AddStoreItems(id, 100 * id, 100 * id);
    formations.Formations.push_back(std::make_shared<Data::FormationData>(
        Data::FormationData{300 + id, Data::Sprite{"Formations/" + std::to_string(300 + id)}, 10}));
  }
  struct Box {
    float x0, y0, x1, y1;
  };
  auto boxOf = [](GameObject* go) {
    auto c = Engine::UI::RectTransform::Of(go)->GetWorldCorners();
    return Box{c[0].x, c[0].y, c[2].x, c[2].y};
  };
  // Takes the viewport, its items and the enclosing panel. Every item is compared with the ones
  // before it, which covers each pair once.
  auto check = [&](const char* what, GameObject* viewport, const std::vector<GameObject*>& items, Box panel) {
    SCOPED_TRACE(what);
    ASSERT_EQ(items.size(), 8u);
    Box v = boxOf(viewport);
    EXPECT_GE(v.x0, panel.x0);
    EXPECT_GE(v.y0, panel.y0);
    EXPECT_LE(v.x1, panel.x1);
    EXPECT_LE(v.y1, panel.y1);
    std::vector<Box> boxes;
    for (GameObject* item : items) {
      Box b = boxOf(item);
      EXPECT_TRUE(b.x0 >= v.x0 && b.y0 >= v.y0 && b.x1 <= v.x1 && b.y1 <= v.y1)
          << item->name() << " at " << b.x0 << ", " << b.y0 << " .. " << b.x1 << ", " << b.y1 << " outside its list "
          << v.x0 << ", " << v.y0 << " .. " << v.x1 << ", " << v.y1;
      for (const Box& o : boxes)
        EXPECT_FALSE(b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) << "two buttons overlap";
      boxes.push_back(b);
    }
  };
  Build(2);
  auto* shop = Open<StoreScreen>();
  Run(0.3);
  ASSERT_NE(shop, nullptr);
  Box screenBox = boxOf(shop->gameObject());
  // A screen with no real size would make the containment checks meaningless, so the canvas height
  // is confirmed first.
  ASSERT_GT(screenBox.y1 - screenBox.y0, 1000.0f) << "the screen spans the canvas";
  Engine::Transform* panel = shop->transform()->Find("TabBackground");
  ASSERT_NE(panel, nullptr);
  for (const char* tab : {"SkinTabButton", "CupTabButton"}) {
    ASSERT_TRUE(Press(tab));
    Run(0.1);
    std::vector<GameObject*> items;
    for (const auto& b : shop->ActiveStoreButtons()) items.push_back(b->gameObject());
    check(tab, shop->transform()->Find("ItemsScrollRect")->gameObject(), items, boxOf(panel->gameObject()));
  }
  ASSERT_TRUE(Press("CloseButton"));
  Run(0.3);
  auto* picks = Open<FormationScreen>();
  Run(0.3);
  ASSERT_NE(picks, nullptr);
  std::vector<GameObject*> items;
  for (const auto& b : picks->FormationButtons()) items.push_back(b->gameObject());
  // The formation screen's list has no panel of its own in this check, so the whole screen serves
  // as the outer box.
  check("formations", picks->transform()->Find("FormationScrollRect")->gameObject(), items, screenBox);
}

// Tests a pooled shop button alone, with its own runtime. While the item is not owned its price of
// 120 stays whether it is selected or not; buying it changes the label only at the next selection,
// after which it alternates between the selected and the use text.
TEST(MenuButtonItems, PricesUseAndSelectedFollowOwnership) {
  Engine::Runtime rt{Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()}};
  View::RegisterPooledViewTemplates(rt.Templates());
  auto* b = Engine::Instantiate(View::StoreButtonView::TemplatePath)->GetComponent<View::StoreButtonView>();
  Data::CupData cup;
  cup.Price = 120;
  struct Step {
    std::function<void()> act;
    const char* text;
  };
  b->Setup(5, false, false, {0.5f, 0.5f, 0.5f, 0.5f}, cup);
  for (const Step& s :
       {Step{[&] { b->Select(); }, "120"}, Step{[&] { b->Unselect(); }, "120"}, Step{[&] { b->Buy(); }, "120"},
        Step{[&] { b->Select(); }, "SELECTED"}, Step{[&] { b->Unselect(); }, "USE"}}) {
    s.act();
    EXPECT_EQ(b->ButtonParts().priceText->text(), s.text);
  }
  EXPECT_EQ(b->ButtonParts().shadow->color(), (Engine::Color{0.45f, 0.45f, 0.45f, 0.55f}));
  int clicks = 0;
  b->ButtonParts().button->Click();  // no subscriber: nothing
  int token = View::StoreButtonView::OnClicked.Add([&](int id, View::StoreButtonView* v) {
    EXPECT_EQ(id, 5);
    EXPECT_EQ(v, b);
    ++clicks;
  });
  // Setting up an item that is already chosen raises the click event by itself, which is how a
  // list learns its current item. Together with the direct call below that makes two events.
  b->Setup(5, true, true, {1, 1, 1, 1}, cup);  // the chosen item reports itself
  b->OnButtonClicked();
  View::StoreButtonView::OnClicked.Remove(token);
  EXPECT_EQ(clicks, 2);
}

// ---- tournament screens ------------------------------------------------------------------------

class TournamentTest : public ScreensTest {
 protected:
  // A card counts as revealed when the name is shown and the question mark is gone; either one
  // alone would be a card in an in-between state.
  static bool Revealed(View::MatchUpView* card) {
    return card && card->CardParts().firstCompetitorNickname->gameObject()->activeSelf() &&
           !card->CardParts().questionObject->activeSelf();
  }
};

// Entering costs 200. With 150 coins nothing is taken, a notice appears and the tournament stays
// at round 0; with 250 the balance falls to 50 and round 1 begins.
TEST_F(TournamentTest, EnterPaysTheFeeOnceAndRevealsTheFirstRound) {
  struct Case {
    int balance;
    bool entered;
    int after;
    const char* notice;
  };
  for (const Case& c : {Case{150, false, 150, "Not Enough Coin!"}, Case{250, true, 50, ""}}) {
    SCOPED_TRACE(c.balance);
    Build(2);
    coins->SetCurrentCoinAmount(c.balance);
    auto* screen = Open<TournamentScreen>();
    Run(0.4);
    EXPECT_EQ(TextOf(screen, "PrizeText"), "PRIZE 1000");
    EXPECT_EQ(TextOf(screen, "RankNameText"), "ROOKIE");
    EXPECT_EQ(TextOf(screen, "EnterFeeText"), "200");
    EXPECT_FALSE(Shown(Find(screen, "StartButton")));
    EXPECT_FALSE(Revealed(screen->Card(1, 0)));
    ASSERT_TRUE(Press("EnterButton"));
    // Without protection this press would start a second payment. The expected balance of 50 is
    // one fee taken from 250.
    Press("EnterButton");  // a second press while the first is under way
    EXPECT_EQ(coins->CurrentCoinAmount(), c.after);
    EXPECT_EQ(Notice(), c.notice);
    Run(0.3);
    EXPECT_EQ(tournament->CurrentRound, c.entered ? 1 : 0);
    EXPECT_EQ(Shown(Find(screen, "StartButton")), c.entered);
    EXPECT_EQ(Shown(Find(screen, "EnterButton")), !c.entered);
    EXPECT_FALSE(Revealed(screen->Card(1, 0))) << "cards appear after 0.5 to 0.75 s";
    // 1.1 s after the press is past the longest reveal delay of 0.75 s, so the four first-round
    // cards must be open while the later rounds still show their question marks.
    Run(0.8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Revealed(screen->Card(1, i)), c.entered) << i;
    EXPECT_FALSE(Revealed(screen->Card(2, 0)));
    EXPECT_FALSE(Revealed(screen->Card(3, 0)));
    if (c.entered) {
      // The player stands first on the first card, with the name coloured to set it apart.
      EXPECT_EQ(screen->Card(1, 0)->CardParts().firstCompetitorNickname->text(), "Me");
      Engine::Color green = screen->Card(1, 0)->CardParts().firstCompetitorNickname->color();
      EXPECT_FLOAT_EQ(green.g, 0.9f);
    }
  }
}

// Plays one tournament round by hand: enter, search, win, and back to the bracket in round 2. No
// router runs in this fixture, so the test ends the level and opens the round-win screen itself.
TEST_F(TournamentTest, ARoundIsPlayedWonAndTheBracketShowsTheNextOne) {
  Build(2);
  coins->SetCurrentCoinAmount(500);
  auto* screen = Open<TournamentScreen>();
  Run(0.4);
  ASSERT_TRUE(Press("EnterButton"));
  Run(1.2);
  ASSERT_TRUE(Press("StartButton"));
  Run(0.3);
  EXPECT_EQ(Top(), "MatchUpScreen");
  EXPECT_EQ(TextOf(popups->Get<MatchUpScreen>(), "InfoText"), "SEARCHING...");
  // 2.3 s after Start is past the longest search of 1.75 s, so the level must be running in
  // tournament mode.
  Run(2.0);
  ASSERT_TRUE(w.level->IsDuringLevel);
  EXPECT_EQ(w.level->CurrentGameModeType, Data::GameMode::Tournament);
  w.level->EndLevel(true);
  Open<RoundWinScreen>();
  Run(0.4);
  ASSERT_TRUE(Press("NextMatchButton"));
  Run(0.5);
  EXPECT_EQ(tournament->CurrentRound, 2);
  ASSERT_EQ(Top(), "TournamentScreen");
  screen = popups->Get<TournamentScreen>();
  EXPECT_TRUE(Shown(Find(screen, "StartButton")));
  Run(1.0);
  // A finished pairing may be shown as plainly revealed or with one of its names crossed out, so
  // any of the three states is accepted here. The player's own card is checked exactly below.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Revealed(screen->Card(1, i)) ||
                screen->Card(1, i)->CardParts().firstCompetitorCross->gameObject()->activeSelf() ||
                screen->Card(1, i)->CardParts().secondCompetitorCross->gameObject()->activeSelf());
  // The player won the first pairing: the opponent's name is crossed out.
  EXPECT_TRUE(screen->Card(1, 0)->CardParts().secondCompetitorCross->gameObject()->activeSelf());
  EXPECT_FALSE(screen->Card(1, 0)->CardParts().firstCompetitorCross->gameObject()->activeSelf());
  EXPECT_TRUE(Revealed(screen->Card(2, 0)));
  EXPECT_TRUE(Revealed(screen->Card(2, 1)));
  EXPECT_FALSE(Revealed(screen->Card(3, 0)));
  EXPECT_EQ(ads.interstitialChecks, 1) << "the round-win screen asked as it closed";
}

// A paid video replays the same round against the same opponent; without it the player can give
// up, which ends the tournament and returns to the start screen. An unknown round number gives an
// empty text.
TEST_F(TournamentTest, RoundLoseNamesTheRoundAndReplaysItForAPaidVideo) {
  EXPECT_STREQ(RoundLoseScreen::RoundText(1), "AT QUARTER FINAL");
  EXPECT_STREQ(RoundLoseScreen::RoundText(2), "AT SEMI FINAL");
  EXPECT_STREQ(RoundLoseScreen::RoundText(3), "AT FINAL");
  EXPECT_STREQ(RoundLoseScreen::RoundText(0), "");
  struct Case {
    bool paid;
    bool replaying;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.paid);
    Build(2);
    tournament->Setup();
    tournament->MoveToNextRound();  // the semi final
    // Remembered before the replay, because a new search must not draw another opponent for a
    // round that is being repeated.
    auto opponent = tournament->CurrentOpponent();
    ads.placements.clear();
    auto* lose = Open<RoundLoseScreen>();
    Run(0.4);
    EXPECT_EQ(TextOf(lose, "RoundText"), "AT SEMI FINAL");
    EXPECT_FALSE(Shown(Find(lose, "GiveUpButton")));
    ASSERT_TRUE(Press("ReviveButton"));
    EXPECT_FALSE(Press("ReviveButton"));
    EXPECT_EQ(ads.placements, std::vector<std::string>{"Round Lose Screen - Revive"});
    ads.Answer(c.paid);
    Run(0.3);
    EXPECT_EQ(matchUp->IsDuringSearch, c.replaying);
    EXPECT_EQ(tournament->CurrentRound, 2);
    if (c.replaying) {
      EXPECT_EQ(matchUp->CurrentCompetitor, opponent);
    } else {
      // The give-up button comes late, so a refused video is followed by a wait before it can be
      // pressed.
      Run(3.0);
      EXPECT_TRUE(Shown(Find(lose, "GiveUpButton")));
      ASSERT_TRUE(Press("GiveUpButton"));
      Run(0.3);
      EXPECT_EQ(tournament->CurrentRound, 0);
      EXPECT_EQ(Top(), "StartScreen");
    }
  }
}

// Setup starts in round 1 and two moves lead to the final. Winning it pays the prize of the rank
// that was played, 1000, even though the player's current rank has moved on to the next one.
TEST_F(TournamentTest, TheWonFinalPaysTheWonRankOnceAndClearsTheBracket) {
  Build(2);
  tournament->Setup();
  tournament->MoveToNextRound();
  tournament->MoveToNextRound();
  tournament->LoadRound();
  tournament->StartRound();
  w.level->EndLevel(true);
  ASSERT_TRUE(tournament->FinishedRank);
  int before = coins->CurrentCoinAmount();
  auto* win = Open<TournamentWinScreen>();
  Run(0.4);
  EXPECT_EQ(TextOf(win, "PrizeAmountText"), "PRIZE 1000");
  ASSERT_TRUE(Press("ClaimButton"));
  // Claims a second time while the screen is closing; the prize must not be paid twice.
  win->OnClaimButtonClicked();
  EXPECT_EQ(coins->CurrentCoinAmount() - before, 1000);
  Run(0.3);
  EXPECT_EQ(tournament->CurrentRound, 0);
  EXPECT_EQ(Top(), "StartScreen");
  EXPECT_EQ(tournament->CurrentRank()->Name, "Pro") << "the next tournament uses the next rank";
}

// Marks a winner at once and with an animation, on one and the same card. Enabling the card before
// each case restores its bright colours, and disabling it afterwards must hide both crosses and
// bring the question mark back.
TEST_F(ScreensTest, ABracketCardMarksItsLoserAndHidesTheCrossesWhenDisabled) {
  Build(1);
  GameObject* holder = Engine::UI::CreateUIObject("Holder", canvas->transform());
  View::MatchUpView* card = View::BuildMatchUpView(holder, "Card", {0, 0});
  Data::MatchUpData pairing(std::make_shared<Data::CompetitorData>("Ann"),
                            std::make_shared<Data::CompetitorData>("Bob"));
  card->Setup(pairing);
  const auto& p = card->CardParts();
  EXPECT_EQ(p.secondCompetitorNickname->text(), "Bob");
  struct Case {
    bool firstWon;
    float duration;
  };
  for (const Case& c : {Case{true, 0.0f}, Case{false, 0.0f}, Case{true, 0.75f}}) {
    SCOPED_TRACE(std::to_string(c.firstWon) + " " + std::to_string(c.duration));
    card->Enable(true);
    EXPECT_EQ(p.firstCompetitorBg->color(), card->_firstCompetitorEnableColor);
    card->SetWinner(c.firstWon, c.duration);
    Engine::UI::Image* crossed = c.firstWon ? p.secondCompetitorCross : p.firstCompetitorCross;
    Engine::UI::Image* spared = c.firstWon ? p.firstCompetitorCross : p.secondCompetitorCross;
    EXPECT_TRUE(crossed->gameObject()->activeSelf());
    EXPECT_FALSE(spared->gameObject()->activeSelf());
    if (c.duration > 0) {
      EXPECT_EQ(crossed->transform()->localScale().x, 0.0f) << "grows from zero width";
      // At 0.4 s the 0.75 s fade is still under way, and at 0.9 s it must have arrived at the
      // disabled colours.
      Run(0.4);
      EXPECT_NE(p.firstCompetitorBg->color(), card->_firstCompetitorDisableColor) << "still fading";
      Run(0.5);
    }
    EXPECT_EQ(crossed->transform()->localScale().x, 1.0f);
    EXPECT_EQ(p.firstCompetitorBg->color(), card->_firstCompetitorDisableColor);
    EXPECT_EQ(p.secondCompetitorBg->color(), card->_secondCompetitorDisableColor);
    card->Enable(false);
    EXPECT_FALSE(p.firstCompetitorCross->gameObject()->activeSelf());
    EXPECT_FALSE(p.secondCompetitorCross->gameObject()->activeSelf());
    EXPECT_TRUE(p.questionObject->activeSelf());
    EXPECT_FALSE(p.firstCompetitorNickname->gameObject()->activeSelf());
  }
  // The competitor index starts at 0, so 1 colours the second name. Index 2 names nobody and must
  // not recolour the first.
  card->ChangeCompetitorColor(1, Engine::Color{0, 1, 0, 1});
  card->ChangeCompetitorColor(2, Engine::Color{1, 0, 0, 1});
  EXPECT_EQ(p.secondCompetitorNickname->color(), (Engine::Color{0, 1, 0, 1}));
  EXPECT_NE(p.firstCompetitorNickname->color(), (Engine::Color{1, 0, 0, 1}));
}

// ---- settings, flags, rate-us -------------------------------------------------------------------

TEST_F(ScreensTest, TheSettingsPrivacyEntriesSayWhatTheyOpen) {
  Build(1);
  auto* settings = Open<SettingsScreen>();
  Run(0.3);
  // Each pair ties a button to the label constant it should carry, and the text is looked for on
  // the button's children.
  for (const auto& [button, label] : {std::pair{"ConsentSettingsButton", SettingsScreen::ConsentButtonLabel},
                                      std::pair{"PrivacySettingsButton", SettingsScreen::PrivacyButtonLabel}}) {
    SCOPED_TRACE(button);
    Button* b = Find(settings, button);
    ASSERT_NE(b, nullptr);
    Text* text = b->gameObject()->GetComponentInChildren<Text>(true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), label);
    EXPECT_FALSE(text->text().empty());
  }
}

// Menus opened over the start screen: their controls stand on an opaque panel drawn under them.
TEST_F(ScreensTest, MenuControlsStandOnTheirOpaquePanel) {
  struct Case {
    const char* panel;
    std::function<PopupBase*()> open;
    std::vector<const char*> controls;
  };
  // The open functions return the common popup type, because the two screens are different types
  // and the loop treats them alike.
  const Case cases[] = {
      {"SettingsPanel",
       [&]() -> PopupBase* { return Open<SettingsScreen>(); },
       {"VibrationLabel", "VibrationToggle", "ConsentSettingsButton", "PrivacySettingsButton", "NoInternetWidget",
        "BackButton"}},
      {"RateUsPanel",
       [&]() -> PopupBase* { return Open<RateUsScreen>(); },
       {"Star0", "Star1", "Star2", "Star3", "Star4", "CloseButton"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    Build(1);
    PopupBase* screen = c.open();
    Run(0.3);
    ASSERT_NE(screen, nullptr);
    Engine::Transform* panel = screen->transform()->Find(c.panel);
    ASSERT_NE(panel, nullptr);
    auto* image = panel->gameObject()->GetComponent<Engine::UI::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color().a, 1.0f) << "what lies under the screen must not show between its controls";
    auto p = Engine::UI::RectTransform::Of(panel->gameObject())->GetWorldCorners();
    for (const char* name : c.controls) {
      SCOPED_TRACE(name);
      Engine::Transform* control = screen->transform()->Find(name);
      ASSERT_NE(control, nullptr);
      EXPECT_LT(panel->GetSiblingIndex(), control->GetSiblingIndex()) << "the panel is drawn first";
      auto r = Engine::UI::RectTransform::Of(control->gameObject())->GetWorldCorners();
      // The whole rectangle of a control has to lie inside the panel, not just its centre.
      EXPECT_TRUE(r[0].x >= p[0].x && r[0].y >= p[0].y && r[2].x <= p[2].x && r[2].y <= p[2].y)
          << r[0].x << ", " << r[0].y << " .. " << r[2].x << ", " << r[2].y << " off the panel " << p[0].x << ", "
          << p[0].y << " .. " << p[2].x << ", " << p[2].y;
    }
  }
}

// Runs the switch from both stored states. Turning vibration on gives one pulse as feedback,
// turning it off gives none, and the stored switch ends up opposite to where it began.
TEST_F(ScreensTest, SettingsShowTheStoredVibrationSwitchAndAClickFlipsAndStoresIt) {
  auto vibrator = std::make_shared<Vennik::RecordingVibrator>();
  Vennik::Vibration::SetVibrator(vibrator);
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    Build(1);
    Vennik::Vibration::Enable(stored);
    // Anything recorded while the starting state was being set is thrown away, so only the click's
    // own pulse is counted.
    vibrator->ClearPulses();
    auto* settings = Open<SettingsScreen>();
    Run(0.3);
    auto* toggle = Find<Vennik::UI::Toggle>(settings, "VibrationToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->IsOn(), stored);
    EXPECT_FALSE(toggle->IsDuringAnimation()) << "shown without a slide";
    EXPECT_FALSE(Shown(Find(settings, "PrivacySettingsButton"))) << "no consent manager runs here";
    ASSERT_TRUE(Engine::UI::EventSystem::Current().Click(toggle->gameObject()));
    Run(0.5);
    EXPECT_EQ(Vennik::Vibration::IsActive(), !stored);
    EXPECT_EQ(vibrator->Pulses().size(), stored ? 0u : 1u) << "one pulse when it turns on";
    ASSERT_TRUE(Press("BackButton"));
    Run(0.3);
    EXPECT_EQ(popups->Get<SettingsScreen>(), nullptr);
  }
  // The vibrator is set globally, so the recorder is taken out again before the next test.
  Vennik::Vibration::SetVibrator(nullptr);
}

// A third flag is added to the two of the test world, picked on the flag screen, and must appear
// at once in the record, on the start screen beneath and in a freshly loaded copy of the data.
TEST_F(ScreensTest, AFlagPickIsStoredAndShownOnTheStartScreenAtOnce) {
  w.flags.Flags.push_back(Data::Sprite{"Flags/FR"});
  Build(1);
  auto* start = Open<StartScreen>();
  Run(0.3);
  ASSERT_TRUE(Press("FlagButton"));
  Run(0.4);
  ASSERT_EQ(Top(), "FlagScreen");
  auto* flags = popups->Get<FlagScreen>();
  ASSERT_EQ(flags->ActiveFlagButtons().size(), 3u);
  auto* third = flags->ActiveFlagButtons()[2].Get();
  EXPECT_EQ(third->FlagSprite().Path, "Flags/FR");
  ASSERT_TRUE(Engine::UI::EventSystem::Current().Click(third->gameObject()));
  EXPECT_EQ(w.user->Earning().FlagIndex, 2);
  EXPECT_EQ(start->FlagImage()->sprite(), "Flags/FR");
  Data::User::UserDataController reread(w.defaults, w.flags, "English");
  EXPECT_EQ(reread.Earning().FlagIndex, 2) << "saved";
  Run(0.4);
  EXPECT_EQ(Top(), "StartScreen");
  EXPECT_FALSE(third->gameObject()->activeSelf()) << "back in the pool";

  // A picture the catalogue lacks keeps the stored index.
  Open<FlagScreen>();
  Run(0.4);
  // The picture is not among the known flags, so there is no index to store and the earlier pick
  // of 2 must remain.
  View::FlagButtonItemView::OnClicked.Invoke(Data::Sprite{"Flags/XX"});
  EXPECT_EQ(w.user->Earning().FlagIndex, 2);
}

// Flag buttons come back from the pool on every opening: each later opening is pressable and a
// pick closes it again.
TEST_F(ScreensTest, TheFlagScreenReopensWithPressableFlags) {
  w.flags.Flags.push_back(Data::Sprite{"Flags/FR"});
  Build(1);
  Open<StartScreen>();
  Run(0.3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Press("FlagButton"));
    Run(0.4);
    ASSERT_EQ(Top(), "FlagScreen");
    auto* flags = popups->Get<FlagScreen>();
    ASSERT_EQ(flags->ActiveFlagButtons().size(), 3u);
    for (const auto& h : flags->ActiveFlagButtons()) {
      auto* b = h.Get();
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->gameObject()->activeInHierarchy());
      EXPECT_EQ(b->transform()->parent()->gameObject()->name(), "Container");
    }
    // The picks run 1, 2, 0 over the three rounds, so each flag is chosen once and every pick
    // differs from the one before it.
    const int pick = (round + 1) % 3;
    auto* chosen = flags->ActiveFlagButtons()[pick].Get();
    ASSERT_TRUE(Engine::UI::EventSystem::Current().Click(chosen->gameObject()));
    EXPECT_EQ(w.user->Earning().FlagIndex, pick);
    Run(0.4);
    ASSERT_EQ(Top(), "StartScreen") << "a pick leaves the flag screen";
    EXPECT_FALSE(chosen->gameObject()->activeSelf()) << "back in the pool";
  }
}

TEST_F(ScreensTest, RateUsFillsTheStarsUpToThePickAndCloses) {
  struct Case {
    int star;
    const char* sprites;  // F full, E empty
    double closedBy;
  };
  // Stars are counted from 0, so star 2 fills three of the five. Picks below the last star leave
  // the screen open for 0.4 s, while the last star closes it within 0.25 s.
  for (const Case& c : {Case{2, "FFFEE", 0.6}, Case{4, "FFFFF", 0.25}}) {
    SCOPED_TRACE(c.star);
    Build(1);
    auto* rate = Open<RateUsScreen>();
    Run(0.2);
    EXPECT_FALSE(Shown(Find(rate, "CloseButton")));
    Run(1.2);
    EXPECT_TRUE(Shown(Find(rate, "CloseButton")));
    ASSERT_TRUE(Press("Star" + std::to_string(c.star)));
    // Puts the five sprites into one string, so a wrong star shows up by its position in a failure
    // message.
    std::string shown;
    for (int i = 0; i < 5; ++i)
      shown += Find(rate, "Star" + std::to_string(i))->gameObject()->GetComponent<Engine::UI::Image>()->sprite() ==
                       "UI/StarFull"
                   ? "F"
                   : "E";
    EXPECT_EQ(shown, c.sprites);
    if (c.star != 4) {
      Run(0.3);
      EXPECT_NE(popups->Get<RateUsScreen>(), nullptr) << "closes 0.4 s later";
    }
    Run(c.closedBy);
    EXPECT_EQ(popups->Get<RateUsScreen>(), nullptr);
  }
}

// ---- through the router ------------------------------------------------------------------------

class RouterFlowTest : public ScreensTest {
 protected:
  void BuildWithRouter(int house) {
    Build(house);
    // The router opens the match-up screen itself.
    w.bus.Unsubscribe(searchSubscription);
    searchSubscription = {};
    router =
        std::make_unique<Controller::UI::UiController>(w.bus, w.settings, *popups, *tournament, *w.level, *w.bonus);
    // Records the name of the current screen at each opening. The tests compare the whole sequence
    // at the end, so an extra or repeated screen is caught as well as a missing one.
    openedToken = popups->OnOpened.Add([this](std::type_index) {
      if (PopupBase* p = popups->CurrentPopup()) opened.push_back(p->name());
    });
  }
  void TearDown() override {
    // The router refers to the popup manager and the controllers, so it goes before the base class
    // removes them.
    router.reset();
    ScreensTest::TearDown();
  }
  // Waits (up to `limit` seconds) until `name` is the current screen and `button` on it shows.
  bool WaitFor(const std::string& name, const std::string& button = "", double limit = 6.0) {
    // Polls in steps of 0.05 s and wants the screen to have finished opening, since a button may
    // already be active during the opening animation. The limit of 6 s keeps a screen that never
    // comes from hanging the test.
    for (double t = 0; t < limit; t += 0.05) {
      PopupBase* top = popups->CurrentPopup();
      if (Top() == name && !top->IsOpening() && (button.empty() || Shown(Find(top, button)))) return true;
      Run(0.05);
    }
    return false;
  }
  std::unique_ptr<Controller::UI::UiController> router;
  std::vector<std::string> opened;
  int openedToken = 0;
};

// Fires game signals and presses buttons while the router opens all screens: a win that leads to
// the next match, then a defeat where the revive countdown runs out. The record must show nine
// openings in this order.
TEST_F(RouterFlowTest, AWonAndALostQuickMatchFromTheStartScreen) {
  w.settings.ReviveEnabled = true;
  w.settings.NextMatchButtonEnableDuration = 0.5f;
  BuildWithRouter(2);
  w.bus.Fire<Signals::GameStartedSignal>();
  ASSERT_TRUE(WaitFor("StartScreen", "PlayButton"));
  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_TRUE(WaitFor("InGameScreen"));
  EXPECT_TRUE(w.level->IsDuringLevel);
  int before = coins->CurrentCoinAmount();
  w.bus.Fire(EnemyDefeatedSignal(nullptr));
  EXPECT_EQ(popups->Get<InGameScreen>(), nullptr) << "closed at once";
  // 1.4 s lies just before the win screen is due, so the stack must still be empty.
  Run(1.4);
  EXPECT_EQ(Top(), "none") << "the win screen waits 1.5 s";
  ASSERT_TRUE(WaitFor("WinScreen", "NextMatchButton"));
  EXPECT_EQ(coins->CurrentCoinAmount() - before, 70);
  ASSERT_TRUE(Press("NextMatchButton"));
  ASSERT_TRUE(WaitFor("InGameScreen"));
  w.bus.Fire<PlayerDefeatedSignal>();
  ASSERT_EQ(Top(), "ReviveScreen");
  // Nobody presses Revive: the countdown gives up and the level ends lost.
  ASSERT_TRUE(WaitFor("FailScreen", "HomeButton"));
  EXPECT_FALSE(w.level->IsDuringLevel);
  ASSERT_TRUE(Press("HomeButton"));
  ASSERT_TRUE(WaitFor("StartScreen"));
  EXPECT_EQ(opened,
            (std::vector<std::string>{"StartScreen", "MatchUpScreen", "InGameScreen", "WinScreen", "MatchUpScreen",
                                      "InGameScreen", "ReviveScreen", "FailScreen", "StartScreen"}));
  EXPECT_EQ(ads.interstitialChecks, 2) << "each result screen asked as it closed";
}

// The video lasts 8 s, longer than the whole countdown, and must still lead back into the running
// level. The level-end counter shows that the defeat did not finish the match, and that the later
// win finishes it once.
TEST_F(RouterFlowTest, ARevivePaidByAVideoPlaysTheLevelOn) {
  w.settings.ReviveEnabled = true;
  BuildWithRouter(2);
  int revived = 0, gaveUp = 0, ended = 0;
  auto s1 = w.bus.Subscribe<PlayerRevivedSignal>([&] { ++revived; });
  auto s2 = w.bus.Subscribe<PlayerGaveUpSignal>([&] { ++gaveUp; });
  auto s3 = w.bus.Subscribe<LevelEndedSignal>([&] { ++ended; });
  w.bus.Fire<Signals::GameStartedSignal>();
  ASSERT_TRUE(WaitFor("StartScreen", "PlayButton"));
  ASSERT_TRUE(Press("PlayButton"));
  ASSERT_TRUE(WaitFor("InGameScreen"));
  w.bus.Fire<PlayerDefeatedSignal>();
  ASSERT_TRUE(WaitFor("ReviveScreen", "ReviveButton"));
  ASSERT_TRUE(Press("ReviveButton"));
  EXPECT_EQ(ads.placements.back(), "Revive Screen - Revive");
  // The video takes longer than the countdown: the countdown waits for it.
  Run(8.0);
  EXPECT_EQ(Top(), "ReviveScreen");
  EXPECT_EQ(gaveUp, 0);
  ads.Answer(true);
  ASSERT_TRUE(WaitFor("InGameScreen"));
  EXPECT_EQ(revived, 1);
  EXPECT_EQ(gaveUp, 0);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(w.level->IsDuringLevel) << "the level plays on";
  // Waits longer than a full countdown after the revive, so a timer left running would have shown
  // itself as a give-up.
  Run(6.0);
  EXPECT_EQ(Top(), "InGameScreen") << "no late give-up";
  // And still ends by its result.
  w.bus.Fire(EnemyDefeatedSignal(nullptr));
  ASSERT_TRUE(WaitFor("WinScreen"));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(revived, 1);
  EXPECT_EQ(gaveUp, 0);
  w.bus.Unsubscribe(s1);
  w.bus.Unsubscribe(s2);
  w.bus.Unsubscribe(s3);
}

// Covers a tournament through the router: the fee of 200 leaves 100 of 300 coins, the first round
// is won, and the second is given up. The bracket screen is opened again between the rounds and
// the second round is started without entering anew.
TEST_F(RouterFlowTest, ATournamentMatchFromTheStartScreenToTheNextRound) {
  BuildWithRouter(2);
  coins->SetCurrentCoinAmount(300);
  w.bus.Fire<Signals::GameStartedSignal>();
  ASSERT_TRUE(WaitFor("StartScreen", "TournamentButton"));
  ASSERT_TRUE(Press("TournamentButton"));
  ASSERT_TRUE(WaitFor("TournamentScreen", "EnterButton"));
  ASSERT_TRUE(Press("EnterButton"));
  ASSERT_TRUE(WaitFor("TournamentScreen", "StartButton"));
  EXPECT_EQ(coins->CurrentCoinAmount(), 100);
  ASSERT_TRUE(Press("StartButton"));
  ASSERT_TRUE(WaitFor("InGameScreen"));
  EXPECT_EQ(w.level->CurrentGameModeType, Data::GameMode::Tournament);
  Run(0.1);
  EXPECT_FALSE(popups->Get<InGameScreen>()->HouseProgressBar()->activeSelf());
  w.bus.Fire(EnemyDefeatedSignal(nullptr));
  ASSERT_TRUE(WaitFor("RoundWinScreen", "NextMatchButton"));
  ASSERT_TRUE(Press("NextMatchButton"));
  ASSERT_TRUE(WaitFor("TournamentScreen", "StartButton"));
  EXPECT_EQ(tournament->CurrentRound, 2);
  ASSERT_TRUE(Press("StartButton"));
  ASSERT_TRUE(WaitFor("InGameScreen"));
  // The give-up signal is fired directly, without a defeat, so no revive screen appears in the
  // expected sequence.
  w.bus.Fire<PlayerGaveUpSignal>();
  ASSERT_TRUE(WaitFor("RoundLoseScreen", "GiveUpButton"));
  EXPECT_EQ(TextOf(popups->CurrentPopup(), "RoundText"), "AT SEMI FINAL");
  ASSERT_TRUE(Press("GiveUpButton"));
  ASSERT_TRUE(WaitFor("StartScreen"));
  EXPECT_EQ(tournament->CurrentRound, 0);
  EXPECT_EQ(opened, (std::vector<std::string>{"StartScreen", "TournamentScreen", "MatchUpScreen", "InGameScreen",
                                              "RoundWinScreen", "TournamentScreen", "MatchUpScreen", "InGameScreen",
                                              "RoundLoseScreen", "StartScreen"}));
}

}  // namespace
}  // namespace Core::UI::Screen

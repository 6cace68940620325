/*
 * Runs three gift popups: a box of coins, a cup or skin from the store, and a formation. A claim
 * button asks for a rewarded video, whose callback learns whether it paid. If the screen is still
 * open the callback goes on with the reveal; if it is closing or gone, the reward goes straight
 * through the controllers. For that, callbacks carry a screen handle, copied controller pointers
 * and a token for the lifetime of the services. The formation popup can also give its prize free
 * on opening, with no video.
 */
#include "meta/screens/gift_screens.h"

#include "engine/core/transform.h"
#include "engine/prefs/preferences_store.h"
#include "engine/tween/tween.h"
#include "framework/popups/animation_strategies.h"
#include "framework/prefs/preference_extensions.h"
#include "framework/routines/routine_manager.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"
#include "meta/store/formation_controller.h"
#include "meta/store/reward_controller.h"
#include "meta/store/store_controller.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::PopupSystem::Scripts::SubtleAnimationStrategy;

namespace {

// Makes a new object per call, so the screens share the settings but not one strategy instance.
std::shared_ptr<SubtleAnimationStrategy> Subtle() { return std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f); }

// Ignores null, so a layout that lacks an object still runs the rest of its steps.
void Show(Engine::GameObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

// Shows `o` growing from scale 0 back to its template scale.
void GrowIn(Engine::GameObject* o, float duration) {
  if (!o) return;
  o->SetActive(true);
  // Read before the scale is zeroed, because it is the target of the tween. Call this with the
  // object at its full size: started halfway through an earlier growth, at 0.5, it would settle at
  // 0.5.
  Engine::Vector3 scale = o->transform()->localScale();
  o->transform()->SetLocalScale({0, 0, 0});
  Engine::Tweens::Scale(o->transform(), scale, duration);
}

// Shrinks the claim button away, then runs `then` while the screen lives.
template <class T>
void ShrinkClaim(T* screen, Engine::UI::Button* claim, std::function<void(T&)> then) {
  // Wrapped once, so the immediate path and the tween path get the same check that the screen is
  // alive.
  auto next = WhileLive<T>(screen, std::move(then));
  if (!claim) {
    next();
    return;
  }
  // Blocks taps during the half second in which the button is still visible but shrinking.
  claim->SetInteractable(false);
  Engine::Tweens::Scale(claim->transform(), 0.0f, 0.5f).OnComplete(next);
}

}  // namespace

// ---- coin gift ---------------------------------------------------------------------------------

void GiftScreen::Construct(IScreenAds* adsController, Controller::Game::RewardController& rewardController,
                           Controller::Game::CurrencyController& currencyController) {
  // The pointers are not owned. adsController may be null, and a claim then counts as unpaid.
  _adsController = adsController;
  _rewardController = &rewardController;
  _currencyController = &currencyController;
}

void GiftScreen::SetReferences(const References& r) {
  _giftPanel = Engine::Handle<Engine::GameObject>(r.giftPanel);
  _coinAmountText = Engine::Handle<Engine::UI::Text>(r.coinAmountText);
  _giftIdle = Engine::Handle<Engine::GameObject>(r.giftIdle);
  _giftOpenAnimator = Engine::Handle<Engine::Animator>(r.giftOpenAnimator);
  _claimButton = Engine::Handle<Engine::UI::Button>(r.claimButton);
  _loseItButton = Engine::Handle<Engine::UI::Button>(r.loseItButton);
}

void GiftScreen::Awake() { SetAnimationStrategy(Subtle()); }

// Sets the layout before the claim: the closed box is visible, while the opening box, the coin
// panel and the lose-it button wait for their moment.
void GiftScreen::Start() {
  if (auto* a = _giftOpenAnimator.Get()) a->gameObject()->SetActive(false);
  SetShown(_loseItButton.Get(), false);
  Show(_giftPanel.Get(), false);
  Show(_giftIdle.Get(), true);
}

void GiftScreen::OnOpened() {
  Popup<GiftScreen>::OnOpened();
  // The way out without a reward appears after 2 seconds. The flag is tested again when the time
  // is up, so the button does not come back over a gift already claimed.
  _loseItEnableRoutine = RoutineManager::DoAfterGivenTime(2.0f, WhileLive<GiftScreen>(this, [](GiftScreen& s) {
                                                            if (!s._claimed) SetShown(s._loseItButton.Get(), true);
                                                          }));
}

void GiftScreen::OnCloseBegan() {
  Popup<GiftScreen>::OnCloseBegan();
  RoutineManager::StopChildRoutine(_loseItEnableRoutine);
}

void GiftScreen::OnClaimButtonClicked() {
  // _isAdFinished is false while a video is pending, so a second tap cannot ask for another one.
  if (!_isAdFinished || _claimed || IsClosing()) return;
  _isAdFinished = false;
  Controller::Game::RewardController* rewards = _rewardController;
  Controller::Game::CurrencyController* coins = _currencyController;
  auto callback = [self = Engine::Handle<GiftScreen>(this), rewards, coins,
                   services = ServicesLifetime(this)](bool paid) {
    GiftScreen* s = self.Get();
    if (!s || s->IsClosing()) {
      // Too late for the box to open: the coins are paid all the same.
      if (paid && (!s || !s->_claimed) && rewards && coins && !services.expired())
        coins->IncreaseCoin(rewards->GetCoinPrize());
      // Remembers the payment, so a repeated callback on the closing screen adds nothing.
      if (s) s->_claimed = paid || s->_claimed;
      return;
    }
    // Reset before the paid check, so the player can tap claim again after a video that did not
    // pay.
    s->_isAdFinished = true;
    if (!paid || s->_claimed) return;
    // Set before the animation starts: from here on the lose-it button no longer closes the screen
    // and another callback has no effect.
    s->_claimed = true;
    SetShown(s->_loseItButton.Get(), false);
    RoutineManager::StopChildRoutine(s->_loseItEnableRoutine);
    // The coins are not added here but in OpenBox, once the button has shrunk away.
    ShrinkClaim<GiftScreen>(s, s->_claimButton.Get(), [](GiftScreen& g) { g.OpenBox(); });
  };
  if (_adsController)
    _adsController->ShowRewardedAd(ClaimPlacement, callback);
  else
    callback(false);
}

// Swaps the closed box for the animated one, pays the coins, shows the amount and closes the
// screen. Both delays count from the same fixed step: at 0.5 seconds the panel starts a growth of
// 0.25 seconds, and at 3 seconds the screen closes, leaving the full-size amount visible for about
// 2.25 seconds.
void GiftScreen::OpenBox() {
  SetShown(_claimButton.Get(), false);
  Show(_giftIdle.Get(), false);
  if (auto* a = _giftOpenAnimator.Get()) a->gameObject()->SetActive(true);
  // The animator's object has only just been activated, so the trigger waits one fixed step
  // instead of being set in the same call.
  RoutineManager::DoAfterFixedStep(WhileLive<GiftScreen>(this, [](GiftScreen& s) {
    if (auto* a = s._giftOpenAnimator.Get()) a->SetTrigger(Open);
    // Read once and passed on, so the amount shown is the amount paid even if the controller's
    // next prize differs.
    int prize = s._rewardController ? s._rewardController->GetCoinPrize() : 0;
    if (s._currencyController) s._currencyController->IncreaseCoin(prize);
    RoutineManager::DoAfterGivenTime(0.5f, WhileLive<GiftScreen>(&s, [prize](GiftScreen& g) {
                                       if (auto* a = g._giftOpenAnimator.Get()) {
                                         // Held as a handle because the box may be destroyed
                                         // before its shrinking ends.
                                         Engine::Handle<Engine::GameObject> box(a->gameObject());
                                         Engine::Tweens::Scale(a->transform(), 0.0f, 0.25f).OnComplete([box] {
                                           if (auto* b = box.Get()) b->SetActive(false);
                                         });
                                       }
                                       if (auto* t = g._coinAmountText.Get()) t->SetText("+ " + std::to_string(prize));
                                       GrowIn(g._giftPanel.Get(), 0.25f);
                                     }));
    RoutineManager::DoAfterGivenTime(3.0f, WhileLive<GiftScreen>(&s, [](GiftScreen& g) { g.Close(false); }));
  }));
}

void GiftScreen::OnLoseItButtonClicked() {
  // After a claim the tap is ignored, since OpenBox closes the screen itself once the prize has
  // been shown.
  if (!_claimed) Close(false);
}

Engine::GameObject* BuildGiftScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  GiftScreen* screen = MakeScreenRoot<GiftScreen>(parent, "GiftScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  GiftScreen::References r;
  r.giftIdle = B::Child("GiftIdle", root, {0, 200}, {400, 400});
  r.giftIdle->AddComponent<Engine::UI::Image>();
  // Shares the position and size of the idle box, so the swap in OpenBox looks like one box
  // opening in place.
  Engine::GameObject* opening = B::Child("GiftOpen", root, {0, 200}, {400, 400});
  opening->AddComponent<Engine::UI::Image>();
  r.giftOpenAnimator = opening->AddComponent<Engine::Animator>();
  r.giftPanel = B::Child("GiftPanel", root, {0, 200}, {600, 300});
  r.coinAmountText = ScreenText(r.giftPanel, "CoinAmountText", {0, 0});
  r.claimButton = ScreenButton(screen, root, "ClaimButton", "CLAIM", {0, -300}, &GiftScreen::OnClaimButtonClicked);
  r.loseItButton = ScreenButton(screen, root, "LoseItButton", "LOSE IT", {0, -550}, &GiftScreen::OnLoseItButtonClicked);
  screen->SetReferences(r);
  InjectScreen(root, parent);
  return root;
}

// ---- store gift --------------------------------------------------------------------------------

void StoreGiftScreen::Construct(IScreenAds* adsController, Controller::Game::StoreController& storeController,
                                Data::StoreContainer& storeContainer) {
  // Keeps plain pointers without ownership; the container serves to look up icons, the controller
  // to hand over the gift.
  _adsController = adsController;
  _storeController = &storeController;
  _storeContainer = &storeContainer;
}

void StoreGiftScreen::SetReferences(const References& r) {
  _giftPanel = Engine::Handle<Engine::GameObject>(r.giftPanel);
  _questionPanel = Engine::Handle<Engine::GameObject>(r.questionPanel);
  _claimButton = Engine::Handle<Engine::UI::Button>(r.claimButton);
  _loseItButton = Engine::Handle<Engine::UI::Button>(r.loseItButton);
  _useButton = Engine::Handle<Engine::UI::Button>(r.useButton);
  _noThanksButton = Engine::Handle<Engine::UI::Button>(r.noThanksButton);
  _giftIcon = Engine::Handle<Engine::UI::Image>(r.giftIcon);
  _cupIcon = Engine::Handle<Engine::UI::Image>(r.cupIcon);
  _skinIcon = Engine::Handle<Engine::UI::Image>(r.skinIcon);
}

void StoreGiftScreen::Awake() { SetAnimationStrategy(Subtle()); }

// Hides both kind icons and the whole second stage. A setup call has to come after this for its
// icon to stay visible.
void StoreGiftScreen::Start() {
  SetShown(_cupIcon.Get(), false);
  SetShown(_skinIcon.Get(), false);
  SetShown(_loseItButton.Get(), false);
  Show(_giftPanel.Get(), false);
  SetShown(_useButton.Get(), false);
  SetShown(_noThanksButton.Get(), false);
}

void StoreGiftScreen::OnOpened() {
  Popup<StoreGiftScreen>::OnOpened();
  _loseItEnableRoutine =
      RoutineManager::DoAfterGivenTime(2.0f, WhileLive<StoreGiftScreen>(this, [](StoreGiftScreen& s) {
                                         if (!s._revealed) SetShown(s._loseItButton.Get(), true);
                                       }));
}

void StoreGiftScreen::OnCloseBegan() {
  Popup<StoreGiftScreen>::OnCloseBegan();
  RoutineManager::StopChildRoutine(_loseItEnableRoutine);
}

// Prepares the screen for a skin. The first entry with a matching id supplies the icon and null
// entries are skipped. With an unknown id the icon stays as it was, but the id is still stored and
// is what the store controller receives later.
void StoreGiftScreen::SetupSkinGift(int id) {
  SetShown(_skinIcon.Get(), true);
  SetShown(_cupIcon.Get(), false);
  Show(_giftPanel.Get(), false);
  if (_storeContainer)
    for (const auto& skin : _storeContainer->Skins)
      if (skin && skin->Id == id) {
        if (auto* icon = _giftIcon.Get()) icon->SetSprite(skin->Icon.Path);
        break;
      }
  _isCupGift = false;
  _giftId = id;
}

// The cup counterpart of SetupSkinGift. Besides the icons, _isCupGift decides which family of
// store calls is made, so id 3 means cup 3 here and skin 3 there.
void StoreGiftScreen::SetupCupGift(int id) {
  SetShown(_cupIcon.Get(), true);
  SetShown(_skinIcon.Get(), false);
  Show(_giftPanel.Get(), false);
  if (_storeContainer)
    for (const auto& cup : _storeContainer->Cups)
      if (cup && cup->Id == id) {
        if (auto* icon = _giftIcon.Get()) icon->SetSprite(cup->Icon.Path);
        break;
      }
  _isCupGift = true;
  _giftId = id;
}

void StoreGiftScreen::OnClaimButtonClicked() {
  if (!_isAdFinished || _revealed || IsClosing()) return;
  _isAdFinished = false;
  Controller::Game::StoreController* storeController = _storeController;
  // The kind and id are copied at the tap, so a late callback gives the gift the player saw, even
  // with the screen gone.
  bool isCupGift = _isCupGift;
  int giftId = _giftId;
  auto callback = [self = Engine::Handle<StoreGiftScreen>(this), storeController, isCupGift, giftId,
                   services = ServicesLifetime(this)](bool paid) {
    StoreGiftScreen* s = self.Get();
    if (!s || s->IsClosing()) {
      // Too late to choose: the gift is owned, not equipped, as a No thanks would leave it.
      if (paid && (!s || !s->_revealed) && storeController && giftId >= 0 && !services.expired()) {
        if (isCupGift)
          storeController->OwnCupWithoutChoosing(giftId);
        else
          storeController->OwnSkinWithoutChoosing(giftId);
      }
      if (s) s->_revealed = paid || s->_revealed;
      return;
    }
    s->_isAdFinished = true;
    if (!paid || s->_revealed) return;
    // Marks the gift as won but does not hand it over yet: ownership follows when the player picks
    // use or no thanks.
    s->_revealed = true;
    SetShown(s->_loseItButton.Get(), false);
    RoutineManager::StopChildRoutine(s->_loseItEnableRoutine);
    ShrinkClaim<StoreGiftScreen>(s, s->_claimButton.Get(), [](StoreGiftScreen& g) {
      // Use and no thanks occupy the places of claim and lose it, so the old buttons must be gone
      // before the new ones appear.
      SetShown(g._claimButton.Get(), false);
      Show(g._questionPanel.Get(), false);
      RoutineManager::DoAfterFixedStep(WhileLive<StoreGiftScreen>(&g, [](StoreGiftScreen& h) {
        SetShown(h._useButton.Get(), true);
        SetShown(h._noThanksButton.Get(), true);
        GrowIn(h._giftPanel.Get(), 0.25f);
      }));
    });
  };
  if (_adsController)
    _adsController->ShowRewardedAd(ClaimPlacement, callback);
  else
    callback(false);
}

void StoreGiftScreen::OnUseButtonClicked() { LeaveOwningGift(true); }

void StoreGiftScreen::OnNoThanksButtonClicked() { LeaveOwningGift(false); }

// Common end of use and no thanks, valid only after the reveal. Both give ownership, and choose
// decides whether the gift is also selected: a cup with choose true goes to OwnCup, with false to
// OwnCupWithoutChoosing, and skins follow the same pattern.
void StoreGiftScreen::LeaveOwningGift(bool choose) {
  if (!_revealed) return;
  Controller::Game::StoreController* store = _storeController;
  bool cup = _isCupGift;
  int id = _giftId;
  // The step captures values, not the screen, so it does not depend on the popup still existing.
  // The empty argument means there is no quick-match step as on the bonus screen.
  Leave(this, _leaving, {}, [store, cup, id, choose] {
    if (!store || id < 0) return;
    if (cup && choose)
      store->OwnCup(id);
    else if (cup)
      store->OwnCupWithoutChoosing(id);
    else if (choose)
      store->OwnSkin(id);
    else
      store->OwnSkinWithoutChoosing(id);
  });
}

void StoreGiftScreen::OnLoseItButtonClicked() {
  // Blocked after the reveal, because closing this way would skip the step that gives ownership.
  if (!_revealed) Close(false);
}

Engine::GameObject* BuildStoreGiftScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  StoreGiftScreen* screen = MakeScreenRoot<StoreGiftScreen>(parent, "StoreGiftScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  StoreGiftScreen::References r;
  r.questionPanel = B::Child("QuestionPanel", root, {0, 200}, {400, 400});
  B::Label(r.questionPanel, {120, Engine::UI::TextAnchor::MiddleCenter, {0.96f, 0.96f, 0.96f, 1.0f}}, "?");
  r.giftPanel = B::Child("GiftPanel", root, {0, 200}, {400, 400});
  // A child of the panel, so the picture grows in together with it, while the two kind icons below
  // hang on the root and stay visible from setup on.
  r.giftIcon = B::Child("GiftIcon", r.giftPanel, {0, 0}, {300, 300})->AddComponent<Engine::UI::Image>();
  r.cupIcon = B::Child("CupIcon", root, {-250, 500}, {100, 100})->AddComponent<Engine::UI::Image>();
  r.skinIcon = B::Child("SkinIcon", root, {250, 500}, {100, 100})->AddComponent<Engine::UI::Image>();
  r.claimButton = ScreenButton(screen, root, "ClaimButton", "CLAIM", {0, -300}, &StoreGiftScreen::OnClaimButtonClicked);
  r.loseItButton =
      ScreenButton(screen, root, "LoseItButton", "LOSE IT", {0, -550}, &StoreGiftScreen::OnLoseItButtonClicked);
  // Placed exactly over the claim button; Start hides it until the reveal.
  r.useButton = ScreenButton(screen, root, "UseButton", "USE", {0, -300}, &StoreGiftScreen::OnUseButtonClicked);
  r.noThanksButton =
      ScreenButton(screen, root, "NoThanksButton", "NO THANKS", {0, -550}, &StoreGiftScreen::OnNoThanksButtonClicked);
  screen->SetReferences(r);
  InjectScreen(root, parent);
  return root;
}

// ---- formation prize ---------------------------------------------------------------------------

void FormationPrizeScreen::Construct(Data::RewardSettings& rewardSettings,
                                     Controller::Game::RewardController& rewardController, IScreenAds* adsController,
                                     Controller::Game::FormationController& formationController) {
  _rewardSettings = &rewardSettings;
  _rewardController = &rewardController;
  _adsController = adsController;
  _formationController = &formationController;
}

void FormationPrizeScreen::SetReferences(Engine::UI::Image* formationIcon, Engine::UI::Button* claimButton,
                                         Engine::UI::Button* useButton, Engine::UI::Button* noThanksButton) {
  _formationIcon = Engine::Handle<Engine::UI::Image>(formationIcon);
  _claimButton = Engine::Handle<Engine::UI::Button>(claimButton);
  _useButton = Engine::Handle<Engine::UI::Button>(useButton);
  _noThanksButton = Engine::Handle<Engine::UI::Button>(noThanksButton);
}

void FormationPrizeScreen::Awake() { SetAnimationStrategy(Subtle()); }

// Starts with every button hidden and then chooses one of two paths. The free path gives the
// formation at once and offers only use. The other offers claim, with no thanks following after 2
// seconds.
void FormationPrizeScreen::OnOpenBegan() {
  Popup<FormationPrizeScreen>::OnOpenBegan();
  SetShown(_claimButton.Get(), false);
  SetShown(_useButton.Get(), false);
  SetShown(_noThanksButton.Get(), false);
  // Tests whether the key exists, not its value. On a first opening it is missing, so the prize is
  // free; once one has been given the key is there, and later openings need a video unless the
  // settings make the gift free.
  bool free = !Engine::PlayerPrefs::HasKey(IsFormationGivenInFirstTimeKey) ||
              (_rewardSettings && _rewardSettings->IsFormationGiftFree);
  if (free) {
    // The first free prize is used up only by a formation actually given.
    if (GetFormation()) Vennik::Utilities::PreferenceExtensions::SetBool(IsFormationGivenInFirstTimeKey, true);
    // Shown even when there was no formation left to give, so the player still has a button that
    // closes the screen.
    SetShown(_useButton.Get(), true);
    return;
  }
  SetShown(_claimButton.Get(), true);
  _noThanksEnableRoutine = RoutineManager::DoAfterGivenTime(
      2.0f,
      WhileLive<FormationPrizeScreen>(this, [](FormationPrizeScreen& s) { SetShown(s._noThanksButton.Get(), true); }));
}

void FormationPrizeScreen::OnCloseBegan() {
  Popup<FormationPrizeScreen>::OnCloseBegan();
  // Stops the no-thanks reveal if the screen closes within its 2 seconds; on the free path no such
  // routine was started in this opening.
  RoutineManager::StopChildRoutine(_noThanksEnableRoutine);
}

namespace {
// The next gift formation, owned and chosen; null when there is none to give.
std::shared_ptr<Data::FormationData> GiveFormation(Controller::Game::RewardController* rewards,
                                                   Controller::Game::FormationController* formations) {
  // Takes the controllers as arguments instead of reading them from a screen, so the video
  // callback can still use it after the screen is gone.
  if (!rewards || !formations) return nullptr;
  auto prize = rewards->GetFormationPrize();
  // Nothing left to give (or the catalogue lacks it): no formation changes hands.
  if (prize) formations->Own(prize->LevelId);
  return prize;
}
}  // namespace

// Gives the next formation and shows its icon. Returns false, with the icon unchanged, when
// nothing was given, and OnOpenBegan relies on that before using up the free prize.
bool FormationPrizeScreen::GetFormation() {
  auto prize = GiveFormation(_rewardController, _formationController);
  if (!prize) return false;
  if (auto* icon = _formationIcon.Get()) icon->SetSprite(prize->Icon.Path);
  return true;
}

void FormationPrizeScreen::OnClaimButtonClicked() {
  // One video at a time: the flag drops taps until the callback clears it.
  if (_isDuringRewardedAdShow || IsClosing()) return;
  _isDuringRewardedAdShow = true;
  if (auto* b = _claimButton.Get()) b->SetInteractable(false);
  Controller::Game::RewardController* rewards = _rewardController;
  Controller::Game::FormationController* formations = _formationController;
  auto callback = [self = Engine::Handle<FormationPrizeScreen>(this), rewards, formations,
                   services = ServicesLifetime(this)](bool paid) {
    FormationPrizeScreen* s = self.Get();
    if (!s || s->IsClosing()) {
      // The screen began closing (or is gone) while the video played: the prize is still given.
      if (paid && !services.expired()) GiveFormation(rewards, formations);
      return;
    }
    // Flag and button are both restored before the paid check, so an unpaid video leaves the claim
    // open for another try.
    s->_isDuringRewardedAdShow = false;
    if (auto* b = s->_claimButton.Get()) b->SetInteractable(true);
    if (!paid) return;
    // The formation is handed over before closing starts, so no further tap is needed to own it.
    s->GetFormation();
    s->Close(false);
  };
  if (_adsController)
    _adsController->ShowRewardedAd(ClaimPlacement, callback);
  else
    callback(false);
}

// Only closes: the formation was already given in OnOpenBegan, before this button was shown.
void FormationPrizeScreen::OnUseButtonClicked() { Close(false); }
void FormationPrizeScreen::OnNoThanksButtonClicked() { Close(false); }

Engine::GameObject* BuildFormationPrizeScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  FormationPrizeScreen* screen = MakeScreenRoot<FormationPrizeScreen>(parent, "FormationPrizeScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  auto* icon = B::Child("FormationIcon", root, {0, 200}, {400, 400})->AddComponent<Engine::UI::Image>();
  auto* claim =
      ScreenButton(screen, root, "ClaimButton", "CLAIM", {0, -300}, &FormationPrizeScreen::OnClaimButtonClicked);
  // Sits at the same spot as claim, which works because OnOpenBegan shows just one of the two.
  auto* use = ScreenButton(screen, root, "UseButton", "USE", {0, -300}, &FormationPrizeScreen::OnUseButtonClicked);
  auto* noThanks = ScreenButton(screen, root, "NoThanksButton", "NO THANKS", {0, -550},
                                &FormationPrizeScreen::OnNoThanksButtonClicked);
  screen->SetReferences(icon, claim, use, noThanks);
  // Injection comes after SetReferences, so the children are already in place when the controllers
  // arrive.
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// Instantiated here, where the headers of the controllers the screens depend on are included.
template class Engine::Injectable<Core::UI::Screen::GiftScreen>;
template class Engine::Injectable<Core::UI::Screen::StoreGiftScreen>;
template class Engine::Injectable<Core::UI::Screen::FormationPrizeScreen>;

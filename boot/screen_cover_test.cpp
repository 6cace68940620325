// The whole game's screens as a finger meets them: a screen opened over another takes every tap
// aimed at the covered one, and the covered screen still leads on once the top one has closed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "boot/headless_game.h"
#include "engine/core/game_object.h"
#include "engine/di/di_container.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/flow/match_up_controller.h"
#include "game/signals/signals.h"
#include "meta/screens/screens.h"

using Core::Boot::HeadlessGame;
using Vennik::PopupSystem::Scripts::PopupBase;
using Vennik::PopupSystem::Scripts::PopupManager;
namespace Screen = Core::UI::Screen;

namespace {

class ScreenCoverTest : public ::testing::Test {
 protected:
  HeadlessGame game{{}};
  Engine::DiContainer* c = nullptr;
  PopupManager* popups = nullptr;

  void SetUp() override {
    ASSERT_TRUE(game.Boot());
    c = game.Game();
    ASSERT_NE(c, nullptr);
    popups = c->TryResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
    ASSERT_NE(popups, nullptr);
    ASSERT_TRUE(Until([&] { return Top() == "StartScreen"; }, 600));
  }

  bool Until(const std::function<bool()>& condition, long frames) { return game.FramesUntil(condition, frames); }
  void Seconds(double s) {
    game.FramesUntil([] { return false; }, static_cast<long>(s / HeadlessGame::FrameSeconds));
  }

  std::string Top() const {
    PopupBase* p = popups->CurrentPopup();
    return p ? p->gameObject()->name() : "none";
  }
  static Engine::UI::Button* Find(PopupBase* screen, const std::string& name) {
    for (auto* b : screen->gameObject()->GetComponentsInChildren<Engine::UI::Button>(false))
      if (b->gameObject()->name() == name) return b;
    return nullptr;
  }
  static Engine::Vector2 Centre(Engine::Component* c) {
    auto corners = Engine::UI::RectTransform::Of(c->gameObject())->GetWorldCorners();
    return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  }
  static bool Under(Engine::GameObject* o, PopupBase* screen) {
    for (; o; o = o->parent())
      if (o == screen->gameObject()) return true;
    return false;
  }
  static bool Tap(Engine::Vector2 p) { return Engine::UI::EventSystem::Current().ClickAt(p); }
  // Taps a shown, pressable button of the top screen where it is drawn.
  bool TapButton(const std::string& name) {
    PopupBase* top = popups->CurrentPopup();
    Engine::UI::Button* b = top ? Find(top, name) : nullptr;
    return b && b->interactable() && Tap(Centre(b));
  }

  // With `cover` on top of `under`, a tap at each of `under`'s button positions lands on the cover
  // and changes nothing underneath; then the cover closes and `leave` is tapped on `under`.
  void Check(PopupBase* under, const std::function<void()>& openCover, const std::string& leave,
             const std::function<bool()>& left) {
    ASSERT_NE(under, nullptr);
    std::vector<std::pair<std::string, Engine::Vector2>> points;
    for (auto* b : under->gameObject()->GetComponentsInChildren<Engine::UI::Button>(false))
      points.emplace_back(b->gameObject()->name(), Centre(b));
    ASSERT_NE(Find(under, leave), nullptr) << leave << " is not shown";
    Engine::Vector2 leaveAt = Centre(Find(under, leave));
    if (popups->CurrentPopup() == under) openCover();
    ASSERT_TRUE(Until([&] { return popups->CurrentPopup() != under && !popups->CurrentPopup()->IsOpening(); }, 120));
    PopupBase* cover = popups->CurrentPopup();
    SCOPED_TRACE(cover->gameObject()->name() + " over " + under->gameObject()->name());
    for (const auto& [name, p] : points) {
      SCOPED_TRACE(name);
      Engine::GameObject* hit = Engine::UI::EventSystem::Current().Raycast(p);
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(Under(hit, cover)) << "the tap lands on " << hit->name();
      // A tap meeting one of the cover's own controls would press the cover.
      if (Engine::UI::EventSystem::FindHandler<Engine::UI::IPointerClickHandler>(hit)) continue;
      Tap(p);
      game.Frame();
      EXPECT_FALSE(under->IsClosing());
      EXPECT_EQ(popups->CurrentPopup(), cover);
    }
    cover->Close(false);
    ASSERT_TRUE(Until([&] { return popups->CurrentPopup() == under; }, 120));
    Seconds(0.5);
    EXPECT_TRUE(Tap(leaveAt)) << leave;
    EXPECT_TRUE(Until(left, 600)) << "top: " << Top();
  }

  bool Searching() {
    auto* matchUp = c->TryResolve<Core::Controller::Game::MatchUpController>();
    return Top() == "MatchUpScreen" || Top() == "InGameScreen" || (matchUp && matchUp->IsDuringSearch);
  }
  // Plays on from the start screen until the level has ended with the given result.
  void PlayToResult(bool won) {
    ASSERT_TRUE(TapButton("PlayButton"));
    ASSERT_TRUE(Until([&] { return Top() == "InGameScreen"; }, 1200));
    Seconds(0.5);
    auto& bus = c->Resolve<Engine::SignalBus>();
    if (won)
      bus.Fire(Signals::Logic::EnemyDefeatedSignal(nullptr));
    else
      bus.Fire<Signals::Logic::PlayerGaveUpSignal>();
  }
  // The result screen, once its button `name` is shown and pressable.
  PopupBase* ResultWith(const std::string& screen, const std::string& name) {
    PopupBase* found = nullptr;
    Until(
        [&] {
          for (PopupBase* p : popups->Stack())
            if (p->gameObject()->name() == screen) {
              auto* b = Find(p, name);
              if (b && b->interactable()) found = p;
            }
          return found != nullptr;
        },
        900);
    return found;
  }
};

TEST_F(ScreenCoverTest, TheStartScreenUnderSettingsFormationsOrFlags) {
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {{"settings", [&] { popups->Open<Screen::SettingsScreen>(); }},
                        {"formations", [&] { popups->Open<Screen::FormationScreen>(); }},
                        {"flags", [&] { popups->Open<Screen::FlagScreen>(); }}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    PopupBase* start = popups->CurrentPopup();
    ASSERT_EQ(Top(), "StartScreen");
    bool last = i + 1 == std::size(cases);
    // Each cover but the last is closed and the start screen checked again under the next one.
    if (!last) {
      Check(start, cases[i].open, "SettingsButton", [&] { return Top() == "SettingsScreen"; });
      popups->CurrentPopup()->Close(false);
      ASSERT_TRUE(Until([&] { return Top() == "StartScreen"; }, 120));
    } else {
      Check(start, cases[i].open, "PlayButton", [&] { return Searching(); });
    }
  }
}

TEST_F(ScreenCoverTest, TheWinScreenUnderTheGiftScreen) {
  PlayToResult(true);
  // Turning down the video shows the way on.
  ASSERT_NE(ResultWith("WinScreen", "NoThanksButton"), nullptr) << "top: " << Top();
  ASSERT_TRUE(TapButton("NoThanksButton"));
  PopupBase* win = ResultWith("WinScreen", "HomeButton");
  ASSERT_NE(win, nullptr);
  Check(
      win, [&] { popups->Open<Screen::GiftScreen>(); }, "HomeButton", [&] { return Top() == "StartScreen"; });
}

TEST_F(ScreenCoverTest, TheFailScreensUnderTheFormationScreen) {
  PlayToResult(false);
  PopupBase* fail = ResultWith("FailScreen", "HomeButton");
  if (!fail) fail = ResultWith("LeagueFailScreen", "HomeButton");
  ASSERT_NE(fail, nullptr) << "top: " << Top();
  Check(
      fail, [&] { popups->Open<Screen::FormationScreen>(); }, "HomeButton", [&] { return Top() == "StartScreen"; });
}

}  // namespace

// The whole game in the window on Mesa's software renderer: pixels probed at places computed
// from the engine's own data, and a picture of every screen kept in the build folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <typeindex>

#include "autoplay/screen_autoplay.h"
#include "boot/headless_game.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/rendering_system.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/popups/popup_manager.h"
#include "game/ball/ball.h"
#include "game/data/binding_ids.h"
#include "meta/screens/bonus_screens.h"
#include "meta/screens/gift_screens.h"
#include "meta/screens/match_screens.h"
#include "meta/screens/menu_screens.h"
#include "meta/screens/result_screens.h"
#include "meta/screens/revive_screen.h"
#include "meta/screens/start_screen.h"
#include "meta/screens/store_screens.h"
#include "meta/screens/tournament_screens.h"
#include "window/gl/game_window.h"
#include "window/gl/png_reader.h"
#include "window/gl/virtual_display.h"

namespace {

using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;
using Vennik::PopupSystem::Scripts::PopupManager;
namespace Screen = Core::UI::Screen;

// Distance is the largest difference in a single channel, so a tolerance bounds each channel by
// itself: (250, 10, 10) and (240, 30, 12) are 20 apart.
struct Rgb {
  int r, g, b;
  int Distance(Rgb o) const { return std::max({std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b)}); }
};
// Adding 0.5 before the cast rounds to the nearest step: a channel of 0.5 becomes 128.
Rgb ToRgb(Color c) {
  return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f)};
}

// Boots the game and opens a window on its runtime. Tests advance frames through the helpers, then
// probe colours at engine coordinates; the picture is read back once and reused until the next
// frame.
class GameInWindow : public ::testing::Test {
 protected:
  // The display has to be there before the window opens. A failed ASSERT here keeps the test body
  // from running, so tests can use game, window and popups unchecked.
  void SetUp() override {
    ASSERT_EQ(Frontend::Testing::EnsureDisplay(), "");
    Core::Boot::HeadlessGame::Options options;
    options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
    game = std::make_unique<Core::Boot::HeadlessGame>(options);
    ASSERT_TRUE(game->Boot());
    Frontend::WindowOptions look;
    look.vsync = false;
    Frontend::WindowFailure failure;
    std::string message;
    window = Frontend::GameWindow::Open(game->Runtime(), look, failure, message);
    ASSERT_TRUE(window) << message;
    popups = game->Game()->TryResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
    ASSERT_TRUE(popups);
    Frames(30);
  }
  void TearDown() override {
    // The window was opened on the game's runtime, so it goes first, while that runtime still
    // exists.
    window.reset();
    game.reset();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame();
    // New frames make the stored picture stale; emptying it makes the next PixelAt read the window
    // again.
    pixels.clear();
  }
  bool FramesUntil(const std::function<bool()>& condition, long n) {
    bool held = game->FramesUntil(condition, n);
    pixels.clear();
    return held;
  }
  // Engine y grows upwards while picture rows run top first, hence the flip. With scale 0.5, no
  // border and 960 rows, engine (540, 300) is column 270, row 809. A point outside the picture
  // gives the nearest edge pixel, so callers check visibility themselves. ReadPixels comes first
  // because width and height start at 0.
  Rgb PixelAt(Vector2 engine) {
    if (pixels.empty()) pixels = window->ReadPixels(width, height);
    const Frontend::Letterbox& box = window->letterbox();
    int x = std::clamp(static_cast<int>(box.x + engine.x * box.scale), 0, width - 1);
    int y = std::clamp(height - 1 - static_cast<int>(box.y + engine.y * box.scale), 0, height - 1);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  struct Box {
    float x0, y0, x1, y1;
  };
  // Takes corners 0 and 2 as the low and high ends, which describes the rectangle only while it is
  // not rotated.
  static Box EngineBox(Engine::GameObject* object) {
    auto c = Engine::UI::RectTransform::Of(object)->GetWorldCorners();
    return {c[0].x, c[0].y, c[2].x, c[2].y};
  }
  // Share of sampled pixels in the box within `tolerance` of the colour.
  double ShareNear(Box b, Rgb want, int tolerance) {
    int n = 0, near = 0;
    // Samples every third engine pixel, one pixel in from the edges. A box of 32 by 14 gives 10 by
    // 4 samples, so 10 matches are a share of 0.25.
    for (float y = b.y0 + 1; y < b.y1 - 1; y += 3)
      for (float x = b.x0 + 1; x < b.x1 - 1; x += 3) {
        ++n;
        if (PixelAt({x, y}).Distance(want) <= tolerance) ++near;
      }
    // A box too small for a single sample counts as a share of 0, which also avoids dividing by
    // zero.
    return n ? static_cast<double>(near) / n : 0.0;
  }
  Rgb Projected(Vector3 world) {
    Vector3 s = Engine::Camera::main()->WorldToScreenPoint(world);
    return PixelAt({s.x, s.y});
  }
  // Into the build folder, for people to look at.
  void Keep(const std::string& name) {
    std::filesystem::create_directories("gallery");
    EXPECT_EQ(window->Screenshot("gallery/" + name + ".png"), "");
  }
  // Gives the first active object of that name, or null. Inactive objects of the same name are
  // passed over, since they are not drawn.
  Engine::GameObject* Find(Engine::GameObject* root, const std::string& name) {
    Engine::GameObject* found = nullptr;
    root->Walk([&](Engine::GameObject& o) {
      if (!found && o.name() == name && o.activeInHierarchy()) found = &o;
    });
    return found;
  }
  Screen::StartScreen* Start() { return popups->Get<Screen::StartScreen>(); }
  bool PressPlay() {
    auto* start = Start();
    if (!start) return false;
    auto* play = Find(start->gameObject(), "PlayButton");
    return play && play->GetComponent<Engine::UI::Button>()->Click();
  }

  std::unique_ptr<Core::Boot::HeadlessGame> game;
  std::unique_ptr<Frontend::GameWindow> window;
  PopupManager* popups = nullptr;
  // Empty means stale: code that advances the game without Frames or FramesUntil has to clear it.
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

TEST_F(GameInWindow, StartScreenShowsPlayInItsColourWithItsLabelInside) {
  ASSERT_TRUE(FramesUntil([&] { return Start() != nullptr; }, 600));
  Frames(60);
  Keep("start");
  auto* play = Find(Start()->gameObject(), "PlayButton");
  ASSERT_TRUE(play);
  auto* image = play->GetComponent<Engine::UI::Image>();
  auto* label = play->GetComponentInChildren<Engine::UI::Text>();
  ASSERT_TRUE(image && label);
  ASSERT_EQ(label->text(), "PLAY");
  Box b = EngineBox(play);
  // The label covers part of the button, so its own colour is asked for on 60% of the samples, not
  // on all of them.
  EXPECT_GT(ShareNear(b, ToRgb(image->color()), 12), 0.6);
  // Glyph edges blend with the button behind them, hence the wide tolerance of 60. The lower bound
  // proves that glyphs are drawn; the upper one rejects a box filled solid with the text colour.
  double textShare = ShareNear(EngineBox(label->gameObject()), ToRgb(label->color()), 60);
  EXPECT_GT(textShare, 0.01);
  EXPECT_LT(textShare, 0.5);
  // The button ends at its rectangle.
  Box above{b.x0, b.y1 + 4, b.x1, b.y1 + 24};
  EXPECT_LT(ShareNear(above, ToRgb(image->color()), 12), 0.02);
}

TEST_F(GameInWindow, MatchShowsTheTableBothRacksTheFiguresAndTheHud) {
  // The first house is training, with no opponent dressed; the scripted player plays through it,
  // and the picture is of the first match with the opponent's figure on its side.
  Core::Autoplay::ScriptedPlayer::Options play;
  play.matches = 4;
  Core::Autoplay::ScreenAutoplay autoplay(game->Runtime(), play);
  auto& rendering = game->Runtime().Service<Engine::RenderingSystem>();
  // The figures' models: the chosen skin under the player's side, the opponent's under its own.
  const std::string figureNames[] = {"PlayerVisual", "EnemyVisual"};
  // Climbs from a part to its ancestors, as the meshes may sit deep below the named object. Gives
  // the index into figureNames, or -1 for anything that belongs to neither figure.
  auto figureOf = [&](Engine::GameObject* go) {
    for (Engine::GameObject* o = go; o; o = o->parent())
      for (int i = 0; i < 2; ++i)
        if (o->name() == figureNames[i]) return i;
    return -1;
  };
  auto figureParts = [&](int figure) {
    int n = 0;
    for (Engine::Renderer* r : rendering.Renderers())
      if (r->isActiveAndEnabled() && dynamic_cast<Engine::MeshRenderer*>(r) && figureOf(r->gameObject()) == figure) ++n;
    return n;
  };
  // The condition also drives the play: autoplay takes one step each time it is asked. Waiting for
  // parts of both figures skips matches without a dressed opponent, within a limit of 14400
  // frames.
  ASSERT_TRUE(FramesUntil(
      [&] {
        autoplay.Step();
        return popups->Get<Screen::InGameScreen>() != nullptr && figureParts(0) > 0 && figureParts(1) > 0;
      },
      60 * 240))
      << [&] {
           // Runs only when the wait failed: lists the path of each active renderer, then the
           // number of autoplay records, to show how far the play got.
           std::string paths;
           for (Engine::Renderer* r : rendering.Renderers()) {
             if (!r->isActiveAndEnabled()) continue;
             std::string path;
             for (Engine::GameObject* o = r->gameObject(); o; o = o->parent()) path = o->name() + "/" + path;
             paths += path + "\n";
           }
           return paths + std::to_string(autoplay.Records().size());
         }();
  Frames(90);
  Keep("match");
  Engine::Camera* camera = Engine::Camera::main();
  ASSERT_TRUE(camera);
  Rgb sky = ToRgb(camera->backgroundColor());
  int tableSeen = 0, cupsSeen = 0, cupsInView = 0;
  int partsInView[2] = {0, 0}, partsSeen[2] = {0, 0};
  // Where the player's own figure covers the screen (each part's mesh box, projected), and the
  // middles of the cups on the far half, the ones the player throws at.
  std::vector<Box> ownFigure;
  std::vector<Vector2> farCups;
  auto screenBox = [&](Engine::Renderer* r) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    auto* filter = r->gameObject()->GetComponent<Engine::MeshFilter>();
    // Without a mesh the box stays inside out, from 1e9 down to -1e9. It contains no point and
    // reaches no height, so the checks on the figure's parts pass over it.
    if (!filter || !filter->mesh()) return b;
    const auto& bounds = filter->mesh()->bounds();
    // The three low bits of i pick the high or low end of x, y and z: i = 5 takes high x, low y
    // and high z. All eight corners are needed because any of them may be outermost once turned
    // and projected.
    for (int i = 0; i < 8; ++i) {
      Vector3 corner{i & 1 ? bounds.max.x : bounds.min.x, i & 2 ? bounds.max.y : bounds.min.y,
                     i & 4 ? bounds.max.z : bounds.min.z};
      Vector3 s = camera->WorldToScreenPoint(r->transform()->TransformPoint(corner));
      b = {std::min(b.x0, s.x), std::min(b.y0, s.y), std::max(b.x1, s.x), std::max(b.y1, s.y)};
    }
    return b;
  };
  for (Engine::Renderer* r : rendering.Renderers()) {
    if (!r->isActiveAndEnabled() || !dynamic_cast<Engine::MeshRenderer*>(r)) continue;
    Engine::GameObject* go = r->gameObject();
    std::string path;
    for (Engine::GameObject* o = go; o; o = o->parent()) path = o->name() + "/" + path;
    Vector3 at = r->transform()->position();
    Vector3 screen = camera->WorldToScreenPoint(at);
    // A positive z means in front of the camera. PixelAt clamps, so without this test a part off
    // the screen would be judged by an edge pixel.
    bool inView = screen.z > 0 && screen.x > 0 && screen.x < 1080 && screen.y > 0 && screen.y < 1920;
    Rgb shown = PixelAt({screen.x, screen.y});
    // The path is built from the root down, so a match at position 0 means the object sits under
    // the root Board.
    if (path.rfind("Board/BoardTop", 0) == 0) {
      // The table top, in the open parts of the thrower's half, is lit in its own hue (green over
      // red and blue).
      int green = 0, inside = 0;
      // Twelve points in the table's own coordinates, moved to the world by its transform, so the
      // probes follow the table if it is moved or scaled.
      for (float x : {-0.4f, -0.3f, 0.3f, 0.4f})
        for (float z : {-0.45f, -0.3f, -0.15f}) {
          Vector3 p = camera->WorldToScreenPoint(r->transform()->TransformPoint({x, 0.5f, z}));
          if (p.z <= 0 || p.x < 0 || p.x > 1080 || p.y < 0 || p.y > 1920) continue;
          ++inside;
          Rgb top = PixelAt({p.x, p.y});
          if (top.g > top.r + 5 && top.g > top.b + 5) ++green;
        }
      // At least 4 points must be on screen and three quarters of those green: of 9 points, 7 are
      // enough (28 against 27) and 6 are not.
      if (inside >= 4 && green * 4 >= inside * 3) ++tableSeen;
    } else if (path.find("RackContainer/") != std::string::npos) {
      if (!inView) continue;
      ++cupsInView;
      if (at.z > 0) farCups.push_back({screen.x, screen.y});
      // Seen means that the pixel at the cup's position is more than 20 away from the camera's
      // background in some channel.
      if (shown.Distance(sky) > 20) ++cupsSeen;
    } else if (int figure = figureOf(go); figure >= 0) {
      // Taken before the view test, so parts whose position is off the screen still count towards
      // the figure's reach.
      if (figure == 0) ownFigure.push_back(screenBox(r));
      if (!inView) continue;
      ++partsInView[figure];
      if (shown.Distance(sky) > 20) ++partsSeen[figure];
    }
  }
  EXPECT_EQ(tableSeen, 1);
  // Keeps the comparison below from passing on 0 seen of 0 in view.
  EXPECT_GE(cupsInView, 3);
  EXPECT_EQ(cupsSeen, cupsInView);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(figureNames[i]);
    EXPECT_GE(partsInView[i], 2);
    EXPECT_EQ(partsSeen[i], partsInView[i]);
  }
  // The player looks past its own figure: no cup it throws at is behind it, and the figure keeps
  // to the lower part of the screen.
  EXPECT_GE(farCups.size(), 3u);
  ASSERT_FALSE(ownFigure.empty());
  for (const Box& part : ownFigure) {
    // Engine y counts from the bottom, so the figure has to end below 768 of 1920.
    EXPECT_LT(part.y1, 1920 * 0.4f) << "a part of the player's figure reaches up to " << part.y1;
    for (Vector2 cup : farCups)
      EXPECT_FALSE(cup.x > part.x0 && cup.x < part.x1 && cup.y > part.y0 && cup.y < part.y1)
          << "a cup at " << cup.x << ", " << cup.y << " is behind the player's figure";
  }
  // The HUD: the texts over the match outside the screens (counts, names) draw their glyphs.
  auto* canvasRoot = popups->gameObject()->parent();
  ASSERT_TRUE(canvasRoot);
  int hudTexts = 0;
  for (auto& child : canvasRoot->children()) {
    // The popup manager holds the screens; its siblings under the canvas hold the texts of the
    // match itself.
    if (child.get() == popups->gameObject()) continue;
    child->Walk(
        [&](Engine::GameObject& o) {
          auto* text = o.GetComponent<Engine::UI::Text>();
          // A text less than half opaque is mixed mostly from what lies behind it, so its own
          // colour could not be found on the screen.
          if (!o.activeInHierarchy() || !text || text->text().empty() || text->color().a < 0.5f) return;
          Box b = EngineBox(&o);
          // Boxes wholly off the screen are left out, because clamped probes would sample the
          // picture's edge in their place.
          if (b.x1 < 0 || b.x0 > 1080 || b.y1 < 0 || b.y0 > 1920) return;
          ++hudTexts;
          EXPECT_GT(ShareNear(b, ToRgb(text->color()), 60), 0.0) << o.name() << " \"" << text->text() << "\"";
        },
        false);
  }
  EXPECT_GE(hudTexts, 1);
}

TEST_F(GameInWindow, TwoFramesOfAThrowDifferWhereTheBallFlies) {
  Core::Autoplay::ScriptedPlayer::Options play;
  play.matches = 1;
  Core::Autoplay::ScreenAutoplay autoplay(game->Runtime(), play);
  Ball* ball = nullptr;
  // Steps the autoplay once a frame and looks through all loaded scenes for a ball in flight. If
  // several are thrown, the last one found is kept.
  auto flying = [&] {
    autoplay.Step();
    for (Engine::Scene* scene : game->Runtime().Scenes().LoadedScenes())
      for (auto& root : scene->roots())
        for (Ball* b : root->GetComponentsInChildren<Ball>(false))
          if (b->IsThrown()) ball = b;
    return ball != nullptr;
  };
  ASSERT_TRUE(FramesUntil(flying, 60 * 60));
  // Out of the thrower's hand, the ball is behind the player's own figure; the first frame is
  // taken once it has left the figure behind.
  Engine::GameObject* player = nullptr;
  for (Engine::Scene* scene : game->Runtime().Scenes().LoadedScenes())
    for (auto& root : scene->roots())
      if (root->name() == "Player") player = root.get();
  ASSERT_TRUE(player);
  auto pastFigure = [&] {
    autoplay.Step();
    Vector3 d = ball->transform()->position() - player->transform()->position();
    // Height is left out, so a ball that only rises above the player does not count as past the
    // figure.
    return Vector3{d.x, 0, d.z}.magnitude() > 1.5f;
  };
  ASSERT_TRUE(FramesUntil(pastFigure, 60));
  Vector3 first = ball->transform()->position();
  // A copy of its own, since the comparison needs this picture after later frames have replaced
  // it.
  std::vector<uint8_t> before = window->ReadPixels(width, height);
  Keep("throw-1");
  // Frames are run by hand because the autoplay must step before each one; the stored picture is
  // therefore cleared by hand afterwards.
  for (int i = 0; i < 8; ++i) {
    autoplay.Step();
    game->Frame();
  }
  pixels.clear();
  Vector3 second = ball->transform()->position();
  // If the ball had hardly moved, the two pictures could match with nothing wrong in the drawing.
  ASSERT_GT((second - first).magnitude(), 0.2f);
  Keep("throw-2");
  std::vector<uint8_t> after = window->ReadPixels(width, height);
  ASSERT_EQ(before.size(), after.size());
  // Counts changed pixels in a patch of 7 by 7 around the projected point. A pixel counts when its
  // three channel differences add up to more than 30: 12, 10 and 9 do, 10, 10 and 10 do not.
  auto differsAround = [&](Vector3 world) {
    Vector3 s = Engine::Camera::main()->WorldToScreenPoint(world);
    const Frontend::Letterbox& box = window->letterbox();
    int cx = static_cast<int>(box.x + s.x * box.scale), cy = height - 1 - static_cast<int>(box.y + s.y * box.scale);
    int differ = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        int x = std::clamp(cx + dx, 0, width - 1), y = std::clamp(cy + dy, 0, height - 1);
        size_t i = (static_cast<size_t>(y) * width + x) * 4;
        if (std::abs(before[i] - after[i]) + std::abs(before[i + 1] - after[i + 1]) +
                std::abs(before[i + 2] - after[i + 2]) >
            30)
          ++differ;
      }
    return differ;
  };
  // The ball has left the first place and arrived at the second, so both patches must change, in
  // at least 5 of their 49 pixels.
  EXPECT_GE(differsAround(first), 5);
  EXPECT_GE(differsAround(second), 5);
}

// Every screen of the game, opened through the game's own popup manager, into the build folder's
// gallery/ (look at them). Menus open over the start screen as in play; the screens of a match
// open alone. Each changes the picture, and every text on it draws its glyphs inside its box.
TEST_F(GameInWindow, GalleryOfEveryScreen) {
  ASSERT_TRUE(FramesUntil([&] { return Start() != nullptr; }, 600));
  Frames(60);
  Keep("start");
  struct Entry {
    const char* name;
    std::type_index type;
    // Whether the start screen stays open underneath.
    bool overStart;
  };
  // Entries over the start screen must come first: the loop closes it at the first entry that
  // opens alone and does not open it again.
  const Entry screens[] = {
      {"settings", typeid(Screen::SettingsScreen), true},
      {"flag", typeid(Screen::FlagScreen), true},
      {"store", typeid(Screen::StoreScreen), true},
      {"formation", typeid(Screen::FormationScreen), true},
      {"rate-us", typeid(Screen::RateUsScreen), true},
      {"tournament", typeid(Screen::TournamentScreen), false},
      {"match-up", typeid(Screen::MatchUpScreen), false},
      {"in-game", typeid(Screen::InGameScreen), false},
      {"revive", typeid(Screen::ReviveScreen), false},
      {"win", typeid(Screen::WinScreen), false},
      {"fail", typeid(Screen::FailScreen), false},
      {"league", typeid(Screen::LeagueFailScreen), false},
      {"league-reset", typeid(Screen::LeagueResetScreen), false},
      {"bonus-entry", typeid(Screen::BonusEntryScreen), false},
      {"bonus", typeid(Screen::BonusScreen), false},
      {"gifts", typeid(Screen::GiftScreen), false},
      {"store-gift", typeid(Screen::StoreGiftScreen), false},
      {"formation-prize", typeid(Screen::FormationPrizeScreen), false},
      {"round-win", typeid(Screen::RoundWinScreen), false},
      {"round-lose", typeid(Screen::RoundLoseScreen), false},
      {"tournament-win", typeid(Screen::TournamentWinScreen), false},
  };
  for (const Entry& e : screens) {
    SCOPED_TRACE(e.name);
    if (!e.overStart && Start()) {
      popups->Close<Screen::StartScreen>();
      FramesUntil([&] { return Start() == nullptr; }, 300);
      Frames(30);
    }
    // Read after the start screen has closed, so its disappearance is not counted as a change made
    // by the new screen.
    std::vector<uint8_t> before = window->ReadPixels(width, height);
    popups->OpenType(e.type);
    EXPECT_TRUE(FramesUntil([&] { return popups->Find(e.type) != nullptr; }, 300));
    Frames(90);
    Keep(e.name);
    std::vector<uint8_t> after = window->ReadPixels(width, height);
    size_t changed = 0;
    for (size_t i = 0; i + 3 < after.size(); i += 4)
      if (before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2]) ++changed;
    // More than a thousandth of the pixels must change in red, green or blue: for a 540 x 960
    // picture, more than 518 of 518400.
    EXPECT_GT(changed, after.size() / 4 / 1000) << "the screen changed almost nothing";
    // Looked up again because the wait above does not end the test when the screen never opens;
    // the later screens still get their turn.
    if (auto* popup = popups->Find(e.type)) {
      popup->gameObject()->Walk(
          [&](Engine::GameObject& o) {
            if (!o.activeInHierarchy()) return;
            auto* text = o.GetComponent<Engine::UI::Text>();
            if (!text || !text->enabled() || text->text().empty() || text->color().a < 0.5f) return;
            EXPECT_GT(ShareNear(EngineBox(&o), ToRgb(text->color()), 70), 0.0)
                << o.name() << " \"" << text->text() << "\"";
          },
          false);
    }
    popups->CloseType(e.type);
    // Waits until the screen is gone, so that the next entry's first picture does not still show
    // it.
    FramesUntil([&] { return popups->Find(e.type) == nullptr; }, 300);
    Frames(30);
  }
}

}  // namespace

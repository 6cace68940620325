// cupduel in a window, driven through the display server as a person would: a real mouse press on
// Play, a swipe that throws, and the window's close button.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "boot/headless_game.h"
#include "engine/core/game_object.h"
#include "engine/di/di_container.h"
#include "engine/prefs/preferences_store.h"
#include "engine/ui/rect_transform.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "meta/screens/start_screen.h"
#include "window/gl/frame_renderer.h"
#include "window/gl/png_reader.h"
#include "window/gl/virtual_display.h"
#include "window/gl/window_manager.h"

namespace {

using Engine::Vector2;
using namespace std::chrono_literals;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  pclose(pipe);
  return out;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Play button's centre on the start screen, in the engine's pixels, from the game itself.
Vector2 PlayButtonCentre() {
  Core::Boot::HeadlessGame::Options options;
  options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
  Core::Boot::HeadlessGame game(options);
  if (!game.Boot()) return {-1, -1};
  auto* popups =
      game.Game()->TryResolveId<Vennik::PopupSystem::Scripts::PopupManager>(Core::Data::BindingIds::GamePopupManager);
  Engine::GameObject* play = nullptr;
  game.FramesUntil(
      [&] {
        auto* start = popups ? popups->Get<Core::UI::Screen::StartScreen>() : nullptr;
        if (start)
          start->gameObject()->Walk([&](Engine::GameObject& o) {
            if (o.name() == "PlayButton") play = &o;
          });
        return play != nullptr;
      },
      600);
  if (!play) return {-1, -1};
  game.FramesUntil([] { return false; }, 60);  // let its opening animation settle
  auto c = Engine::UI::RectTransform::Of(play)->GetWorldCorners();
  return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Frontend::Testing::EnsureDisplay(), "");
    dir = std::filesystem::path(::testing::TempDir()) / ("cupduel_desktop_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
  void Launch(std::vector<std::string> args) {
    log = dir / "log.txt";
    child = fork();
    if (child == 0) {
      FILE* out = std::fopen(log.c_str(), "w");
      if (out) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
      }
      std::vector<char*> argv;
      std::string binary = CUPDUEL_BINARY;
      argv.push_back(binary.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  bool LogHas(const std::string& line, std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      if (ReadAll(log).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Exit status, or -1 when it did not end in time.
  int WaitExit(std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
  // A window point from the engine's pixels, for a 540 x 960 window (the engine's 9:16 screen fills it).
  static std::string At(Vector2 engine) {
    Frontend::Letterbox box = Frontend::FitLetterbox(540, 960, 1080, 1920);
    Vector2 p = box.ToDrawableTopLeft(engine, 960);
    return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
  }

  std::filesystem::path dir, log;
  pid_t child = 0;
};

TEST_F(Desktop, MousePressesPlaySwipesAThrowAndClosingTheWindowSavesAndExits) {
  Vector2 play = PlayButtonCentre();
  ASSERT_GT(play.x, 0);
  Launch({"--window", "540x960", "--accept-consent", "--seed", "3", "--data-dir", (dir / "data").string()});
  ASSERT_TRUE(LogHas("Game started", 120s)) << ReadAll(log);
  std::string id = Shell("timeout 60 xdotool search --sync --onlyvisible --name '^Cup Duel$' 2>/dev/null | head -n 1");
  ASSERT_FALSE(id.empty());
  id.erase(id.find_last_not_of(" \n") + 1);
  // The start screen may still be opening: press until the match starts.
  bool started = false;
  for (int attempt = 0; attempt < 8 && !started; ++attempt) {
    Shell("xdotool mousemove --window " + id + " " + At(play) + " click 1");
    started = LogHas("Match started: level ", 3s);
  }
  ASSERT_TRUE(started) << ReadAll(log);
  // A swipe up from the bottom of the screen throws.
  bool thrown = false;
  for (int attempt = 0; attempt < 6 && !thrown; ++attempt) {
    std::this_thread::sleep_for(1s);
    std::string swipe = "xdotool mousemove --window " + id + " " + At({540, 300}) + " mousedown 1";
    for (int step = 1; step <= 8; ++step)
      swipe += " sleep 0.03 mousemove --window " + id + " " + At({540, 300.0f + step * 110.0f});
    swipe += " mouseup 1";
    Shell(swipe);
    thrown = LogHas("Ball thrown by Player", 4s);
  }
  EXPECT_TRUE(thrown) << ReadAll(log);
  ASSERT_EQ(Frontend::Testing::RequestClose(std::stoull(id)), "");
  EXPECT_EQ(WaitExit(60s), 0) << ReadAll(log);
  // The progress is in the store, and the folder is free for the next run.
  auto store = Engine::PreferencesStore::Open((dir / "data" / "prefs.sqlite").string());
  ASSERT_EQ(store->state(), Engine::PreferencesStore::State::Ok);
  EXPECT_TRUE(store->HasKey("UserDataKey"));
}

// What the window cannot do without: each start is refused with status 2 and one message naming it.
TEST_F(Desktop, WithoutADisplayAContextOrTheFontItExitsTwoNamingWhat) {
  struct Case {
    std::string environment;
    std::string named;
  };
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "use --headless"},
      {"env MESA_GL_VERSION_OVERRIDE=3.1", "OpenGL 3.3 core context"},
      {"env CUPDUEL_FONT=/nonexistent/Missing.ttf", "/nonexistent/Missing.ttf"},
  };
  for (const Case& c : cases) {
    std::string out = Shell(c.environment + " " + std::string(CUPDUEL_BINARY) + " --frames 5 --data-dir " +
                            (dir / "data").string() + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("cupduel: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.named), std::string::npos) << out;
    EXPECT_NE(out.find("status=2"), std::string::npos) << out;
  }
}

// A first run asks for consent before anything else: its picture goes into the gallery too.
TEST_F(Desktop, ScreenshotOfTheLastFrameIsWrittenAndTheProgramQuits) {
  std::filesystem::create_directories("gallery");
  auto shot = std::filesystem::absolute("gallery/consent.png");
  std::filesystem::remove(shot);
  std::string out = Shell(std::string(CUPDUEL_BINARY) + " --frames 90 --screenshot " + shot.string() + " --data-dir " +
                          (dir / "data").string() + " 2>&1; echo status=$?");
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(shot)) << out;
  Frontend::Testing::Picture picture = Frontend::Testing::ReadPng(shot.string());
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width, 540);
  EXPECT_EQ(picture.height, 960);
  // The consent panel is white in the middle of the screen.
  const uint8_t* centre = picture.at(270, 200);
  EXPECT_GT(centre[0] + centre[1] + centre[2], 700);
  std::string bad =
      Shell(std::string(CUPDUEL_BINARY) + " --frames 5 --screenshot /nonexistent-folder/x.png --data-dir " +
            (dir / "data2").string() + " 2>&1; echo status=$?");
  EXPECT_NE(bad.find("status=2"), std::string::npos) << bad;
  EXPECT_NE(bad.find("screenshot"), std::string::npos) << bad;
}

}  // namespace

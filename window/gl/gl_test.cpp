// The window drawing a small scene and canvas on Mesa's software renderer, checked by pixels at
// places computed from the engine's own data.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/input/input_field.h"
#include "engine/input/touch_input.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/light.h"
#include "engine/rendering/line_renderer.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/rendering_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_builder.h"
#include "window/gl/game_window.h"
#include "window/gl/png_reader.h"
#include "window/gl/png_writer.h"
#include "window/gl/virtual_display.h"

namespace Frontend {
namespace {

using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;
namespace UI = Engine::UI;

// Channels run from 0 to 255; the alpha byte of a read frame is dropped.
struct Rgb {
  int r, g, b;
};

// Tests build their objects first, then call Open, then Frame, and read the result with PixelAt or
// CountNear. GoogleTest makes a new fixture for each test, so clock, runtime and window are not
// shared between tests.
class WindowTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so a machine without a display
  // reports the problem text instead of crashing on a null window.
  void SetUp() override {
    std::string problem = Testing::EnsureDisplay();
    ASSERT_EQ(problem, "");
    // The runtime gets the same clock object that Frame advances, so engine time moves by test
    // steps and not by real time.
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    runtime->Scenes().CreateScene("Test");
  }
  void TearDown() override {
    // The window holds a reference to the runtime, so it has to go first.
    window.reset();
    runtime.reset();
  }

  // The default size has the 9:16 shape of the 1080 by 1920 engine screen, so the picture fills
  // the window without bars. Tests that need bars pass a wider size.
  void Open(int width = 540, int height = 960) {
    WindowOptions options;
    options.width = width;
    options.height = height;
    options.vsync = false;
    WindowFailure failure;
    std::string message;
    window = GameWindow::Open(*runtime, options, failure, message);
    ASSERT_TRUE(window) << message;
  }
  void Frame() {
    // Emptying the cache makes the next PixelAt read the new frame instead of the old one.
    pixels.clear();
    // Events are pumped before the runtime's frame, so whatever a test pushed beforehand is seen
    // by this very frame. Present is not called, which keeps the drawn frame readable.
    window->PumpEvents();
    clock->Advance(1.0 / 60.0);
    runtime->Frame();
  }
  // The pixel of the last frame under an engine position.
  Rgb PixelAt(Vector2 engine) {
    // Read once per frame and kept, because CountNear asks for thousands of pixels and a read-back
    // copies the whole frame.
    if (pixels.empty()) pixels = window->ReadPixels(width, height);
    Letterbox box = window->letterbox();
    int x = static_cast<int>(box.x + engine.x * box.scale);
    // Engine y grows upwards while rows are stored top first, hence the flip. With height 960,
    // scale 0.5 and no bars, engine y 1890 is 945 from the bottom and so row 959 - 945 = 14.
    int y = height - 1 - static_cast<int>(box.y + engine.y * box.scale);
    // A point on or past the edge reads the nearest edge pixel: engine y 1920 would give row -1 in
    // that example and becomes row 0.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // How many pixels inside an engine rectangle are close to the colour.
  int CountNear(UI::Rect r, Rgb want, int tolerance = 40) {
    int n = 0;
    // Samples lie two engine pixels apart both ways, so a 200 by 200 rectangle yields 100 * 100 =
    // 10000 samples. Thresholds in the tests count these samples, not drawable pixels.
    for (float y = r.yMin(); y < r.yMax(); y += 2)
      for (float x = r.xMin(); x < r.xMax(); x += 2) {
        Rgb c = PixelAt({x, y});
        // Each channel must be within the tolerance by itself, the limit included; a large error
        // in one is not made up for by the others.
        if (std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
            std::abs(c.b - want.b) <= tolerance)
          ++n;
      }
    return n;
  }
  static UI::Rect EngineRect(UI::RectTransform* rt) {
    // Corners 0 and 2 are taken as lower left and upper right, which describes the rectangle fully
    // as long as it is not rotated.
    auto c = rt->GetWorldCorners();
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
  }

  // A camera looking along +z at a red cube, lit from above.
  Engine::Camera* BuildScene() {
    auto* cam = Engine::GameObject::Create("Camera");
    cam->transform()->SetPosition({0, 0, -6});
    auto* camera = cam->AddComponent<Engine::Camera>();
    // In bytes this is about 51, 77, 128, the background that the tests compare against.
    camera->SetBackgroundColor(Color{0.2f, 0.3f, 0.5f, 1.0f});
    camera->SetClearFlags(Engine::CameraClearFlags::SolidColor);
    auto* sun = Engine::GameObject::Create("Sun");
    sun->transform()->SetRotation(Engine::Quaternion::Euler(50, 30, 0));
    sun->AddComponent<Engine::Light>()->SetType(Engine::LightType::Directional);
    cube = Engine::CreatePrimitive(Engine::PrimitiveType::Cube);
    cube->transform()->SetPosition({0, 1.5f, 0});
    // Turned on two axes so that several faces point at the camera at different angles to the sun;
    // the shading check depends on it.
    cube->transform()->SetRotation(Engine::Quaternion::Euler(20, 30, 0));
    auto material = std::make_shared<Engine::Material>();
    material->SetColor(Color{0.9f, 0.1f, 0.1f, 1.0f});
    cube->GetComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
    return camera;
  }
  // A canvas with a blue button labelled "PLAY" in white, low on the screen.
  UI::Build::ButtonParts BuildCanvas() {
    auto* canvasObject = UI::CreateUIObject("Canvas");
    canvasObject->AddComponent<UI::Canvas>();
    UI::Build::TextStyle style;
    style.fontSize = 90;
    style.color = Color::white();
    auto parts =
        UI::Build::MakeButton("Play", canvasObject, {0, -600}, {600, 220}, Color{0.1f, 0.3f, 0.9f, 1.0f}, style);
    parts.label->SetText("PLAY");
    return parts;
  }

  // Declared before the runtime and shared with it, so it exists by the time SetUp hands it over.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime;
  std::unique_ptr<GameWindow> window;
  // Set by BuildScene and null until then, so a test has to build the scene before using it.
  Engine::GameObject* cube = nullptr;
  // The last frame as RGBA rows, top first; empty means it has not been read since the last Frame
  // call. The width and height below belong to it and are filled by the same read.
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

TEST_F(WindowTest, DrawsTheSceneThroughItsCameraAndTheCanvasOverIt) {
  Engine::Camera* camera = BuildScene();
  auto button = BuildCanvas();
  Open();
  Frame();
  Frame();
  // The cube's centre, projected by the engine's own camera, shows the cube lit red.
  Vector3 screen = camera->WorldToScreenPoint(cube->transform()->position());
  Rgb c = PixelAt({screen.x, screen.y});
  EXPECT_GT(c.r, 100);
  EXPECT_LT(c.g, 60);
  EXPECT_LT(c.b, 60);
  // Faces turned differently to the sun are shaded differently: shape shows.
  std::set<int> shades;
  for (float dx : {-90.0f, 0.0f, 90.0f})
    for (float dy : {-90.0f, 0.0f, 90.0f}) {
      Rgb p = PixelAt({screen.x + dx, screen.y + dy});
      // Keeps samples on the cube: the background has red 51 and green 77, so it fails both
      // conditions.
      if (p.r > 60 && p.g < 60) shades.insert(p.r / 8);
    }
  EXPECT_GE(shades.size(), 2u);
  // Far from the cube: the camera's background.
  Rgb bg = PixelAt({30, 1890});
  // The camera's colour times 255: 0.2 gives 51, 0.3 gives 76.5 and 0.5 gives 127.5, with room for
  // rounding.
  EXPECT_NEAR(bg.r, 51, 3);
  EXPECT_NEAR(bg.g, 77, 3);
  EXPECT_NEAR(bg.b, 128, 3);
  // The button in its colour, with white text pixels inside it and none outside.
  UI::Rect rect = EngineRect(button.image->rectTransform());
  // The button's colour in bytes: 0.1, 0.3 and 0.9 times 255, rounded.
  EXPECT_GT(CountNear(rect, {26, 77, 230}), 500);
  EXPECT_GT(CountNear(rect, {255, 255, 255}), 60);
  // The strip begins 200 under the button's lower edge and is 150 high, so a gap of 50 keeps edge
  // pixels out of the count.
  UI::Rect below{rect.x, rect.y - 200, rect.width, 150};
  EXPECT_EQ(CountNear(below, {255, 255, 255}), 0);
  EXPECT_EQ(CountNear(below, {26, 77, 230}), 0);
}

TEST_F(WindowTest, CamerasDrawByDepthWithTheirClearFlagsAndCullingMasks) {
  Engine::Camera* back = BuildScene();
  auto* frontObject = Engine::GameObject::Create("Front camera");
  frontObject->transform()->SetPosition({0, 0, -6});
  auto* front = frontObject->AddComponent<Engine::Camera>();
  // The higher depth draws this camera after the back one, whose depth is left at its default.
  front->SetDepth(1);
  // Clearing depth alone keeps the colours already drawn, so the back camera's picture shows
  // wherever this one draws nothing.
  front->SetClearFlags(Engine::CameraClearFlags::Depth);
  // Bit n of the mask stands for layer n, so this camera sees layer 8 alone.
  front->SetCullingMask(1 << 8);
  auto* marker = Engine::CreatePrimitive(Engine::PrimitiveType::Cube);
  marker->SetLayer(8);
  marker->transform()->SetPosition({0, -1.5f, 0});
  auto green = std::make_shared<Engine::Material>();
  green->SetColor(Color{0.1f, 0.9f, 0.1f, 1.0f});
  marker->GetComponent<Engine::MeshRenderer>()->SetSharedMaterial(green);
  // On a layer neither camera draws: it must not show.
  Engine::GameObject* hidden = Engine::CreatePrimitive(Engine::PrimitiveType::Cube);
  hidden->SetLayer(3);
  hidden->transform()->SetPosition({2, -1.5f, 0});
  // Clears bits 8 and 3 and keeps the rest, so the marker is left to the front camera and the
  // hidden cube to neither.
  back->SetCullingMask(~((1 << 8) | (1 << 3)));
  Open();
  Frame();
  Vector3 m = front->WorldToScreenPoint(marker->transform()->position());
  Rgb seen = PixelAt({m.x, m.y});
  EXPECT_GT(seen.g, 100);
  EXPECT_LT(seen.r, 60);
  Vector3 c = back->WorldToScreenPoint(cube->transform()->position());
  EXPECT_GT(PixelAt({c.x, c.y}).r, 100);  // the back camera's picture stays under the front one
  Vector3 h = back->WorldToScreenPoint(hidden->transform()->position());
  Rgb bg = PixelAt({h.x, h.y});
  EXPECT_NEAR(bg.b, 128, 3);  // background where the culled cube would be
}

TEST_F(WindowTest, ScreenshotIsAPngOfTheLastFrame) {
  BuildScene();
  BuildCanvas();
  Open();
  Frame();
  auto path = std::filesystem::path(::testing::TempDir()) / "window_test_shot.png";
  // Taken without a Present in between, so the file and the later ReadPixels come from the same
  // frame.
  ASSERT_EQ(window->Screenshot(path.string()), "");
  Testing::Picture picture = Testing::ReadPng(path.string());
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width, window->drawableWidth());
  EXPECT_EQ(picture.height, window->drawableHeight());
  int w = 0, h = 0;
  // PNG is lossless, so the bytes must match exactly, alpha included.
  EXPECT_EQ(window->ReadPixels(w, h), picture.rgba);
  std::filesystem::remove(path);
  // The one pixel given is complete, so the size check passes and it is opening the file that
  // fails.
  EXPECT_NE(WritePng("/nonexistent-folder/x.png", 1, 1, {0, 0, 0, 255}), "");
}

TEST_F(WindowTest, WideWindowLetterboxesTheScreenAndMapsPointsBothWays) {
  BuildScene();
  BuildCanvas();
  // Where drawable and window size agree, the scale is 960 / 1920 = 0.5 and the picture 540 wide,
  // leaving a bar of (900 - 540) / 2 = 180 on each side.
  Open(900, 960);
  Frame();
  const Letterbox& box = window->letterbox();
  EXPECT_EQ(box.height, window->drawableHeight());
  EXPECT_NEAR(static_cast<double>(box.width) / box.height, 1080.0 / 1920.0, 0.01);
  EXPECT_GT(box.x, 100);
  // The bars are black; the screen inside keeps its background.
  int w = 0, h = 0;
  auto px = window->ReadPixels(w, h);
  // The sixth pixel of the middle row, well inside the left bar, which is over 100 wide.
  const uint8_t* bar = &px[(static_cast<size_t>(h / 2) * w + 5) * 4];
  EXPECT_EQ(bar[0] + bar[1] + bar[2], 0);
  for (Vector2 p : {Vector2{0, 0}, Vector2{540, 960}, Vector2{1000, 100}}) {
    Vector2 back = window->WindowToEngine(window->EngineToWindow(p).x, window->EngineToWindow(p).y);
    EXPECT_NEAR(back.x, p.x, 0.5f);
    EXPECT_NEAR(back.y, p.y, 0.5f);
  }
  // The top of the engine screen is y 1920 but window y 0, so this catches a missing flip that the
  // round trip above would not notice.
  Vector2 topLeft = window->EngineToWindow({0, 1920});
  EXPECT_NEAR(topLeft.y, 0, 0.5f);
  // The letterbox is in drawable pixels and window points are not, so its x is scaled by their
  // ratio. On a display with 1800 drawable pixels for 900 points, 360 becomes 180.
  EXPECT_NEAR(topLeft.x, box.x * 900.0f / window->drawableWidth(), 1.0f);
}

TEST_F(WindowTest, LeftMouseButtonIsFingerZeroAndPressesTheButton) {
  BuildScene();
  auto button = BuildCanvas();
  int clicks = 0;
  button.button->onClick.AddListener([&] { ++clicks; });
  std::vector<std::pair<Engine::TouchPhase, Vector2>> seen;
  auto& touch = runtime->Service<Engine::TouchInput>();
  Engine::Subscription downs = touch.FingerDown.Subscribe([&](const Engine::Finger& f) {
    if (f.id == 0) seen.push_back({f.phase, f.screenPosition});
  });
  Engine::Subscription ups = touch.FingerUp.Subscribe([&](const Engine::Finger& f) {
    if (f.id == 0) seen.push_back({f.phase, f.screenPosition});
  });
  Open(700, 960);  // letterboxed, so the mapping matters
  Frame();
  UI::Rect rect = EngineRect(button.image->rectTransform());
  Vector2 at = window->EngineToWindow(rect.center());
  // Queues an event at a window point; nothing happens until the next Frame pumps it.
  auto push = [&](Uint32 type, Vector2 p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(p.x);
      e.motion.y = static_cast<int>(p.y);
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      // Cutting to whole window points loses up to one point, about two engine pixels at scale
      // 0.5, which the tolerance of 3 below allows for.
      e.button.x = static_cast<int>(p.x);
      e.button.y = static_cast<int>(p.y);
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
  };
  push(SDL_MOUSEBUTTONDOWN, at);
  Frame();
  // The release goes into a frame of its own, so the press has been handled before the finger
  // ends.
  push(SDL_MOUSEBUTTONUP, at);
  Frame();
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, Engine::TouchPhase::Began);
  EXPECT_NEAR(seen[0].second.x, rect.center().x, 3.0f);
  EXPECT_NEAR(seen[0].second.y, rect.center().y, 3.0f);
  EXPECT_EQ(seen[1].first, Engine::TouchPhase::Ended);
  // A press beside the button does not click it.
  Vector2 beside = window->EngineToWindow({rect.center().x, rect.yMax() + 150});
  push(SDL_MOUSEBUTTONDOWN, beside);
  Frame();
  push(SDL_MOUSEBUTTONUP, beside);
  Frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, TouchesAreFingersKeysAreKeyDownsAndLosingFocusPauses) {
  BuildScene();
  Open();
  Frame();
  std::vector<Engine::Finger> downs;
  auto& touch = runtime->Service<Engine::TouchInput>();
  Engine::Subscription listening = touch.FingerDown.Subscribe([&](const Engine::Finger& f) { downs.push_back(f); });
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = 42;
  // SDL gives touch positions as fractions of the window from its top left. That makes 0.25 * 1080
  // = 270 across and (1 - 0.25) * 1920 = 1440 up.
  e.tfinger.x = 0.25f;  // a quarter across, three quarters up
  e.tfinger.y = 0.25f;
  SDL_PushEvent(&e);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&key);
  Frame();
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_NE(downs[0].id, 0);  // the mouse's finger stays free
  EXPECT_NEAR(downs[0].screenPosition.x, 270.0f, 2.0f);
  EXPECT_NEAR(downs[0].screenPosition.y, 1440.0f, 2.0f);
  EXPECT_TRUE(touch.GetKeyDown(Engine::KeyCode::Space));
  // No further key event is sent, so this frame shows that a key counts as down just for the frame
  // in which it arrived.
  Frame();
  EXPECT_FALSE(touch.GetKeyDown(Engine::KeyCode::Space));

  auto windowEvent = [](Uint8 which) {
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = which;
    SDL_PushEvent(&w);
  };
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Frame();
  EXPECT_TRUE(runtime->App().paused);
  // The touch above was never lifted, so losing focus has to end it: either no finger is left or
  // the first one is cancelled.
  EXPECT_TRUE(touch.Fingers().empty() || touch.Fingers()[0].phase == Engine::TouchPhase::Canceled);
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Frame();
  EXPECT_FALSE(runtime->App().paused);
  // The close button ends the loop.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // Called directly because Frame ignores the result that reports the closing.
  EXPECT_FALSE(window->PumpEvents());
}

TEST_F(WindowTest, TypedTextReachesTheFocusedInputField) {
  BuildScene();
  auto* canvasObject = UI::CreateUIObject("Canvas");
  canvasObject->AddComponent<UI::Canvas>();
  auto* fieldObject = UI::CreateUIObject("Nickname", canvasObject->transform());
  auto* label = UI::CreateUIObject("Text", fieldObject->transform())->AddComponent<UI::Text>();
  auto* field = fieldObject->AddComponent<UI::InputField>();
  field->SetTextComponent(label);
  Open();
  Frame();
  ASSERT_TRUE(field->ActivateInputField());
  auto type = [](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds a fixed array, so the copy is bounded by its size and always ends in a zero
    // byte.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
  };
  type("Zo");
  type("\xc3\xab");  // a character of two bytes arrives whole
  Frame();
  // Both events arrived before one Frame, so their texts are joined in order.
  EXPECT_EQ(runtime->Service<Engine::TouchInput>().TypedText(), "Zo\xc3\xab");
  Frame();
  EXPECT_EQ(field->text(), "Zo\xc3\xab");
  // Backspace still goes through the keys, and removes the whole last character.
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  // The text is four bytes but three characters; removing a single byte would leave half of the
  // last one behind.
  back.key.keysym.sym = SDLK_BACKSPACE;
  SDL_PushEvent(&back);
  Frame();
  Frame();
  EXPECT_EQ(field->text(), "Zo");
}

TEST_F(WindowTest, GroupAlphaMasksLinesAndWrappedTextsDrawAsTheDataSays) {
  Engine::Camera* camera = BuildScene();
  // The cube would cover part of the background that the colours below are worked out against.
  cube->SetActive(false);
  auto* canvasObject = UI::CreateUIObject("Canvas");
  canvasObject->AddComponent<UI::Canvas>();
  // Half-transparent group: the image blends with the background.
  auto* faded = UI::Build::Child("Faded", canvasObject, {-300, 600}, {300, 300});
  faded->AddComponent<UI::CanvasGroup>()->SetAlpha(0.5f);
  UI::Build::Child("Image", faded, UI::Build::Preset::Stretch)->AddComponent<UI::Image>()->SetColor(Color::white());
  // A mask cuts its child to its own rectangle.
  auto* mask = UI::Build::Child("Mask", canvasObject, {300, 600}, {200, 200});
  mask->AddComponent<UI::RectMask2D>();
  // Twice the size of the mask, so without cutting it would stick out by half the mask's width on
  // each side.
  auto* big = UI::Build::Child("Big", mask, {0, 0}, {400, 400});
  big->AddComponent<UI::Image>()->SetColor(Color{0, 1, 0, 1});
  // A long text in a narrow box wraps and shrinks inside it.
  auto* box = UI::Build::Child("Box", canvasObject, {0, -300}, {300, 200});
  auto* text = UI::Build::Label(box, {60, UI::TextAnchor::MiddleCenter, Color{1, 1, 0, 1}},
                                "A text far too long for one line of this box");
  // A line across the view at the cube's depth.
  auto* lineObject = Engine::GameObject::Create("Line");
  auto* line = lineObject->AddComponent<Engine::LineRenderer>();
  line->SetPositions({{-3, -2.5f, 0}, {3, -2.5f, 0}});
  line->SetStartWidth(0.3f);
  line->SetEndWidth(0.3f);
  line->SetStartColor(Color{1, 0, 1, 1});
  line->SetEndColor(Color{1, 0, 1, 1});
  Open();
  Frame();
  Frame();
  // With the variable set, the picture is also saved for looking at; the checks do not depend on
  // it.
  if (const char* dir = std::getenv("CUPDUEL_SHOT_DIR")) window->Screenshot(std::string(dir) + "/masks.png");

  UI::Rect fadedRect = EngineRect(UI::RectTransform::Of(faded));
  Rgb mid = PixelAt(fadedRect.center());
  // White at half alpha over the background is the mean of both: (255 + 51) / 2 = 153 for red and
  // (255 + 128) / 2 = 191 for blue.
  EXPECT_NEAR(mid.r, (255 + 51) / 2, 6);
  EXPECT_NEAR(mid.b, (255 + 128) / 2, 6);

  UI::Rect maskRect = EngineRect(UI::RectTransform::Of(mask));
  EXPECT_GT(CountNear(maskRect, {0, 255, 0}, 10), 2000);
  // Just past the mask's right edge, where the larger child would show if it were not cut.
  UI::Rect outside{maskRect.xMax() + 10, maskRect.y, 80, maskRect.height};
  EXPECT_EQ(CountNear(outside, {0, 255, 0}, 60), 0);

  UI::Rect textRect = EngineRect(text->rectTransform());
  EXPECT_GT(CountNear(textRect, {255, 255, 0}, 60), 100);
  UI::Rect around{textRect.x - 200, textRect.y - 100, textRect.width + 400, textRect.height + 200};
  // Equal counts mean no yellow outside the box. The larger area starts 200 and 100 further out,
  // both multiples of the sampling step, so the two counts visit the same points inside the box.
  EXPECT_EQ(CountNear(around, {255, 255, 0}, 60), CountNear(textRect, {255, 255, 0}, 60));

  Vector3 lineMid = camera->WorldToScreenPoint({0, -2.5f, 0});
  Rgb l = PixelAt({lineMid.x, lineMid.y});
  EXPECT_GT(l.r, 200);
  EXPECT_LT(l.g, 40);
  EXPECT_GT(l.b, 200);
}

TEST_F(WindowTest, StarAndDotSpritesDrawTheirShapesAndAnEmptyStarIsDimmed) {
  BuildScene();
  cube->SetActive(false);
  auto* canvasObject = UI::CreateUIObject("Canvas");
  canvasObject->AddComponent<UI::Canvas>();
  struct Case {
    const char* sprite;
    Vector2 at;
  };
  // The order matters: the checks below address the images by their index here.
  const Case cases[] = {{"UI/StarFull", {-300, 0}}, {"UI/StarEmpty", {0, 0}}, {"Dot", {300, 0}}, {"Panel", {0, 400}}};
  std::vector<UI::Image*> images;
  for (const Case& c : cases) {
    auto* go = UI::Build::Child(c.sprite, canvasObject, c.at, {200, 200});
    auto* image = go->AddComponent<UI::Image>();
    image->SetSprite(c.sprite);
    image->SetColor(Color{1, 1, 0, 1});
    images.push_back(image);
  }
  Open();
  Frame();
  auto rectOf = [&](int i) { return EngineRect(images[static_cast<size_t>(i)]->rectTransform()); };
  Rgb full = PixelAt(rectOf(0).center()), empty = PixelAt(rectOf(1).center()), dot = PixelAt(rectOf(2).center());
  EXPECT_GT(full.r, 240);
  EXPECT_GT(full.r, empty.r + 60);  // dimmed towards the background
  EXPECT_GT(dot.r, 240);
  // Shapes leave their rectangle's corners to the background; a plain sprite fills it.
  for (int i = 0; i < 3; ++i) {
    UI::Rect r = rectOf(i);
    // Eight pixels in from the lower left corner the background's red of 51 should show, not the
    // 255 of the yellow tint.
    EXPECT_LT(PixelAt({r.x + 8, r.y + 8}).r, 100) << cases[i].sprite;
  }
  UI::Rect panel = rectOf(3);
  EXPECT_GT(PixelAt({panel.x + 8, panel.y + 8}).r, 240);
}

TEST_F(WindowTest, WithoutADisplayOrAFontTheWindowSaysWhy) {
  WindowOptions options;
  WindowFailure failure;
  std::string message;
  {
    std::string display = std::getenv("DISPLAY");
    // SDL can find a display through any of these three variables, so all are removed for this
    // attempt.
    unsetenv("DISPLAY");
    std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    unsetenv("SDL_VIDEODRIVER");
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("WAYLAND_DISPLAY");
    auto none = GameWindow::Open(*runtime, options, failure, message);
    // The environment belongs to the whole process, and the second Open below needs the display
    // again to get as far as the font.
    setenv("DISPLAY", display.c_str(), 1);
    if (!driver.empty()) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_FALSE(none);
    EXPECT_EQ(failure, WindowFailure::NoDisplay);
    EXPECT_NE(message.find("--headless"), std::string::npos) << message;
  }
  options.fontFile = "/nonexistent/NoSuchFont.ttf";
  auto fontless = GameWindow::Open(*runtime, options, failure, message);
  EXPECT_FALSE(fontless);
  EXPECT_EQ(failure, WindowFailure::Font);
  EXPECT_NE(message.find("NoSuchFont.ttf"), std::string::npos) << message;
}

}  // namespace
}  // namespace Frontend

/*
 * Opens an SDL window with an OpenGL context, feeds its mouse, touch, key and text events to the
 * engine and shows the frames a FrameRenderer draws. Open builds everything and hooks Draw into
 * the runtime's Render phase; from then on the caller pumps events and calls Present, which swaps
 * in what the hook drew. The flag _drawn ties these together: Draw sets it, Present clears it, and
 * both Present and Screenshot draw for themselves when it is unset. Pointer positions pass through
 * the letterbox on the way in, so the engine receives its own pixels.
 */
#include "window/gl/game_window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <dlfcn.h>
#include <glob.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"
#include "engine/ui/event_system.h"
#include "window/gl/png_writer.h"

// The display drivers and Mesa keep some allocations for the life of the process; those are not
// ours to free.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this function by its fixed name at run time. Each entry is "leak:" plus a
  // pattern and must end in a newline, since newlines separate the entries.
  return "leak:libX11.so\nleak:libxcb.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
         "leak:libdbus-1.so\nleak:libSDL2-2.0.so\nleak:libfontconfig.so\nleak:libglapi.so\n";
}

namespace Frontend {

namespace {

SDL_Window* Sdl(void* w) { return static_cast<SDL_Window*>(w); }

// The three ranges map by offset, so they rely on A to Z, Alpha0 to Alpha9 and F1 to F12 being
// consecutive in KeyCode as they are in SDL. For example SDLK_d is 100 and SDLK_a is 97, giving
// K::A + 3. Unlisted keys become None, which OnEvent drops.
Engine::KeyCode KeyOf(SDL_Keycode key) {
  using K = Engine::KeyCode;
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<K>(static_cast<int>(K::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<K>(static_cast<int>(K::Alpha0) + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<K>(static_cast<int>(K::F1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_SPACE: return K::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return K::Return;
    case SDLK_ESCAPE: return K::Escape;
    case SDLK_BACKSPACE: return K::Backspace;
    case SDLK_TAB: return K::Tab;
    case SDLK_LEFT: return K::LeftArrow;
    case SDLK_RIGHT: return K::RightArrow;
    case SDLK_UP: return K::UpArrow;
    case SDLK_DOWN: return K::DownArrow;
    default: return K::None;
  }
}

// Touch fingers get ids above the mouse's 0, in the order they first touched.
int FingerIdOf(SDL_FingerID id) {
  // Entries are never erased, so size + 1 cannot hand out a number twice: the first finger gets 1,
  // the second 2, and a known finger keeps its number.
  static std::map<SDL_FingerID, int> ids;
  auto it = ids.find(id);
  if (it != ids.end()) return it->second;
  int next = static_cast<int>(ids.size()) + 1;
  ids.emplace(id, next);
  return next;
}

// Under LeakSanitizer: the GL driver keeps allocations until exit, but is unloaded before the
// leak check, which then cannot tell whose they were. Pinned, the suppressions above match.
void PinGLDriver() {
#if defined(__SANITIZE_ADDRESS__)
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  // The handles are dropped on purpose: RTLD_NODELETE keeps the libraries mapped whatever is
  // closed later.
  dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
  glob_t found{};
  if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) dlopen(found.gl_pathv[i], RTLD_LAZY | RTLD_NODELETE);
  globfree(&found);
#endif
}

// A variable that is set but empty counts as missing. SDL_VIDEODRIVER is accepted too, so a driver
// named explicitly can be tried without an X or Wayland display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

uint64_t Ticks() { return SDL_GetPerformanceCounter(); }

}  // namespace

// An empty CUPDUEL_FONT counts as unset and falls back to the built-in path.
std::string DefaultFontFile() {
  if (const char* env = std::getenv("CUPDUEL_FONT"); env && *env) return env;
  return CUPDUEL_FONT_FILE;
}

GameWindow::GameWindow(Engine::Runtime& runtime) : _runtime(runtime) {}

// On failure returns null with `failure` and `message` filled in. Once the GameWindow object
// exists, each early return lets its destructor release whatever had been created so far.
std::unique_ptr<GameWindow> GameWindow::Open(Engine::Runtime& runtime, const WindowOptions& options,
                                             WindowFailure& failure, std::string& message) {
  failure = WindowFailure::None;
  message.clear();
  if (!HasDisplay()) {
    failure = WindowFailure::NoDisplay;
    message = "there is no display to open a window on (DISPLAY is not set); use --headless to run without one";
    return nullptr;
  }
  PinGLDriver();
  // Hints are read when the video subsystem or window starts up, so they come before
  // SDL_InitSubSystem. The second keeps SDL from turning mouse input into touch events, which
  // would report one press twice.
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    failure = WindowFailure::NoDisplay;
    message = std::string("the display cannot be opened (") + SDL_GetError() + "); use --headless to run without one";
    return nullptr;
  }
  // Created only after SDL_InitSubSystem succeeded, because the destructor always calls the
  // matching SDL_QuitSubSystem.
  std::unique_ptr<GameWindow> w(new GameWindow(runtime));
  // These attributes shape the window's pixel format as well as the context, so they must be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  w->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, options.width), std::max(1, options.height),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->_window) {
    failure = WindowFailure::NoGLContext;
    message = std::string("no window with OpenGL 3.3 core could be made: ") + SDL_GetError();
    return nullptr;
  }
  w->_context = SDL_GL_CreateContext(Sdl(w->_window));
  // epoxy_gl_version needs a current context, which SDL_GL_CreateContext leaves behind, so the
  // null test has to come first. It returns major * 10 + minor: 3.3 is 33, and a 21 is reported
  // below as "2.1".
  if (!w->_context || epoxy_gl_version() < 33) {
    failure = WindowFailure::NoGLContext;
    message = std::string("no OpenGL 3.3 core context could be made") +
              (w->_context ? " (the driver offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                                 std::to_string(epoxy_gl_version() % 10) + ")"
                           : std::string(": ") + SDL_GetError());
    return nullptr;
  }
  // One twelfth of 1080 x 1920 in each direction, so the smallest window keeps that shape.
  SDL_SetWindowMinimumSize(Sdl(w->_window), 90, 160);
  // True only if vsync was asked for and the driver accepted it.
  w->_vsync = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  SDL_DisplayMode mode;
  // SDL reports a rate of 0 when it is unknown. The member's default then stays, as Present
  // divides by this value.
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(Sdl(w->_window)), &mode) == 0 && mode.refresh_rate > 0)
    w->_refresh = mode.refresh_rate;
  std::string font = options.fontFile.empty() ? DefaultFontFile() : options.fontFile;
  w->_renderer = std::make_unique<FrameRenderer>(font);
  if (!w->_renderer->problem().empty()) {
    // The failure kind is read from the wording: a renderer message containing "font" is a font
    // failure, anything else a GL one. Changing those messages can change the result here.
    failure =
        w->_renderer->problem().find("font") != std::string::npos ? WindowFailure::Font : WindowFailure::NoGLContext;
    message = w->_renderer->problem();
    return nullptr;
  }
  // Typed characters reach the game as text; an input field takes them while it is being edited.
  SDL_StartTextInput();
  // The hook holds a plain pointer. It stays valid when the unique_ptr is moved, and the
  // destructor removes the hook before the object goes. Being added last, it is never left behind
  // by a failed Open.
  GameWindow* self = w.get();
  w->_hook = runtime.AddHook(Engine::FramePhase::Render, [self] { self->Draw(); });
  w->_lastPresent = Ticks();
  return w;
}

// Also runs on a half-built window, hence the tests. The order matters: the hook goes first so no
// frame can start, the renderer is destroyed while its context is current, then the context goes
// before its window.
GameWindow::~GameWindow() {
  if (_hook) _runtime.RemoveHook(_hook);
  if (_window) SDL_StopTextInput();
  if (_context) SDL_GL_MakeCurrent(Sdl(_window), static_cast<SDL_GLContext>(_context));
  _renderer.reset();
  if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  if (_window) SDL_DestroyWindow(Sdl(_window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int GameWindow::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(Sdl(_window), &w, &h);
  return w;
}

int GameWindow::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(Sdl(_window), &w, &h);
  return h;
}

// Window coordinates may be coarser than drawable pixels on high-DPI screens, so they are scaled
// first. With a 540 x 960 window, a 1080 x 1920 drawable and the same engine screen, (270, 240)
// becomes (540, 480) from the top, then (540, 1440) from the bottom. The letterbox is fitted
// afresh, so a resize since the last frame is already counted.
Engine::Vector2 GameWindow::WindowToEngine(float x, float y) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(Sdl(_window), &ww, &wh);
  int dw = drawableWidth(), dh = drawableHeight();
  float sx = static_cast<float>(dw) / static_cast<float>(std::max(1, ww));
  float sy = static_cast<float>(dh) / static_cast<float>(std::max(1, wh));
  Letterbox box = FitLetterbox(dw, dh, _runtime.Service<Engine::UI::EventSystem>().screenSize().x,
                               _runtime.Service<Engine::UI::EventSystem>().screenSize().y);
  return box.ToEngine(x * sx, y * sy, dh);
}

// The inverse of WindowToEngine: letterbox first, then drawable pixels back to window units. The
// max calls keep a zero-sized drawable from dividing by zero.
Engine::Vector2 GameWindow::EngineToWindow(Engine::Vector2 engine) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(Sdl(_window), &ww, &wh);
  int dw = drawableWidth(), dh = drawableHeight();
  Letterbox box = FitLetterbox(dw, dh, _runtime.Service<Engine::UI::EventSystem>().screenSize().x,
                               _runtime.Service<Engine::UI::EventSystem>().screenSize().y);
  Engine::Vector2 d = box.ToDrawableTopLeft(engine, dh);
  return {d.x * static_cast<float>(ww) / static_cast<float>(std::max(1, dw)),
          d.y * static_cast<float>(wh) / static_cast<float>(std::max(1, dh))};
}

// Renders into the back buffer only; nothing appears until Present swaps.
void GameWindow::Draw() {
  SDL_GL_MakeCurrent(Sdl(_window), static_cast<SDL_GLContext>(_context));
  _renderer->Draw(_runtime, drawableWidth(), drawableHeight());
  _drawn = true;
}

// Blocks until the GPU has completed all commands issued so far.
void GameWindow::Finish() {
  SDL_GL_MakeCurrent(Sdl(_window), static_cast<SDL_GLContext>(_context));
  glFinish();
}

void GameWindow::OnEvent(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  auto& touch = _runtime.Service<Engine::TouchInput>();
  auto& ui = _runtime.Service<Engine::UI::EventSystem>();
  switch (e.type) {
    case SDL_QUIT: _closed = true; break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: _closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // The button may be released while another window has the focus, so the press is ended
          // now, at a point far outside the screen. With _mouseDown cleared, a late button-up is
          // ignored.
          if (_mouseDown) {
            _mouseDown = false;
            ui.PointerUpAt({-1e6f, -1e6f}, 0);
          }
          touch.InjectCancelAll();
          _runtime.SetApplicationPaused(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          // Stays paused if the window is still minimized when one of these events arrives.
          if (!(SDL_GetWindowFlags(Sdl(_window)) & SDL_WINDOW_MINIMIZED)) _runtime.SetApplicationPaused(false);
          break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Mouse events that SDL makes from touches are skipped, since the same contact also arrives
      // as finger events. Only the left button acts, as finger 0.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (!_mouseDown) {
        _mouseDown = true;
        Engine::Vector2 p = WindowToEngine(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        touch.InjectFingerDown(0, p);
        ui.PointerDownAt(p, 0);
      }
      break;
    case SDL_MOUSEMOTION:
      // Movement counts only while the button is held; there is no hover.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
      {
        Engine::Vector2 p = WindowToEngine(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        touch.InjectFingerMove(0, p);
        ui.PointerMoveAt(p, 0);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
      {
        _mouseDown = false;
        Engine::Vector2 p = WindowToEngine(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        touch.InjectFingerUp(0, p);
        ui.PointerUpAt(p, 0);
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      int ww = 1, wh = 1;
      SDL_GetWindowSize(Sdl(_window), &ww, &wh);
      // SDL gives finger positions as fractions of the window, so 0.5 across a 540 wide window is
      // 270.
      Engine::Vector2 p = WindowToEngine(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
      int id = FingerIdOf(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        touch.InjectFingerDown(id, p);
        ui.PointerDownAt(p, id);
      } else if (e.type == SDL_FINGERMOTION) {
        touch.InjectFingerMove(id, p);
        ui.PointerMoveAt(p, id);
      } else {
        touch.InjectFingerUp(id, p);
        ui.PointerUpAt(p, id);
      }
      break;
    }
    case SDL_TEXTINPUT: touch.InjectText(e.text.text); break;
    case SDL_KEYDOWN:
      // Holding a key makes the system repeat it; only the first press is passed on.
      if (e.key.repeat) break;
      if (Engine::KeyCode key = KeyOf(e.key.keysym.sym); key != Engine::KeyCode::None) touch.InjectKeyDown(key);
      break;
    default: break;
  }
}

// Empties the queue, then returns false once a quit or close event has been seen.
bool GameWindow::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) OnEvent(&e);
  return !_closed;
}

// Shows the frame and, if paced, sleeps out the rest of the refresh interval. At 60 Hz that is
// about 16.7 ms with a threshold of 13.3: after 4 ms it sleeps about 12.7, after 15 ms not at all.
void GameWindow::Present(bool paced) {
  if (!_drawn) Draw();
  SDL_GL_SwapWindow(Sdl(_window));
  _drawn = false;
  uint64_t now = Ticks();
  double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  double interval = 1.0 / _refresh;
  double spent = static_cast<double>(now - _lastPresent) / freq;
  // A swap that returned well before a refresh had passed did not wait for one.
  if (paced && spent < interval * 0.8) {
    std::this_thread::sleep_for(std::chrono::duration<double>(interval - spent));
    // Read again so the sleep belongs to this frame and is not counted as time spent on the next.
    now = Ticks();
  }
  _lastPresent = now;
}

// Returns RGBA bytes, top row first. It reads the back buffer, whose contents are undefined after
// a swap, so call it between Draw and Present.
std::vector<uint8_t> GameWindow::ReadPixels(int& width, int& height) const {
  width = drawableWidth();
  height = drawableHeight();
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  SDL_GL_MakeCurrent(Sdl(_window), static_cast<SDL_GLContext>(_context));
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> rows(bottomUp.size());
  size_t stride = static_cast<size_t>(width) * 4;
  // GL delivers the bottom row first, so rows are copied in reverse: with height 3, output row 0
  // comes from source row 2.
  for (int y = 0; y < height; ++y)
    std::copy_n(bottomUp.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                rows.data() + static_cast<size_t>(y) * stride);
  // Every fourth byte is alpha; it is forced opaque so that blending leftovers cannot make the
  // image see-through.
  for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
  return rows;
}

// If it has to draw, _drawn stays set, so the next Present shows that same frame without drawing
// again. The result of WritePng is passed on unchanged.
std::string GameWindow::Screenshot(const std::string& path) const {
  if (!_drawn) const_cast<GameWindow*>(this)->Draw();
  int w = 0, h = 0;
  auto pixels = ReadPixels(w, h);
  return WritePng(path, w, h, pixels);
}

}  // namespace Frontend

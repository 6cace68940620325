#pragma once
// The desktop window of a runtime: an SDL2 window with an OpenGL 3.3 core context that draws the
// runtime in its Render phase and turns the window's events into the engine's input: the left
// mouse button is finger 0 (and the UI's pointer), touches are fingers, keys feed the key
// queries, typed text feeds the text entry, losing focus or being minimised pauses the application.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "window/gl/frame_renderer.h"

namespace Engine {
class Runtime;
}

namespace Frontend {

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string title = "Cup Duel";
  // Empty: DejaVu Sans Bold from fonts-dejavu-core (or CUPDUEL_FONT).
  std::string fontFile;
  bool vsync = true;
};

enum class WindowFailure { None, NoDisplay, NoGLContext, Font };

// The font the window draws with: CUPDUEL_FONT when set, else the one it was built with.
std::string DefaultFontFile();

class GameWindow {
 public:
  // Null with the failure and a message naming it when the window cannot be made.
  static std::unique_ptr<GameWindow> Open(Engine::Runtime& runtime, const WindowOptions& options,
                                          WindowFailure& failure, std::string& message);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Hands what happened since the last call to the runtime; false once the window was closed.
  bool PumpEvents();
  // Shows the frame drawn in the last Render phase. Paced, it waits for the display's refresh,
  // and sleeps out the rest of one when vsync did not wait (a display without it, such as Xvfb).
  void Present(bool paced = true);
  // The frame drawn in the last Render phase, before Present: rows top first, RGBA.
  std::vector<uint8_t> ReadPixels(int& width, int& height) const;
  // Empty when the PNG was written.
  std::string Screenshot(const std::string& path) const;

  // Drawable pixels (more than the window's size on a high-density display).
  int drawableWidth() const;
  int drawableHeight() const;
  const Letterbox& letterbox() const { return _renderer->letterbox(); }
  // The X window id (0 elsewhere), for tests that drive the window through the display server.
  uint64_t nativeId() const;
  // Engine pixels of a window point (the window's own coordinates, origin top left).
  Engine::Vector2 WindowToEngine(float x, float y) const;
  Engine::Vector2 EngineToWindow(Engine::Vector2 engine) const;
  // Draws at once outside a frame (the frame hook does it every frame).
  void Draw();
  // Waits until the renderer has finished what was drawn (for measuring).
  void Finish();

 private:
  GameWindow(Engine::Runtime& runtime);
  void OnEvent(const void* sdlEvent);

  Engine::Runtime& _runtime;
  void* _window = nullptr;   // SDL_Window*
  void* _context = nullptr;  // SDL_GLContext
  std::unique_ptr<FrameRenderer> _renderer;
  int _hook = 0;
  bool _closed = false;
  bool _mouseDown = false;
  bool _vsync = false;
  double _refresh = 60.0;
  uint64_t _lastPresent = 0;
  bool _drawn = false;
};

}  // namespace Frontend

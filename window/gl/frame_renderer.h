#pragma once
// Draws a runtime's scene and UI canvases with OpenGL 3.3 core into the current context: every
// camera by depth (its projection, clear and culling mask), mesh renderers lit by the scene's
// directional light, line and trail ribbons, particles, then the root canvases in sort order.
// The engine's screen (1080 x 1920 unless a front end changes it) is letterboxed into the
// drawable at its own aspect, so UI and touch positions stay in the engine's pixels.

#include <memory>
#include <string>

#include "engine/core/math.h"

namespace Engine {
class Runtime;
}

namespace Frontend {

// Where the engine's screen sits in the drawable, in drawable pixels from the bottom left.
struct Letterbox {
  int x = 0, y = 0, width = 1, height = 1;
  float scale = 1.0f;  // drawable pixels per engine pixel
  // Drawable pixels (origin top left, as windows report them) to engine pixels (origin bottom left).
  Engine::Vector2 ToEngine(float drawableX, float drawableYFromTop, int drawableHeight) const;
  // Engine pixels to drawable pixels from the top left.
  Engine::Vector2 ToDrawableTopLeft(Engine::Vector2 engine, int drawableHeight) const;
};
Letterbox FitLetterbox(int drawableWidth, int drawableHeight, int screenWidth, int screenHeight);

class TextCache;

class FrameRenderer {
 public:
  // Needs a current GL 3.3 core context. `fontFile` is a TrueType font.
  explicit FrameRenderer(const std::string& fontFile);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Empty when ready; else what went wrong (a shader that did not build, a font that did not load).
  const std::string& problem() const { return _problem; }

  // One frame of the runtime into the drawable of that size.
  void Draw(Engine::Runtime& runtime, int drawableWidth, int drawableHeight);
  const Letterbox& letterbox() const { return _box; }

 private:
  struct State;
  std::unique_ptr<State> _s;
  std::string _problem;
  Letterbox _box;
};

}  // namespace Frontend

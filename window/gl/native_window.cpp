// Kept apart: the X11 headers behind SDL_syswm.h define macros (None, Bool) that clash with ours.
#include "window/gl/game_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace Frontend {

uint64_t GameWindow::nativeId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(_window), &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
  return 0;
}

}  // namespace Frontend

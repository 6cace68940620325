/*
 * Opens a short-lived X connection of its own and sends the window a WM_PROTOCOLS message carrying
 * WM_DELETE_WINDOW, which leaves the closing to the program that owns the window.
 */
#include "window/gl/window_manager.h"

#include <X11/Xlib.h>

namespace Frontend::Testing {

std::string RequestClose(uint64_t windowId) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "the display cannot be opened";
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<::Window>(windowId);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 selects data.l, whose items are longs.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, static_cast<::Window>(windowId), False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent ? "" : "the close request was not sent";
}

}  // namespace Frontend::Testing

#pragma once
// For tests: what a window manager does to a client window (asks it to close).

#include <cstdint>
#include <string>

namespace Frontend::Testing {

// Sends the window the close request a window manager sends when its close button is pressed
// (WM_DELETE_WINDOW). Empty when sent; else why not.
std::string RequestClose(uint64_t windowId);

}  // namespace Frontend::Testing

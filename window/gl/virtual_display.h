#pragma once
// For tests: a display to open windows on. When DISPLAY is unset, an Xvfb server is started for
// the process (and stopped at its end); Mesa is asked for its software renderer either way, so
// pictures do not depend on the machine's GPU.

#include <string>

namespace Frontend::Testing {

// Empty when a display is there (DISPLAY names it); else why there is none.
std::string EnsureDisplay();

}  // namespace Frontend::Testing

#pragma once
// What the game is shown through. The cupduel program has no window: it plays headless and hands
// a run that asks for a window to the cupduel_window program beside it (the same game with the
// window, its sound and its fonts). So a headless run neither maps nor unmaps the seventy-odd
// libraries only the window needs, which took a third of its start and exit.

#include <memory>
#include <string>

#include "app/command_line.h"

namespace Engine {
class Runtime;
}

namespace CupDuel {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // False once the player closed the window.
  virtual bool PumpEvents() = 0;
  // Writes the last frame drawn as a PNG; the problem, or empty.
  virtual std::string Screenshot(const std::string& path) = 0;
  // Shows the frame drawn; `paced` waits for the display's refresh.
  virtual void Present(bool paced) = 0;
  // Silences the game before its services come down.
  virtual void StopSound() = 0;
};

// True in the program that has the window.
bool HasWindow();

// The window with its sound, or null with why in `problem`.
std::unique_ptr<FrontEnd> OpenWindow(Engine::Runtime& runtime, const CommandLine& options, bool simulated,
                                     std::string& problem);

// The window program: cupduel_window in this program's own folder.
std::string WindowProgramPath();

// Replaces this process with the window program, given the same arguments. Returns only when that
// failed, with why.
std::string StartWindowProgram(char** argv);

}  // namespace CupDuel

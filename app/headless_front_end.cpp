// The cupduel program's front end: none. A run that asks for a window is handed to the window
// program before anything starts.

#include "app/front_end.h"

namespace CupDuel {

bool HasWindow() { return false; }

std::unique_ptr<FrontEnd> OpenWindow(Engine::Runtime&, const CommandLine&, bool, std::string& problem) {
  problem = "this program has no window; " + WindowProgramPath() + " has";
  return nullptr;
}

}  // namespace CupDuel

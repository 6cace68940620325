/*
 * Finds the window program through the running executable's own link, so neither the working
 * directory nor argv[0] matters, then replaces the process with it, keeping the environment and
 * its CUPDUEL_ settings.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/front_end.h"

namespace CupDuel {

std::string WindowProgramPath() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // /opt/game/cupduel gives /opt/game/cupduel_window.
  return (self.parent_path() / "cupduel_window").string();
}

std::string StartWindowProgram(char** argv) {
  std::string path = WindowProgramPath();
  if (path.empty()) return "the window program cannot be found: this program's own path is not known";
  ::execv(path.c_str(), argv);
  return "the window program " + path + " cannot be started: " + std::strerror(errno);
}

}  // namespace CupDuel

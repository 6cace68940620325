/*
 * Sees to it that DISPLAY names a display, starting an Xvfb child when it is unset or empty. The
 * child reports its display number through a pipe; the parent reads it up to the newline, sets
 * DISPLAY from it and stops the server at exit.
 */
#include "window/gl/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Frontend::Testing {

namespace {
pid_t g_server = 0;

void StopServer() {
  if (g_server <= 0) return;
  kill(g_server, SIGTERM);
  int status = 0;
  waitpid(g_server, &status, 0);
  // Cleared so that the exit handler does nothing after a failed start was already cleaned up.
  g_server = 0;
}
}  // namespace

std::string EnsureDisplay() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (const char* d = std::getenv("DISPLAY"); d && *d) return "";
  if (g_server > 0) return "the display server stopped";
  int fds[2];
  if (pipe(fds) != 0) return "no pipe for the display server";
  pid_t child = fork();
  if (child < 0) return "the display server could not be started";
  if (child == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end open, a child that died would give no end of file, and
  // the read loop would sit out its 20 second poll.
  close(fds[1]);
  g_server = child;
  std::atexit(StopServer);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 20000) <= 0) break;
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    StopServer();
    return "Xvfb did not start (is the xvfb package installed?)";
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return "";
}

}  // namespace Frontend::Testing

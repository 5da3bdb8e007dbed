#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace bench {

PrivateDisplay::PrivateDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    ready_ = true;
    return;
  }
  // Xvfb picks a free display number and writes it on the -displayfd pipe.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // -noreset: by default the server resets itself when its last client
  // disconnects, and a client that connects during the reset fails in
  // gtk_init; the clients of a benchmark come and go one after another.
  const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                        "1920x1080x24", "-nolisten",  "tcp", "-noreset", nullptr};
  const int rc = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    xvfb_ = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd fd{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&fd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  ready_ = true;
}

PrivateDisplay::~PrivateDisplay() {
  if (xvfb_ <= 0) return;
  kill(xvfb_, SIGTERM);
  waitpid(xvfb_, nullptr, 0);
  unsetenv("DISPLAY");
}

}  // namespace bench

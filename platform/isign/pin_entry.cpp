#include "isign/pin_entry.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "isign/failure.h"
#include "isign/library_memory.h"

extern char** environ;

namespace isign {
namespace {

// A line longer than this is not a PIN prompt's answer.
constexpr std::size_t kMaxLine = 4096;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One conversation with a started program over a socket pair; the child end
// is the program's stdin and stdout.
class Conversation {
 public:
  explicit Conversation(const std::string& program) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw Failure("cannot start the PIN prompt");
    fd_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int spawned = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      throw Failure("the PIN prompt program \"" + program + "\" cannot be started");
    }
  }
  ~Conversation() {
    Wipe(buffer_.data(), buffer_.capacity());
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) Reap();
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  void Send(const std::string& line) {
    std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw Failure("the PIN prompt program stopped answering");
      done += static_cast<std::size_t>(n);
    }
  }

  // The next line into `line` (without its end), which the caller wipes.
  void ReadLine(std::vector<char>& line) {
    line.clear();
    for (;;) {
      if (start_ < buffer_.size()) {
        const char c = buffer_[start_++];
        if (c == '\n') return;
        if (line.size() >= kMaxLine) throw Failure("the PIN prompt program answered too long a line");
        line.push_back(c);
        continue;
      }
      Wipe(buffer_.data(), buffer_.capacity());
      buffer_.resize(512);
      start_ = 0;
      const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
      if (n <= 0) throw Failure("the PIN prompt program stopped answering");
      buffer_.resize(static_cast<std::size_t>(n));
    }
  }

  // Reads until OK (true) or ERR (false), skipping status and comment lines.
  bool ExpectOk() {
    std::vector<char> line;
    line.reserve(kMaxLine);
    for (;;) {
      ReadLine(line);
      const std::string_view text(line.data(), line.size());
      if (text == "OK" || text.starts_with("OK ")) return true;
      if (text.starts_with("ERR")) return false;
      if (text.starts_with("S ") || text.starts_with("#") || text.empty()) continue;
      throw Failure("the PIN prompt program answered something unexpected");
    }
  }

 private:
  // A prompt program ends on BYE or when its input closes; one that does not
  // within a few seconds is ended, so signing never hangs on it.
  void Reap() {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, &status, WNOHANG) != 0) return;
      usleep(10 * 1000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
};

}  // namespace

std::string AssuanEscape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (c == '%' || c == '\r' || c == '\n') {
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

SecretText PinEntry::Ask(const PinRequest& request) const {
  if (program_.empty()) throw Failure("no PIN prompt program is configured");
  Conversation talk(program_);
  if (!talk.ExpectOk()) throw Failure("the PIN prompt program refused to start");
  const auto set = [&talk](const std::string& command, const std::string& text) {
    if (text.empty()) return;
    talk.Send(command + " " + AssuanEscape(text));
    talk.ExpectOk();  // an older program without the command still asks
  };
  set("SETDESC", request.description);
  set("SETPROMPT", request.prompt);
  set("SETERROR", request.error);

  talk.Send("GETPIN");
  SecretText pin;
  std::vector<char> line;
  line.reserve(kMaxLine);
  bool answered = false;
  for (;;) {
    talk.ReadLine(line);
    const std::string_view text(line.data(), line.size());
    if (text.starts_with("D ")) {
      for (std::size_t i = 2; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
          pin.Append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
          i += 2;
        } else {
          pin.Append(text[i]);
        }
      }
      continue;
    }
    if (text == "OK" || text.starts_with("OK ")) {
      answered = true;
      break;
    }
    if (text.starts_with("ERR")) break;
    if (text.starts_with("S ") || text.starts_with("#") || text.empty()) continue;
    break;
  }
  Wipe(line.data(), line.capacity());
  try {
    // Waiting for BYE's answer lets the program finish its last write before
    // the connection closes.
    talk.Send("BYE");
    talk.ExpectOk();
  } catch (const Failure&) {
    // The program may already have gone; the answer is what counts.
  }
  if (!answered) throw Failure("PIN entry was cancelled");
  if (pin.empty()) throw Failure("no PIN was entered");
  return pin;
}

}  // namespace isign

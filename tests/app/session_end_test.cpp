// The real client ended from outside, each on an X server of the test's own:
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) and the X
// server going away all take the client's own close. The preview documents
// go, the instance record goes, the log has the end's lines, and no process
// of the browser engine (the network and web processes, their sandbox
// helpers) outlives the client. A start that found SIGINT ignored keeps
// ignoring it. A start under too small an address-space limit ends at once
// with one line that says what the client needs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/address_space.h"
#include "core/paths.h"
#include "support/daemon_process.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/profile.h"

// Last: Xlib's macros would rename words of the headers above.
#include "app/client_process_support.h"

namespace {

using namespace std::chrono_literals;
using namespace client_process;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The client's daily logs, all of them in one text.
std::string ClientLog() {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(win32::WideToUtf8(GetAppDataPath()), error)) {
    if (entry.path().filename().string().starts_with("testlog_client")) text += ReadText(entry.path());
  }
  return text;
}

// The parent and the short name of a process, from /proc.
std::optional<std::pair<pid_t, std::string>> ParentAndName(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  if (state == 'Z') return std::nullopt;
  return std::make_pair(parent, stat.substr(open + 1, close - open - 1));
}

// Every live process below `root`, with its short name.
std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  std::map<pid_t, std::string> names;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc ? readdir(proc) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    if (auto found = ParentAndName(pid)) {
      parents.emplace_back(pid, found->first);
      names[pid] = found->second;
    }
  }
  if (proc) closedir(proc);
  std::set<pid_t> below{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (below.contains(parent) && below.insert(pid).second) grew = true;
    }
  }
  below.erase(root);
  std::vector<std::pair<pid_t, std::string>> result;
  for (pid_t pid : below) result.emplace_back(pid, names[pid]);
  return result;
}

// An X server of the test's own, which a test may take away.
class PrivateXServer {
 public:
  PrivateXServer() : log_(folder_.File("xvfb.log")) {
    xvfb_.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, log_);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (display_.empty() && std::chrono::steady_clock::now() < deadline) {
      // Xvfb writes its display's number on a line of its own once it
      // listens; its complaints about numbers in use come before.
      std::istringstream lines(ReadText(log_));
      for (std::string line; std::getline(lines, line) && lines.good();) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + line;
      }
      if (display_.empty()) std::this_thread::sleep_for(20ms);
    }
  }
  const std::string& Display() const { return display_; }
  std::string Log() const { return ReadText(log_); }
  void Stop() { xvfb_.Stop(); }

 private:
  testing_support::TempDir folder_;
  std::string log_;
  testing_support::DaemonProcess xvfb_;
  std::string display_;
};

class SessionEndTest : public testing::Test {
 protected:
  void SetUp() override {
    // As installed: the shipped Set.ini and the render-process library
    // beside the executable.
    client_ = folder_.File("ridor-client");
    std::filesystem::copy_file(RIDOR_CLIENT_PATH, client_);
    const std::filesystem::path extensions = std::filesystem::path(RIDOR_CLIENT_PATH).parent_path() / "render-process";
    std::filesystem::copy(extensions, folder_.File("render-process"), std::filesystem::copy_options::recursive);
    const std::wstring shipped = win32::Utf8ToWideLossy(folder_.File("Set.ini"));
    // A front end that refuses: the error page is the engine's work all the same.
    win32::WritePrivateProfileStringW(L"MainSite", L"Url", L"http://127.0.0.1:9/", shipped);
    win32::WritePrivateProfileStringW(L"Test", L"Timeout", L"20", shipped);
    ASSERT_FALSE(x_.Display().empty()) << "the test's X server did not start:\n" << x_.Log();
  }
  void TearDown() override {
    if (pid_ > 0 && !WaitForExit(pid_, 0ms)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the client on the test's own X server; `ignoreSigint` as a shell
  // starts a program in the background.
  void Start(bool ignoreSigint = false) {
    logBefore_ = ClientLog().size();
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", x_.Display().c_str(), 1);
      if (ignoreSigint) signal(SIGINT, SIG_IGN);
      execl(client_.c_str(), client_.c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
  }

  // Waits until the engine's web process runs below the client and has
  // shown the page's error; answers the processes below the client then.
  std::vector<std::pair<pid_t, std::string>> WaitUntilUp() {
    std::vector<std::pair<pid_t, std::string>> below;
    const auto up = [&] {
      below = Descendants(pid_);
      bool web = false;
      for (const auto& [pid, name] : below) web = web || name.starts_with("WebKitWebProces");
      return web && NewLog().find("OnLoadError") != std::string::npos;
    };
    for (int i = 0; i < 600 && !up(); ++i) {
      if (WaitForExit(pid_, 0ms)) break;
      std::this_thread::sleep_for(50ms);
    }
    return below;
  }

  // What the client logged since its start.
  std::string NewLog() const { return ClientLog().substr(std::min(logBefore_, ClientLog().size())); }

  // Preview documents of bank statements, as a page download records them.
  void RecordPreviewDocuments() {
    const std::wstring data = GetAppDataPath();
    for (const char* name : {"doc1.pdf", "doc3.pdf"}) {
      testing_support::WriteFile(win32::WideToUtf8(data) + name, "%PDF-1.4 statement");
    }
    win32::WritePrivateProfileStringW(L"PreViewFile", L"FileNames", L"|doc1.pdf|doc3.pdf", data + L"Set.ini");
  }

  // The end's outcome: the client's own close ran in full.
  // `windowless`: the X server went, and the close may have been cut short
  // to what needs no window (the window close can be caught in Xlib).
  void ExpectTheClientsOwnClose(const std::vector<std::pair<pid_t, std::string>>& below, const std::string& why,
                                bool windowless = false) {
    const std::optional<int> status = WaitForExit(pid_, 30s);
    ASSERT_TRUE(status) << "the client did not end; its log:\n" << NewLog();
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string data = win32::WideToUtf8(GetAppDataPath());
    EXPECT_FALSE(std::filesystem::exists(data + "doc1.pdf"));
    EXPECT_FALSE(std::filesystem::exists(data + "doc3.pdf"));
    const std::wstring ini = GetAppDataPath() + L"Set.ini";
    EXPECT_EQ(win32::GetPrivateProfileStringW(L"Mutex", L"PID", L"", 16, ini), L"");
    EXPECT_EQ(win32::GetPrivateProfileStringW(L"PreViewFile", L"FileNames", L"", 512, ini), L"");
    const std::string log = NewLog();
    EXPECT_NE(log.find("[ SessionEnd ] " + why), std::string::npos) << log;
    const bool windowClose = log.find("WM_CLOSE") != std::string::npos;
    EXPECT_TRUE(windowClose || (windowless && log.find("the client ends without its windows") != std::string::npos))
        << log;
    EXPECT_EQ(log.find("is crash!"), std::string::npos) << log;
    // The engine's processes end with the client (a moment later: they
    // hear their connection close).
    for (const auto& [pid, name] : below) {
      bool gone = false;
      for (int i = 0; i < 200 && !gone; ++i) {
        gone = !IsRunning(pid);
        if (!gone) std::this_thread::sleep_for(50ms);
      }
      EXPECT_TRUE(gone) << name << " (" << pid << ") outlived the client";
    }
  }

  PrivateXServer x_;
  testing_support::TempDir folder_;
  std::string client_;
  pid_t pid_ = -1;
  std::size_t logBefore_ = 0;
};

TEST_F(SessionEndTest, EachEndSignalTakesTheClientsOwnClose) {
  const std::pair<int, const char*> cases[] = {
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
      {SIGINT, "SIGINT"},
  };
  for (const auto& [signal, name] : cases) {
    SCOPED_TRACE(name);
    Start();
    const auto below = WaitUntilUp();
    ASSERT_FALSE(below.empty()) << "the engine did not start; the log:\n" << NewLog();
    RecordPreviewDocuments();
    kill(pid_, signal);
    ExpectTheClientsOwnClose(below, name);
  }
}

TEST_F(SessionEndTest, TheXServerGoingAwayTakesTheClientsOwnClose) {
  Start();
  const auto below = WaitUntilUp();
  ASSERT_FALSE(below.empty()) << "the engine did not start; the log:\n" << NewLog();
  RecordPreviewDocuments();
  x_.Stop();
  ExpectTheClientsOwnClose(below, "the connection to the X server is broken", /*windowless=*/true);
}

// Started in the background by a shell, with SIGINT ignored: a Ctrl+C in that
// shell is not for the client, and it keeps running until a SIGTERM.
TEST_F(SessionEndTest, ASigintIgnoredAtTheStartStaysIgnored) {
  Start(/*ignoreSigint=*/true);
  const auto below = WaitUntilUp();
  ASSERT_FALSE(below.empty()) << "the engine did not start; the log:\n" << NewLog();
  RecordPreviewDocuments();
  kill(pid_, SIGINT);
  kill(pid_, SIGTERM);
  ExpectTheClientsOwnClose(below, "SIGTERM");
  EXPECT_EQ(NewLog().find("SIGINT"), std::string::npos);
}

TEST(AddressSpace, TheEnginesNeedDecides) {
  const std::pair<rlim_t, bool> cases[] = {
      {RLIM_INFINITY, true},           {kNeededAddressSpace, true},
      {kNeededAddressSpace + 1, true}, {kNeededAddressSpace - 1, false},
      {rlim_t{4000000} * 1024, false}, {0, false},
  };
  for (const auto& [limit, enough] : cases) EXPECT_EQ(AddressSpaceProblem(limit).empty(), enough) << limit;
  EXPECT_EQ(AddressSpaceProblem(rlim_t{4000000} * 1024),
            "the address-space limit (ulimit -v) of 4000000 kB is below the 7340032 kB the client's web engine "
            "needs: raise it, or lift it (ulimit -v unlimited)");
}

// Under "ulimit -v 4000000" the engine aborted inside its start, leaving only
// a crash line in the log: the start now ends before it, saying why.
TEST_F(SessionEndTest, TooSmallAnAddressSpaceEndsTheStartWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized client reserves its shadow memory before main and cannot start under an address-space limit at all";
#endif
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  logBefore_ = ClientLog().size();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(errors[1], STDERR_FILENO);
    setenv("DISPLAY", x_.Display().c_str(), 1);
    const rlimit limit{rlim_t{4000000} * 1024, rlim_t{4000000} * 1024};
    setrlimit(RLIMIT_AS, &limit);
    execl(client_.c_str(), client_.c_str(), nullptr);
    _exit(127);
  }
  close(errors[1]);
  const std::optional<int> status = WaitForExit(pid_, 30s);
  const std::string said = ReadAll(errors[0]);
  ASSERT_TRUE(status) << "the client kept running";
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  const std::string line = AddressSpaceProblem(rlim_t{4000000} * 1024);
  EXPECT_EQ(said, line + "\n");
  const std::string log = NewLog();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find("is crash!"), std::string::npos) << log;
}

}  // namespace

/*
 * Gives each update test a loopback HTTPS server, a temporary executable folder whose Set.ini
 * points the client at that server's CA and query URL, an empty per-user data folder and a sandbox
 * registry file. SetUp also sets English texts and puts the folder's bin directory at the front of
 * PATH. It sends window requests to a counter and attaches the fixture's RecordingUi to the update
 * worker singleton. RecordingUi turns each UI call into a text line under a mutex, so worker
 * threads and the test can share it. TearDown stops the workers first, then detaches the recorder
 * and resets PATH, hooks, module name and both configs.
 */
#pragma once
// The update service on a loopback HTTPS server whose test CA the shipped
// Set.ini trusts, the per-user data folder emptied, the registry file of the
// sandbox, and a recorder in place of the main window's boxes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "core/config_info.h"
#include "core/language_table.h"
#include "core/paths.h"
#include "core/utility.h"
#include "core/utility_hooks.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update/update_ui.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/module.h"

// The query path, used both in the shipped Set.ini URL and by Answer, so the client's POST reaches
// the answer the test set.
inline constexpr char kQueryPath[] = "/gw/Query.json";
// The whitelist cookie value written to Set.ini; the post tests look for it in a request header
// and check that the log never holds it.
inline constexpr char kWhitelist[] = "abcdefghi";

// Hex digest of `data` by `name` ("SHA1", "MD5").
inline std::string HexDigest(const char* name, const std::string& data) {
  // EVP_MAX_MD_SIZE fits any digest; `size` receives the real length, 20 bytes for SHA-1 and 16
  // for MD5.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), out, &size, EVP_get_digestbyname(name), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  // Two lowercase hex digits per byte, high nibble first, so SHA-1 gives 40 characters and MD5
  // gives 32.
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[out[i] >> 4];
    text += hex[out[i] & 15];
  }
  return text;
}

// The main window's part, recorded: every box, cover and progress call as a
// line; questions answer as told.
class RecordingUi : public IUpdateUi, public IDownloadProgressSink {
 public:
  bool HasTipBox() const override { return hasTip; }
  int ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) override {
    Add("tip " + W(title) + ": " + W(text) + (wait ? " (wait)" : ""));
    // Tips of type 0 and tips that do not wait always return 1; only a waiting tip of another type
    // returns tipAnswer.
    return type == 0 || !wait ? 1 : tipAnswer;
  }
  bool HasVersionBox() const override { return hasVersionBox; }
  int AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title, const std::wstring&,
                    const std::wstring&, const std::wstring& versionText) override {
    // "forced " or "ask " leads the line, so a table entry starting with "ask" also proves the box
    // was not forced.
    Add(std::string(forced ? "forced " : "ask ") + W(title) + ": " + W(text) + " " + W(versionText));
    return versionAnswer;
  }
  void ProgressDone(const std::wstring& text) override { Add("done: " + W(text)); }
  void EndProgress() override { Add("end progress"); }
  void ShowCover(bool show) override { Add(show ? "cover shown" : "cover hidden"); }
  IDownloadProgressSink* ProgressSink() override { return this; }
  void CloseMainWindow() override { Add("close"); }
  bool RestartIntoUpdater(const wchar_t* verb) override {
    // A null verb is recorded as "plain".
    Add(std::string("restart ") + (verb ? W(verb) : "plain"));
    static int window;
    // The static int's address is what is passed as the window to CUtility::ReplaceAndRestart.
    return CUtility::ReplaceAndRestart(&window, verb);
  }
  void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) override {
    // Only the final call with a size text is recorded, as a line such as "100% setup-2.run".
    if (percent == 100 && sizeText) Add("100% " + W(*sizeText));
  }

  std::vector<std::string> Lines() const {
    // Workers add lines from their own threads, so reads take the same lock and return a copy.
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // True if any recorded line starts with `prefix`.
  bool Has(const std::string& prefix) const {
    for (const std::string& line : Lines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // The defaults make every box present and answer every question with 1.
  bool hasTip = true;
  bool hasVersionBox = true;
  int versionAnswer = 1;
  int tipAnswer = 1;

 private:
  static std::string W(const std::wstring& text) { return win32::WideToUtf8(text); }
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class UpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    // Points the module path into the temporary folder, so that folder is where the client looks
    // for Set.ini and the updater.
    win32::SetModuleFileNameForTesting(exeDir_.wpath() + L"ridor-client");
    WriteShipped("");
    SetRegistry("");
    g_userConfig.ResetForTesting();
    // Empties the data folder so no file or record left by an earlier test counts as already
    // present.
    std::filesystem::remove_all(win32::NativePath(GetAppDataPath()));
    // The boxes' texts in English, as the tests read them.
    if (g_pLanguageTable == nullptr) g_pLanguageTable = new CLanguageTable();
    g_pLanguageTable->SetLanguage(CLanguageTable::English);
    // PATH gets the folder's bin directory in front, where InstallUpdater puts its pkexec script;
    // TearDown restores the old value.
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (exeDir_.path() + "/bin:" + oldPath_).c_str(), 1);
    mkdir((exeDir_.path() + "/bin").c_str(), 0755);
    GetUtilityHooks() = {};
    // The hook lambda captures nothing, which is why it counts into a static counter.
    GetUtilityHooks().request = [](MainWindowHandle, WindowRequest) { ++closeRequests_; };
    GetUtilityHooks().showErrorBox = [](const std::wstring&, const std::wstring&) {};
    closeRequests_ = 0;
    CUpdateWorkers::Get().Attach(&ui_);
  }
  void TearDown() override {
    // Stops the workers, waiting up to 10 s, before detaching the recorder and resetting the
    // configs they read.
    EXPECT_TRUE(CUpdateWorkers::Get().StopAll(std::chrono::seconds(10)));
    CUpdateWorkers::Get().Attach(nullptr);
    setenv("PATH", oldPath_.c_str(), 1);
    GetUtilityHooks() = {};
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
    g_userConfig.ResetForTesting();
  }

  // The shipped Set.ini: the test CA, the service's address, the whitelist
  // cookie, and `more`.
  void WriteShipped(const std::string& more) {
    testing_support::WriteFile(exeDir_.File("Set.ini"),
                               "[Network]\nCaBundle=" + server_.CaFile() + "\n[UpdateSite]\nUrl=" +
                                   server_.Url(std::string(kQueryPath) + "?version=2.0&channel=RIRE&PartyId=p7") +
                                   "\nWhitelistCookie=" + kWhitelist + "\n" + more);
    // Resetting the program config makes the next read load the new Set.ini.
    g_programConfig.ResetForTesting();
  }
  static void SetRegistry(const std::string& packageVersion) {
    testing_support::WriteFile(
        testing_support::SandboxRoot() + "/registry.ini",
        packageVersion.empty() ? std::string() : "[SOFTWARE\\TORV\\Ridor]\nPackageVersion=" + packageVersion + "\n");
  }
  // The service answers `json` to every update request.
  void Answer(const std::string& json) {
    server_.Set("POST", kQueryPath, {.contentType = "application/json", .body = json});
  }
  // A stand-in updater beside the executable that marks it was started, and
  // a stand-in pkexec that runs what it is given.
  void InstallUpdater() {
    const std::string updater = exeDir_.File(win32::WideToUtf8(kUpdaterFileName));
    // The updater is a shell script that only creates UpdaterMark, so a started updater shows as
    // that file; the pkexec script just runs its arguments.
    testing_support::WriteFile(updater, "#!/bin/sh\ntouch '" + UpdaterMark() + "'\n");
    chmod(updater.c_str(), 0755);
    const std::string pkexec = exeDir_.File("bin/pkexec");
    testing_support::WriteFile(pkexec, "#!/bin/sh\nexec \"$@\"\n");
    chmod(pkexec.c_str(), 0755);
  }
  std::string UpdaterMark() const { return exeDir_.File("updater-started"); }
  bool UpdaterStarted() const {
    // Polls 300 times at 10 ms, up to 3 s, because the updater starts as its own process.
    for (int i = 0; i < 300; ++i) {
      if (testing_support::FileExists(UpdaterMark())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string DataFile(const std::string& name) const { return win32::NativePath(GetAppDataPath()) + name; }
  std::wstring Record(ConfigKey key) {
    // Reloads the user config from disk on each call, so the test sees what the workers saved.
    g_userConfig->Load();
    return g_userConfig->GetText(key);
  }

  testing_support::TempDir exeDir_;
  testing_support::TestServer server_;
  RecordingUi ui_;
  std::string oldPath_;
  // Static so the captureless hook can reach it, and atomic because the hook may run on a worker
  // thread while the test reads it.
  static inline std::atomic<int> closeRequests_{0};
};

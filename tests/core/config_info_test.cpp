/*
 * Tests the settings object that reads and writes profile-style INI files. It covers change
 * detection by size, time and file identity, and the refusal of special or oversized files with
 * one log line per file state. It also covers number ranges, text widths, the section order and
 * the keys each save writes, and the shipped-only keys that saves skip. Values are read with
 * GetText and GetNumber only after Load or LoadIfChanged. Refusal tests run in child processes
 * with a logger of their own, so a load that hangs fails its row and the log lines can be counted.
 * GlobalConfigTest points the module path at a temporary folder and resets the process-wide
 * objects around each test, including the app.cfg key map.
 */
#include "core/config_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/logger.h"
#include "core/paths.h"
#include "support/in_child.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/profile.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Each test gets its own temporary folder. Ini gives the wide path that CConfigInfo takes; IniPath
// gives the narrow path that the file helpers take.
class ConfigInfoTest : public testing::Test {
 protected:
  std::wstring Ini() const { return dir_.wpath() + L"Set.ini"; }
  std::string IniPath() const { return dir_.File("Set.ini"); }
  TempDir dir_;
};

// The file as stat tells it: size, time and identity.
struct stat StatOf(const std::string& path) {
  // Zero-initialised, so a failed stat yields zeros rather than stack garbage after its
  // expectation reports the failure.
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

void SetModified(const std::string& path, timespec when) {
  const timespec times[2] = {when, when};
  // Sets both the access and modification times to `when`. AT_FDCWD resolves relative paths from
  // the working directory, and flags 0 follows symbolic links.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A file read again and again is read only when it changed. Each row loads
// the file, then writes another value into it in place with the same size
// and puts its time back, so that only what the row changes on top of that
// can make the next look read it: the value shows whether it did.
TEST_F(ConfigInfoTest, LoadIfChangedReadsOnlyAFileThatChanged) {
  const std::string path = IniPath();
  struct Case {
    const char* name;
    std::function<void()> change;
    bool reads;
  } cases[] = {
      {"nothing else", [] {}, false},
      {"its time one nanosecond on",
       [&] {
         timespec when = StatOf(path).st_mtim;
         // Only the nanoseconds move. The row expects a read, so the change check must compare
         // below whole seconds.
         ++when.tv_nsec;
         SetModified(path, when);
       },
       true},
      {"its size",
       [&] {
         const timespec when = StatOf(path).st_mtim;
         // Appending ";\r\n" adds a comment line, so the size grows while the restored time stays
         // the same.
         WriteFile(path, ReadFile(path) + ";\r\n");
         SetModified(path, when);
       },
       true},
      {"another file put in its place with the same size and time",
       [&] {
         const timespec when = StatOf(path).st_mtim;
         WriteFile(path + ".new", ReadFile(path));
         SetModified(path + ".new", when);
         // The rename puts a different file, with the same bytes, size and time, under the old
         // name. Only its identity in stat differs, and the row expects that alone to cause a
         // read.
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    // Every row starts from the same value of 5, written fresh.
    WriteFile(path, "[Test]\r\nTimeout=5\r\n");
    // Older than the time a change could hide in.
    SetModified(path, timespec{std::time(nullptr) - 60, 123456789});
    CConfigInfo config(Ini());
    EXPECT_TRUE(config.LoadIfChanged()) << c.name << ": the first look reads";
    EXPECT_EQ(config.GetNumber(ConfigKey::TestTimeout), 5) << c.name;
    // The offset is the 16 bytes of "[Test]\r\nTimeout=", so the '5' becomes '7' and the size is
    // unchanged.
    ASSERT_TRUE(testing_support::OverwriteUnseen(path, std::string("[Test]\r\nTimeout=").size(), "7"));
    c.change();
    EXPECT_EQ(config.LoadIfChanged(), c.reads) << c.name;
    EXPECT_EQ(config.GetNumber(ConfigKey::TestTimeout), c.reads ? 7 : 5) << c.name;
    // After a read the stored state matches the file, so the next look reads nothing.
    EXPECT_FALSE(config.LoadIfChanged()) << c.name << ": read once";
  }
  // A file modified a moment ago may change again within the same tick of
  // the file system's clock: it is read at every look until it is older.
  WriteFile(path, "[Test]\r\nTimeout=5\r\n");
  CConfigInfo fresh(Ini());
  EXPECT_TRUE(fresh.LoadIfChanged());
  // The file was just written, so its time is recent and both looks read.
  EXPECT_TRUE(fresh.LoadIfChanged());
  // No file: nothing to compare, so each look tries (an open that fails).
  std::filesystem::remove(path);
  EXPECT_TRUE(fresh.LoadIfChanged());
  // With the file gone, the read finds nothing and the timeout falls back to 0.
  EXPECT_EQ(fresh.GetNumber(ConfigKey::TestTimeout), 0);
}

// A settings file that is not a regular file, or is larger than profile
// files may be, or cannot even be looked at, loads as defaults at once, and
// says so in the log once for each state of the file, however often and by
// however many settings objects it is loaded (start-up makes several for
// one file). In a child each, so that a load that never returns fails its
// row.
TEST_F(ConfigInfoTest, ARefusedFileLoadsDefaultsAndIsLoggedOnce) {
  const std::string path = IniPath();
  struct Case {
    const char* name;
    std::function<void()> make;
    const wchar_t* why;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, L"not a regular file"},
      {"a file over the bound",
       [&] {
         std::string text = "[Test]\r\nTimeout=5\r\n;";
         // The padding of 'x' after ';' keeps the first lines parseable, so only the size, one
         // byte over win32::kProfileFileLimit, is refused.
         text.resize(win32::kProfileFileLimit + 1, 'x');
         WriteFile(path, text);
       },
       L"larger than its bound"},
      {"a symbolic link loop", [&] { ASSERT_EQ(symlink("Set.ini", path.c_str()), 0); }, L"not readable"},
  };
  for (const Case& c : cases) {
    // Removes what the previous row made, so mkfifo and symlink find the name free.
    std::filesystem::remove(path);
    c.make();
    TempDir logDir;
    // The body runs in a child process within 60 seconds. A FIFO opened for reading with no writer
    // would block, and the limit turns that into a failed row instead of a hung test.
    const int answer = testing_support::InChildWithin(60s, [&] {
      // Each row logs into a fresh folder, so its lines are counted apart from the other rows.
      InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
      CConfigInfo config(Ini());
      config.Load();
      config.Load();
      config.LoadIfChanged();
      int timeout = config.GetNumber(ConfigKey::TestTimeout);
      for (int i = 0; i < 2; ++i) {
        CConfigInfo another(Ini());
        another.Load();
        timeout += another.GetNumber(ConfigKey::TestTimeout);
      }
      ShutdownLogger();
      // Three looks through one object and one load on each of two more objects: every timeout
      // must stay at the default 0, yet the log must show only one line.
      return timeout == 0 ? 0 : 1;
    });
    EXPECT_EQ(answer, 0) << c.name << " (" << testing_support::kChildStillRan << ": a load never returned)";
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(logDir.path())) log += ReadFile(entry.path());
    std::size_t lines = 0;
    // Counts each occurrence of the marker across every file in the log folder.
    for (std::size_t at = log.find("settings file refused"); at != std::string::npos;
         at = log.find("settings file refused", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << c.name << ":\n" << log;
    // The reason is converted to UTF-8 before searching the narrow log text.
    EXPECT_NE(log.find(win32::WideToUtf8(c.why)), std::string::npos) << c.name << ":\n" << log;
  }
}

// A refusal is said again once the file was read in between, and the same
// refusal of another settings file is its own line.
TEST_F(ConfigInfoTest, ARefusalIsSaidAgainAfterTheFileWasRead) {
  const std::string path = IniPath();
  const std::string other = dir_.File("PushServiceSet.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
  TempDir logDir;
  const int answer = testing_support::InChildWithin(60s, [&] {
    InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
    // First Set.ini is refused, then PushServiceSet.ini is refused as a different file, then
    // Set.ini again in the same state adds no line.
    CConfigInfo(Ini()).Load();
    CConfigInfo(dir_.wpath() + L"PushServiceSet.ini").Load();
    CConfigInfo(Ini()).Load();
    std::filesystem::remove(path);
    WriteFile(path, "[Test]\r\nTimeout=5\r\n");
    CConfigInfo read(Ini());
    // A regular file read in between resets Set.ini's state.
    read.Load();
    std::filesystem::remove(path);
    // Returning 2 keeps a failed mkfifo apart from a wrong value, which returns 1.
    if (mkfifo(path.c_str(), 0600) != 0) return 2;
    // Refused again after the read, which gives the third line.
    CConfigInfo(Ini()).Load();
    ShutdownLogger();
    return read.GetNumber(ConfigKey::TestTimeout) == 5 ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(logDir.path())) log += ReadFile(entry.path());
  std::vector<std::string> refused;
  for (std::size_t at = log.find("settings file refused"); at != std::string::npos;
       at = log.find("settings file refused", at + 1)) {
    // The file's name ends the line.
    const std::size_t end = log.find('\r', at);
    // Relies on log lines ending in '\r'; the name runs from the last '/' before that character to
    // the end of the line.
    const std::size_t name = log.rfind('/', end) + 1;
    refused.push_back(log.substr(name, end - name));
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"Set.ini", "PushServiceSet.ini", "Set.ini"})) << log;
}

TEST_F(ConfigInfoTest, NoFileLoadsDefaults) {
  CConfigInfo config(Ini());
  // Load returns 1 even when there is no file.
  EXPECT_EQ(config.Load(), 1);
  for (int i = 0; i < static_cast<int>(ConfigKey::Count); ++i) {
    const auto key = static_cast<ConfigKey>(i);
    EXPECT_EQ(config.GetText(key), L"") << i;
    // After Load, only Language stays at -1 and LogBackupLimitMb is 50. GmSSL, which starts at -1
    // in a fresh object, reads 0 here.
    const int expected = key == ConfigKey::Language ? -1 : key == ConfigKey::LogBackupLimitMb ? 50 : 0;
    EXPECT_EQ(config.GetNumber(key), expected) << i;
  }
  // Loading never creates the file.
  EXPECT_FALSE(testing_support::FileExists(IniPath()));
}

TEST_F(ConfigInfoTest, FreshObjectStartsLanguageAndGmSslAtMinusOne) {
  CConfigInfo config(Ini());
  EXPECT_EQ(config.GetNumber(ConfigKey::Language), -1);
  EXPECT_EQ(config.GetNumber(ConfigKey::GmSSL), -1);
  EXPECT_EQ(config.GetNumber(ConfigKey::MutexPid), 0);
}

TEST_F(ConfigInfoTest, OutOfRangeNumbersLoadAsZeroAndAreNotRewritten) {
  // A port of 70000 or -5, a width of -1 and a timeout of -3 are out of range. A height of 600 and
  // a port of 443 are kept.
  const std::string original =
      "[MainSiteIpInfo]\nPort=70000\n[PNServerInfo]\nPort=-5\n[WindowSize]\nWidth=-1\nHeight=600\n"
      "[Test]\nTimeout=-3\n[UpdateSiteIpInfo]\nPort=443\n";
  WriteFile(IniPath(), original);
  CConfigInfo config(Ini());
  config.Load();
  EXPECT_EQ(config.GetNumber(ConfigKey::MainSitePort), 0);
  EXPECT_EQ(config.GetNumber(ConfigKey::PNServerPort), 0);
  EXPECT_EQ(config.GetNumber(ConfigKey::WindowWidth), 0);
  EXPECT_EQ(config.GetNumber(ConfigKey::TestTimeout), 0);
  EXPECT_EQ(config.GetNumber(ConfigKey::WindowHeight), 600);
  EXPECT_EQ(config.GetNumber(ConfigKey::UpdateSitePort), 443);
  ASSERT_EQ(config.Save(), 1);
  const std::string saved = ReadFile(IniPath());
  // The in-memory zeros are not written over the out-of-range values in the file.
  EXPECT_NE(saved.find("Port=70000"), std::string::npos);
  EXPECT_NE(saved.find("Port=-5"), std::string::npos);
  EXPECT_NE(saved.find("Width=-1"), std::string::npos);
  EXPECT_NE(saved.find("Timeout=-3"), std::string::npos);
}

TEST_F(ConfigInfoTest, NewFileSectionsFollowTheSaveOrder) {
  CConfigInfo config(Ini());
  config.SetText(ConfigKey::UkeyType, L"u");
  config.SetText(ConfigKey::PushMsgPort, L"p");
  config.SetText(ConfigKey::MainSiteUrl, L"https://m.example/");
  config.SetNumber(ConfigKey::MainSitePort, 8443);
  config.SetNumber(ConfigKey::Language, 2);
  ASSERT_EQ(config.Save(), 1);
  // Save fixes the section order regardless of the order of the setters. The protocol key is
  // written last even though it was never set.
  EXPECT_EQ(ReadFile(IniPath()),
            "[MainSiteIpInfo]\r\nPort=8443\r\n"
            "[MainSite]\r\nUrl=https://m.example/\r\n"
            "[PushMsgInfo]\r\nPort=p\r\n"
            "[Ukey]\r\nUkeyType=u\r\n"
            "[Options]\r\nLanguage=2\r\n"
            "[URL_Protocol]\r\nURL_Protocol_Info=\r\n");
}

TEST_F(ConfigInfoTest, NeverLoadedSaveWritesOnlyTheProtocolKey) {
  CConfigInfo config(Ini());
  ASSERT_EQ(config.Save(), 1);
  // A save without any load writes nothing else, not even the Language default of -1.
  EXPECT_EQ(ReadFile(IniPath()), "[URL_Protocol]\r\nURL_Protocol_Info=\r\n");
}

TEST_F(ConfigInfoTest, MissingGmSslSectionIsAddedAndMissingLanguageStaysMissing) {
  WriteFile(IniPath(), "[MainSite]\nUrl=https://x.example/\n");
  CConfigInfo config(Ini());
  config.Load();
  config.Save();
  const std::string saved = ReadFile(IniPath());
  // The expected text uses the file's "\n" endings, not the "\r\n" of a newly made file.
  EXPECT_NE(saved.find("[GMSSL]\nGmSSL=0\n"), std::string::npos) << saved;
  // Language stays -1 when the file has none, and -1 is not written.
  EXPECT_EQ(saved.find("Language"), std::string::npos) << saved;
}

TEST_F(ConfigInfoTest, EmptiedMemberKeepsFileValueButProtocolKeyIsWrittenEmpty) {
  WriteFile(IniPath(), "[MainSite]\nUrl=https://x.example/\n[URL_Protocol]\nURL_Protocol_Info=abc\n");
  CConfigInfo config(Ini());
  config.Load();
  config.SetText(ConfigKey::MainSiteUrl, L"");
  config.SetText(ConfigKey::UrlProtocolInfo, L"");
  config.Save();
  CConfigInfo reread(Ini());
  reread.Load();
  // An emptied text is not written, so the file keeps its URL, while the protocol key is written
  // as empty.
  EXPECT_EQ(reread.GetText(ConfigKey::MainSiteUrl), L"https://x.example/");
  EXPECT_EQ(reread.GetText(ConfigKey::UrlProtocolInfo), L"");
}

TEST_F(ConfigInfoTest, TextsAreCutToTheirWidth) {
  const std::string longIp(40, '1');
  const std::string longUrl(300, 'u');
  WriteFile(IniPath(), "[MainSiteIpInfo]\nIp=" + longIp + "\n[MainSite]\nUrl=" + longUrl + "\n");
  CConfigInfo config(Ini());
  config.Load();
  // Each text keeps at most its width minus one: 15 characters for Ip, 255 for Url, and 9 for
  // CloseToTray, including values set in memory.
  EXPECT_EQ(config.GetText(ConfigKey::MainSiteIp).size(), 15u);
  EXPECT_EQ(config.GetText(ConfigKey::MainSiteUrl).size(), 255u);
  config.SetText(ConfigKey::CloseToTray, L"0123456789abc");
  EXPECT_EQ(config.GetText(ConfigKey::CloseToTray), L"012345678");
}

TEST_F(ConfigInfoTest, WasCutTellsAFullWidthValueFromALongerOne) {
  const struct {
    ConfigKey key;
    const char* section;
    const char* name;
    std::size_t length;  // in the file
    std::size_t kept;    // width - 1 at most
    bool cut;
  } cases[] = {
      {ConfigKey::PreViewFileNames, "PreViewFile", "FileNames", 511, 511, false},
      {ConfigKey::PreViewFileNames, "PreViewFile", "FileNames", 512, 511, true},
      {ConfigKey::PreViewFileNames, "PreViewFile", "FileNames", 2000, 511, true},
      {ConfigKey::PreViewFileNames, "PreViewFile", "FileNames", 0, 0, false},
      {ConfigKey::ScriptBridgeHmacKey, "ScriptBridge", "HmacKey", 33, 33, false},
      {ConfigKey::ScriptBridgeHmacKey, "ScriptBridge", "HmacKey", 34, 33, true},
      {ConfigKey::MainSiteIp, "MainSiteIpInfo", "Ip", 16, 15, true},
  };
  for (const auto& c : cases) {
    // Each row writes a file with its one key alone, using "\n" endings.
    WriteFile(IniPath(), "["s + c.section + "]\n" + c.name + "=" + std::string(c.length, 'x') + "\n");
    CConfigInfo config(Ini());
    config.Load();
    // A 511-character FileNames value fills the width exactly and is not cut; 512 characters are.
    // An empty value is not cut either.
    EXPECT_EQ(config.WasCut(c.key), c.cut) << c.name << " " << c.length;
    EXPECT_EQ(config.GetText(c.key), std::wstring(c.kept, L'x')) << c.name << " " << c.length;
  }
}

TEST_F(ConfigInfoTest, ShippedOnlyKeysAreReadButNeverSaved) {
  WriteFile(IniPath(),
            "[Network]\nCaBundle=certs/bank.pem\n"
            "[PackageSignature]\nRsaModulus=C0FFEE\nRsaExponent=10001\n"
            "[ScriptBridge]\nHmacKey=00112233445566778899AABBCCDDEEFF\nAllowedOrigins=https://a.example\n"
            "[UpdateSite]\nWhitelistCookie=abcdefghi\n"
            "[Log]\nBackupLimitMb=7\n");
  CConfigInfo shipped(Ini());
  shipped.Load();
  EXPECT_EQ(shipped.GetText(ConfigKey::CaBundle), L"certs/bank.pem");
  EXPECT_EQ(shipped.GetText(ConfigKey::PackageRsaModulus), L"C0FFEE");
  EXPECT_EQ(shipped.GetText(ConfigKey::PackageRsaExponent), L"10001");
  EXPECT_EQ(shipped.GetText(ConfigKey::ScriptBridgeHmacKey), L"00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(shipped.GetText(ConfigKey::ScriptBridgeAllowedOrigins), L"https://a.example");
  EXPECT_EQ(shipped.GetText(ConfigKey::UpdateWhitelistCookie), L"abcdefghi");
  EXPECT_EQ(shipped.GetNumber(ConfigKey::LogBackupLimitMb), 7);

  // A per-user copy holding them writes none of them.
  TempDir userDir;
  CConfigInfo user(userDir.wpath() + L"Set.ini");
  for (ConfigKey key :
       {ConfigKey::CaBundle, ConfigKey::PackageRsaModulus, ConfigKey::PackageRsaExponent,
        ConfigKey::ScriptBridgeHmacKey, ConfigKey::ScriptBridgeAllowedOrigins, ConfigKey::UpdateWhitelistCookie}) {
    user.SetText(key, shipped.GetText(key));
    // SaveKey reports success for shipped-only keys but writes nothing, so the file is never
    // created.
    EXPECT_EQ(user.SaveKey(key), 1);
  }
  user.SetNumber(ConfigKey::LogBackupLimitMb, 7);
  EXPECT_EQ(user.SaveKey(ConfigKey::LogBackupLimitMb), 1);
  EXPECT_FALSE(testing_support::FileExists(userDir.File("Set.ini")));
  ASSERT_EQ(user.Save(), 1);
  // The full Save also leaves them out and writes only the protocol key.
  EXPECT_EQ(ReadFile(userDir.File("Set.ini")), "[URL_Protocol]\r\nURL_Protocol_Info=\r\n");
}

TEST_F(ConfigInfoTest, SaveKeyWritesOnlyItsOwnKey) {
  CConfigInfo stale(Ini());
  stale.SetText(ConfigKey::NewSetupFileName, L"old-setup.bin");
  // Another process changes the file meanwhile.
  WriteFile(IniPath(), "[NewSetup]\nFileName=new-setup.bin\n");
  stale.SetNumber(ConfigKey::Language, 1);
  // The object never loaded, and SaveKey writes only Language, so the other process's FileName
  // survives.
  ASSERT_EQ(stale.SaveKey(ConfigKey::Language), 1);
  CConfigInfo fresh(Ini());
  fresh.Load();
  EXPECT_EQ(fresh.GetText(ConfigKey::NewSetupFileName), L"new-setup.bin");
  EXPECT_EQ(fresh.GetNumber(ConfigKey::Language), 1);
}

TEST_F(ConfigInfoTest, SaveReportsAFailedWrite) {
  // The folder does not exist, so the write fails and Save returns 0.
  CConfigInfo config(dir_.wpath() + L"missing/Set.ini");
  EXPECT_EQ(config.Save(), 0);
}

TEST_F(ConfigInfoTest, JunkFilesLoadWithoutCrash) {
  // The s suffix keeps the leading NUL in the string. A 100 KiB line and 512 mixed bytes follow,
  // and the last line has no newline.
  std::string junk = "\x00\xff[MainSite]\nUrl=https://ok.example/\n"s;
  junk += std::string(100 * 1024, 'A') + "\n[WindowSize]\nWidth=\xff\xfe\n";
  for (int i = 0; i < 512; ++i) junk.push_back(static_cast<char>(i * 37));
  junk += "\n[Test]\nTimeout=30";  // no final newline
  WriteFile(IniPath(), junk);
  CConfigInfo config(Ini());
  EXPECT_EQ(config.Load(), 1);
  // A width made of bytes that are not digits loads as 0, while the unterminated last line is
  // still read as 30.
  EXPECT_EQ(config.GetNumber(ConfigKey::WindowWidth), 0);
  EXPECT_EQ(config.GetNumber(ConfigKey::TestTimeout), 30);
  EXPECT_EQ(config.GetNumber(ConfigKey::Language), -1);
  EXPECT_EQ(config.Save(), 1);
}

TEST_F(ConfigInfoTest, ConcurrentUseOfOneObject) {
  CConfigInfo config(Ini());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads mix setters, getters, single-key saves and loads on one object.
    threads.emplace_back([&config, t] {
      for (int i = 0; i < 50; ++i) {
        config.SetText(ConfigKey::UkeyType, L"type" + std::to_wstring(t));
        config.GetText(ConfigKey::UkeyType);
        config.SetNumber(ConfigKey::Language, t);
        config.SaveKey(ConfigKey::Language);
        config.Load();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  CConfigInfo reread(Ini());
  reread.Load();
  // The file must end with a Language one of the threads wrote, from 0 to 3.
  EXPECT_GE(reread.GetNumber(ConfigKey::Language), 0);
  EXPECT_LE(reread.GetNumber(ConfigKey::Language), 3);
}

// The process-wide objects, placed in folders of the test's own.
class GlobalConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // Points the module path at the temporary folder, so the program settings resolve to exeDir_
    // and its app.cfg. TearDown undoes this, and clearing the globals keeps tests from seeing each
    // other's state.
    win32::SetModuleFileNameForTesting(exeDir_.wpath() + L"ridor-client");
    g_programConfig.ResetForTesting();
    g_userConfig.ResetForTesting();
    g_mapAppCfg.Clear();
  }
  void TearDown() override {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
    g_userConfig.ResetForTesting();
    g_mapAppCfg.Clear();
  }
  TempDir exeDir_;
};

TEST_F(GlobalConfigTest, InstancesNameTheirFiles) {
  EXPECT_EQ(g_programConfig->GetPath(), exeDir_.wpath() + L"Set.ini");
  // Only the push service file's name is checked, not its folder.
  EXPECT_EQ(g_pushServiceConfig->GetPath().substr(g_pushServiceConfig->GetPath().rfind(L'/') + 1),
            L"PushServiceSet.ini");
  EXPECT_EQ(g_userConfig->GetPath(), GetAppDataPath() + L"Set.ini");
}

TEST_F(GlobalConfigTest, TakeUrlProtocolInfoHandsTheValueOutOnce) {
  const std::wstring userIni = g_userConfig->GetPath();
  win32::WritePrivateProfileStringW(L"URL_Protocol", L"URL_Protocol_Info", L"ridor://x?_OrgId=7", userIni);
  win32::WritePrivateProfileStringW(L"Options", L"Language", L"1", userIni);
  g_userConfig->Load();
  // Another process changes the language after our load; taking the protocol
  // argument must not write our stale language back.
  win32::WritePrivateProfileStringW(L"Options", L"Language", L"2", userIni);
  // Returns the value once and empties it in the file. The Language of 2 written by the other
  // process survives, so only the protocol key is written.
  EXPECT_EQ(TakeUrlProtocolInfo(), L"ridor://x?_OrgId=7");
  EXPECT_EQ(TakeUrlProtocolInfo(), L"");
  EXPECT_EQ(win32::GetPrivateProfileStringW(L"URL_Protocol", L"URL_Protocol_Info", L"<none>", 256, userIni), L"");
  EXPECT_EQ(win32::GetPrivateProfileIntW(L"Options", L"Language", -1, userIni), 2u);
}

TEST_F(GlobalConfigTest, AppCfgPairs) {
  WriteFile(exeDir_.File("app.cfg"),
            "{\r\n"
            "  \"Name\": \"A B\",\r\n"
            "  \"Url\": \"https://host.example:8443/a\",\r\n"
            "  \"Name2\" : \"x\"\r\n"
            "no colon here\r\n"
            "}");
  LoadAppCfg();
  const auto map = g_mapAppCfg.Snapshot();
  ASSERT_EQ(map.size(), 3u);
  // Spaces are removed even inside values, and the quotes, commas and braces are dropped.
  EXPECT_EQ(map.at(L"Name"), L"AB");
  // The split is at the first colon, so the URL keeps its later colons.
  EXPECT_EQ(map.at(L"Url"), L"https://host.example:8443/a");
  // A line without a colon is skipped, and spaces around the colon are allowed.
  EXPECT_EQ(map.at(L"Name2"), L"x");
}

TEST_F(GlobalConfigTest, AppCfgThreeLineExampleGivesOneEntry) {
  WriteFile(exeDir_.File("app.cfg"), "{\n\"Name\": \"A B\",\n}\n");
  LoadAppCfg();
  const auto map = g_mapAppCfg.Snapshot();
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(L"Name"), L"AB");
}

TEST_F(GlobalConfigTest, AppCfgMissingOrJunk) {
  LoadAppCfg();
  // A missing app.cfg leaves the map empty.
  EXPECT_TRUE(g_mapAppCfg.Snapshot().empty());
  std::string junk = "k:v\x00tail\n\xff\xfe:\x80\n"s + std::string(100 * 1024, ':') + "\nlast:1";
  WriteFile(exeDir_.File("app.cfg"), junk);
  LoadAppCfg();
  const auto map = g_mapAppCfg.Snapshot();
  // The value ends at the NUL.
  EXPECT_EQ(map.at(L"k"), L"v");
  EXPECT_EQ(map.at(L"last"), L"1");
  // The line of colons splits at its first colon, giving an empty key with the remaining 102399
  // colons as its value.
  EXPECT_EQ(map.at(L"").size(), 100u * 1024 - 1);
}

}  // namespace

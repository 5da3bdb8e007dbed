#include "core/logger.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "win32/code_page.h"

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

win32::SYSTEMTIME Time(int y, int mo, int d, int h = 10, int mi = 20, int s = 30, int ms = 5) {
  win32::SYSTEMTIME t;
  t.wYear = static_cast<std::uint16_t>(y);
  t.wMonth = static_cast<std::uint16_t>(mo);
  t.wDay = static_cast<std::uint16_t>(d);
  t.wHour = static_cast<std::uint16_t>(h);
  t.wMinute = static_cast<std::uint16_t>(mi);
  t.wSecond = static_cast<std::uint16_t>(s);
  t.wMilliseconds = static_cast<std::uint16_t>(ms);
  return t;
}

class FilePolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    policy_.SetPrefix(L"testlog_client");
    policy_.SetDirectory(dir_.wpath());
    LogPolicy::SetLevel(&policy_, LOGDEBUG);
  }
  std::string DayFile(const char* day) const { return dir_.File(std::string("testlog_client") + day + ".log"); }
  TempDir dir_;
  FilePolicy policy_;
};

TEST_F(FilePolicyTest, LineFormat) {
  policy_.Write(LOGINFO, Time(2026, 3, 4, 5, 6, 7, 8), L"[ Func ] hello 中文");
  EXPECT_EQ(ReadFile(DayFile("20260304")), "2026-03-04 05:06:07:008 LOGINFO [ Func ] hello 中文\r\n");
  // The text in the ANSI code page; the stamp is ASCII in every one.
  ASSERT_TRUE(win32::SetAnsiCodePage("GBK"));
  policy_.Write(LOGWARNING, Time(2026, 3, 4, 23, 59, 59, 999), L"中");
  ASSERT_TRUE(win32::SetAnsiCodePage("UTF-8"));
  EXPECT_EQ(ReadFile(DayFile("20260304")),
            "2026-03-04 05:06:07:008 LOGINFO [ Func ] hello 中文\r\n2026-03-04 23:59:59:999 LOGWARNING \xd6\xd0\r\n");
}

TEST_F(FilePolicyTest, ThresholdFiltersLevels) {
  FilePolicy fresh;
  fresh.SetPrefix(L"p");
  fresh.SetDirectory(dir_.wpath());
  EXPECT_EQ(fresh.GetLevel(), 0);
  const auto t = Time(2026, 1, 1);
  for (int level = LOGSYSTEM; level <= LOGDEBUG; ++level) fresh.Write(level, t, L"x");
  EXPECT_EQ(ReadFile(dir_.File("p20260101.log")), "2026-01-01 10:20:30:005 LOGSYSTEM x\r\n");
  LogPolicy::SetLevel(&fresh, LOGDEBUG);
  for (int level = LOGSYSTEM; level <= LOGDEBUG; ++level) fresh.Write(level, t, L"y");
  const std::string content = ReadFile(dir_.File("p20260101.log"));
  for (const char* name : {"LOGSYSTEM y", "LOGERROR y", "LOGWARNING y", "LOGINFO y", "LOGDEBUG y"}) {
    EXPECT_NE(content.find(name), std::string::npos) << name;
  }
}

TEST_F(FilePolicyTest, RotatesAtFiveMegabytesButNeverOnTheFirstLine) {
  const std::string path = DayFile("20260304");
  WriteFile(path, std::string(5242880, 'a'));
  // The first line of a process only selects the file.
  policy_.Write(LOGINFO, Time(2026, 3, 4, 1, 2, 3), L"first");
  EXPECT_FALSE(FileExists(dir_.File("backup_20260304010203.log")));
  const std::size_t firstLine = std::string("2026-03-04 01:02:03:005 LOGINFO first\r\n").size();
  EXPECT_EQ(ReadFile(path).size(), 5242880u + firstLine);
  // The second line sees the full file: backup, empty, then append.
  policy_.Write(LOGINFO, Time(2026, 3, 4, 1, 2, 4), L"second");
  EXPECT_EQ(ReadFile(dir_.File("backup_20260304010204.log")).size(), 5242880u + firstLine);
  EXPECT_EQ(ReadFile(path), "2026-03-04 01:02:04:005 LOGINFO second\r\n");
}

TEST_F(FilePolicyTest, OneByteUnderTheLimitDoesNotRotate) {
  const std::string path = DayFile("20260304");
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"select");
  WriteFile(path, std::string(5242879, 'a'));
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"kept");
  EXPECT_EQ(ReadFile(path).size(), 5242879u + std::string("2026-03-04 10:20:30:005 LOGINFO kept\r\n").size());
}

// A rotation in the same second as the last one makes a backup of its own.
// The second full file is written by someone else within one second: the
// policy sees it within kLinesPerCheck lines.
TEST_F(FilePolicyTest, TwoRotationsInOneSecondKeepBothBackups) {
  const std::string path = DayFile("20260304");
  const auto t = Time(2026, 3, 4, 9, 9, 9);
  policy_.Write(LOGINFO, Time(2026, 3, 4, 9, 9, 8), L"select");
  WriteFile(path, std::string(5242880, 'a'));
  policy_.Write(LOGINFO, t, L"one");
  WriteFile(path, std::string(5242880, 'b'));
  for (int i = 0; i < FilePolicy::kLinesPerCheck; ++i) policy_.Write(LOGINFO, t, L"two");
  const std::string first = ReadFile(dir_.File("backup_20260304090909.log"));
  ASSERT_EQ(first.size(), 5242880u);
  EXPECT_EQ(first[0], 'a');
  const std::string second = ReadFile(dir_.File("backup_20260304090909_1.log"));
  ASSERT_GT(second.size(), 5242880u);
  EXPECT_EQ(second[0], 'b');
  EXPECT_EQ(ReadFile(path), "2026-03-04 09:09:09:005 LOGINFO two\r\n");
}

TEST_F(FilePolicyTest, MidnightStartsTheNewDayFile) {
  policy_.Write(LOGINFO, Time(2026, 3, 4, 23, 59, 59, 999), L"late");
  policy_.Write(LOGINFO, Time(2026, 3, 5, 0, 0, 0, 0), L"early");
  EXPECT_NE(ReadFile(DayFile("20260304")).find("late"), std::string::npos);
  EXPECT_EQ(ReadFile(DayFile("20260305")), "2026-03-05 00:00:00:000 LOGINFO early\r\n");
}

TEST_F(FilePolicyTest, AnotherFolderOrPrefixTakesTheNextLineOfTheSameDay) {
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"first");
  policy_.SetDirectory(dir_.wpath() + L"other/");
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"second");
  policy_.SetPrefix(L"renamed");
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"third");
  EXPECT_EQ(ReadFile(DayFile("20260304")), "2026-03-04 10:20:30:005 LOGINFO first\r\n");
  EXPECT_EQ(ReadFile(dir_.File("other/testlog_client20260304.log")), "2026-03-04 10:20:30:005 LOGINFO second\r\n");
  EXPECT_EQ(ReadFile(dir_.File("other/renamed20260304.log")), "2026-03-04 10:20:30:005 LOGINFO third\r\n");
}

TEST_F(FilePolicyTest, MissingLastFolderIsCreated) {
  policy_.SetDirectory(dir_.wpath() + L"logs/");
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"made");
  EXPECT_NE(ReadFile(dir_.File("logs/testlog_client20260304.log")).find("made"), std::string::npos);
  policy_.SetDirectory(dir_.wpath() + L"a/b/");
  policy_.Write(LOGINFO, Time(2026, 3, 4), L"lost");  // only the last level is made: lost
  EXPECT_FALSE(FileExists(dir_.File("a")));
}

// The policy keeps its file open between lines; whatever happened to the
// file at its name meanwhile, the next line of a later second lands in the
// file the name has.
TEST_F(FilePolicyTest, TheNextLineGoesToTheFileTheNameHasNow) {
  const std::string path = DayFile("20260304");
  const std::string other = dir_.File("other.log");
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string expected;
  } cases[] = {
      {"removed", [&] { std::remove(path.c_str()); }, "2026-03-04 10:20:31:005 LOGINFO next\r\n"},
      {"replaced by another file",
       [&] {
         WriteFile(other, "other\n");
         std::rename(other.c_str(), path.c_str());
       },
       "other\n2026-03-04 10:20:31:005 LOGINFO next\r\n"},
      {"emptied in place", [&] { WriteFile(path, ""); }, "2026-03-04 10:20:31:005 LOGINFO next\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    policy_.Write(LOGINFO, Time(2026, 3, 4), L"before");
    c.change();
    policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 20, 31), L"next");
    EXPECT_EQ(ReadFile(path), c.expected);
    std::remove(path.c_str());
  }
}

// Two processes' policies (one per process) append whole lines to one file.
TEST_F(FilePolicyTest, TwoPoliciesOnOneFileKeepEachOthersLines) {
  FilePolicy second;
  second.SetPrefix(L"testlog_client");
  second.SetDirectory(dir_.wpath());
  LogPolicy::SetLevel(&second, LOGDEBUG);
  for (int i = 0; i < 3; ++i) {
    policy_.Write(LOGINFO, Time(2026, 3, 4), L"one");
    second.Write(LOGINFO, Time(2026, 3, 4), L"two");
  }
  const std::string one = "2026-03-04 10:20:30:005 LOGINFO one\r\n", two = "2026-03-04 10:20:30:005 LOGINFO two\r\n";
  EXPECT_EQ(ReadFile(DayFile("20260304")), one + two + one + two + one + two);
}

// Lines held by a batch go, when written, to their own day's file, and a
// full file is backed up and emptied once before them, as their first line
// would have found it.
TEST_F(FilePolicyTest, HeldLinesKeepTheirDayFileAndTheSizeLimit) {
  const std::string path = DayFile("20260304");
  policy_.Write(LOGINFO, Time(2026, 3, 4, 23, 0, 0), L"select");
  WriteFile(path, std::string(5242880, 'a'));
  {
    LogLineBatch batch;
    policy_.Write(LOGINFO, Time(2026, 3, 4, 23, 59, 58), L"one");
    policy_.Write(LOGINFO, Time(2026, 3, 4, 23, 59, 59), L"two");
    // Nothing went yet: the file is as it was.
    EXPECT_EQ(ReadFile(path).size(), 5242880u);
    policy_.Write(LOGINFO, Time(2026, 3, 5, 0, 0, 1), L"three");
    policy_.Write(LOGINFO, Time(2026, 3, 5, 0, 0, 2), L"four");
    policy_.Flush();
  }
  EXPECT_EQ(ReadFile(dir_.File("backup_20260304235958.log")).size(), 5242880u);
  EXPECT_EQ(ReadFile(path),
            "2026-03-04 23:59:58:005 LOGINFO one\r\n"
            "2026-03-04 23:59:59:005 LOGINFO two\r\n");
  EXPECT_EQ(ReadFile(DayFile("20260305")),
            "2026-03-05 00:00:01:005 LOGINFO three\r\n"
            "2026-03-05 00:00:02:005 LOGINFO four\r\n");
}

// The names of the backups in `dir`, sorted.
std::vector<std::string> Backups(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("backup_")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A megabyte and more of old lines, as the log at `path` holds them.
std::string OldLines(const std::string& path) {
  std::string old;
  for (int i = 0; old.size() < 1200 * 1024; ++i) old += "old line " + std::to_string(i) + "\r\n";
  WriteFile(path, old);
  return old;
}

// With the disk full (here: a file-size limit far below the log's size) a
// rotation still loses no line: the old lines are all in the backup, the
// lines after it in the new log, and nothing was said about a failure.
TEST_F(FilePolicyTest, ARotationOnAFullDiskLosesNoLine) {
  const std::string path = DayFile("20260304");
  const std::string old = OldLines(path);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    policy_.SetSizeLimitMb(1);
    policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 0), L"select");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    limit.rlim_cur = 512 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    for (int s = 1; s <= 3; ++s) policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 0, s), L"after");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(Backups(dir_), std::vector<std::string>{"backup_20260304100001.log"});
  // Compared whole, not line by line: a failure reports sizes only.
  const std::string backup = ReadFile(dir_.File("backup_20260304100001.log"));
  EXPECT_TRUE(backup == old + "2026-03-04 10:00:00:005 LOGINFO select\r\n")
      << "the backup holds " << backup.size() << " bytes of " << old.size();
  EXPECT_EQ(ReadFile(path),
            "2026-03-04 10:00:01:005 LOGINFO after\r\n"
            "2026-03-04 10:00:02:005 LOGINFO after\r\n"
            "2026-03-04 10:00:03:005 LOGINFO after\r\n");
}

// A disk that fills up in the middle of a write leaves the start of a line
// in the log; once there is room again, the next line starts a line of its
// own instead of going on where the cut one stopped. A write the disk took
// whole, or not at all, leaves nothing to end. Each row writes `lines` in
// one write (a batch) with room for `room` more bytes (a file-size limit),
// then a line with room enough.
TEST_F(FilePolicyTest, ALineCutByAFullDiskIsEndedBeforeTheNextLine) {
  const std::string first = "2026-03-04 10:00:01:005 LOGINFO first of the cut write\r\n";
  const std::string second = "2026-03-04 10:00:02:005 LOGINFO second of the cut write\r\n";
  const std::string next = "2026-03-04 10:00:03:005 LOGINFO next\r\n";
  const struct {
    const char* name;
    std::size_t room;
    std::string logged;  // what the cut write left
    bool ended;          // followed by a line end of its own
  } cases[] = {
      {"cut inside its first line", 10, first.substr(0, 10), true},
      {"cut inside its second line", first.size() + 5, first + second.substr(0, 5), true},
      {"cut at a line's end", first.size(), first, false},
      {"nothing written", 0, "", false},
      {"all written", first.size() + second.size(), first + second, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("testlog_client20260304.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FilePolicy policy;
      policy.SetPrefix(L"testlog_client");
      policy.SetDirectory(dir.wpath());
      LogPolicy::SetLevel(&policy, LOGDEBUG);
      policy.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 0), L"select");
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      const rlimit roomy = limit;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) _exit(3);
      limit.rlim_cur = static_cast<rlim_t>(st.st_size) + c.room;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
      {
        LogLineBatch batch;
        policy.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 1), L"first of the cut write");
        policy.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 2), L"second of the cut write");
        policy.Flush();
      }
      if (setrlimit(RLIMIT_FSIZE, &roomy) != 0) _exit(5);
      policy.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 3), L"next");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
    EXPECT_EQ(ReadFile(path), "2026-03-04 10:00:00:005 LOGINFO select\r\n" + c.logged + (c.ended ? "\r\n" : "") + next)
        << c.name;
  }
}

// When the log cannot be rotated (here: the lock file's name is taken by a
// folder), it is kept whole and written on, the failure is said once, and a
// later rotation, once it can be made, backs it all up.
TEST_F(FilePolicyTest, AFailedRotationKeepsTheLogAndSaysSoOnce) {
  const std::string path = DayFile("20260304");
  const std::string old = OldLines(path);
  const std::string lock = dir_.File("testlog_client.lock");
  ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
  policy_.SetSizeLimitMb(1);
  policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 0, 0), L"select");
  for (int s = 1; s <= 3; ++s) policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 0, s), L"not rotated");
  const std::string notice = "LOGERROR [ FilePolicy::CheckLogFile ] the log could not be backed up";
  const std::string content = ReadFile(path);
  EXPECT_TRUE(content.starts_with(old)) << "the log lost its lines";
  const std::size_t said = content.find(notice);
  ASSERT_NE(said, std::string::npos);
  EXPECT_EQ(content.find(notice, said + 1), std::string::npos) << "said more than once";
  EXPECT_LT(said, content.find("LOGINFO not rotated"));
  EXPECT_EQ(Backups(dir_), std::vector<std::string>{});

  // Another megabyte later the rotation is tried again, and made.
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  for (int i = 0; i < 20000 && Backups(dir_).empty(); ++i) {
    policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 1, 0), std::wstring(100, L'n').c_str());
  }
  const std::vector<std::string> backups = Backups(dir_);
  ASSERT_EQ(backups.size(), 1u);
  const std::string backup = ReadFile(dir_.File(backups[0]));
  EXPECT_TRUE(backup.starts_with(content));
  EXPECT_EQ(ReadFile(path).find(notice), std::string::npos);
}

// Two processes writing one file with a small size limit rotate it many
// times, often in the same second: every line is in the log or in one
// backup, once, and no backup holds anything but lines.
TEST_F(FilePolicyTest, TwoProcessesRotatingLoseNoLineAndWriteNoNul) {
  constexpr int kLines = 50000;
  const auto writer = [&](char who) {
    return [&, who] {
      FilePolicy policy;
      policy.SetPrefix(L"testlog_client");
      policy.SetDirectory(dir_.wpath());
      policy.SetSizeLimitMb(1);
      policy.SetBackupLimitBytes(0);
      LogPolicy::SetLevel(&policy, LOGDEBUG);
      const std::wstring padding(60, L'.');
      for (int i = 0; i < kLines; ++i) {
        const std::wstring text = std::wstring(1, static_cast<wchar_t>(who)) + L" " + std::to_wstring(i) + padding;
        policy.Write(LOGINFO, win32::GetLocalTime(), text.c_str());
      }
    };
  };
  std::vector<pid_t> children;
  for (const char who : {'A', 'B'}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      writer(who)();
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_GE(Backups(dir_).size(), 2u);
  std::map<std::string, int> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".log")) continue;
    const std::string content = ReadFile(entry.path().string());
    EXPECT_EQ(content.find('\0'), std::string::npos) << name << " holds NULs";
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} LOGINFO ([AB] \d+)\.{60}\r)");
    std::size_t start = 0;
    while (start < content.size()) {
      const std::size_t end = content.find('\n', start);
      ASSERT_NE(end, std::string::npos) << name << " ends inside a line";
      std::smatch match;
      const std::string text = content.substr(start, end - start);
      ASSERT_TRUE(std::regex_match(text, match, line)) << name << ": " << text.substr(0, 100);
      ++seen[match[1]];
      start = end + 1;
    }
  }
  int lost = 0, twice = 0;
  for (const char who : {'A', 'B'}) {
    for (int i = 0; i < kLines; ++i) {
      const int count = seen[std::string(1, who) + " " + std::to_string(i)];
      lost += count == 0 ? 1 : 0;
      twice += count > 1 ? 1 : 0;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
}

// After a rotation the oldest backups go until the backups hold no more
// than the bound together; the order is the rotation's time, then its
// counter (so "_10" is newer than "_9"), and nothing else in the folder is
// touched, whatever its name.
TEST_F(FilePolicyTest, BackupsAreKeptWithinTheirBoundOldestFirst) {
  constexpr std::size_t kBackup = 600 * 1024;
  const struct {
    const char* name;
    bool ours;
    bool kept;
  } files[] = {
      {"backup_20260301000000.log", true, false},
      {"backup_20260302000000.log", true, false},
      {"backup_20260302000000_9.log", true, false},
      {"backup_20260302000000_10.log", true, true},
      {"backup_20260101000000.log.old", false, true},
      {"backup_notes.log", false, true},
      {"backup_2026010100000.log", false, true},
      {"backup_20260101000000_x.log", false, true},
      {"other.log", false, true},
  };
  for (const auto& file : files) WriteFile(dir_.File(file.name), std::string(kBackup, 'x'));
  ASSERT_EQ(mkdir(dir_.File("backup_20260101000000_1.log").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir_.File("other.log").c_str(), dir_.File("backup_20260101000001.log").c_str()), 0);

  const long long bound = 2 * 1024 * 1024;
  policy_.SetSizeLimitMb(1);
  policy_.SetBackupLimitBytes(bound);
  policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 20, 29), L"select");
  WriteFile(DayFile("20260304"), std::string(1024 * 1024, 'l'));
  policy_.Write(LOGINFO, Time(2026, 3, 4, 10, 20, 30), L"rotates");

  const std::string made = ReadFile(dir_.File("backup_20260304102030.log"));
  ASSERT_EQ(made.size(), 1024u * 1024u);
  long long total = static_cast<long long>(made.size());
  for (const auto& file : files) {
    const bool exists = FileExists(dir_.File(file.name));
    EXPECT_EQ(exists, file.kept) << file.name;
    if (file.ours && exists) total += static_cast<long long>(kBackup);
  }
  EXPECT_LE(total, bound);
  EXPECT_TRUE(FileExists(dir_.File("backup_20260101000000_1.log")));
  struct stat link {};
  EXPECT_EQ(lstat(dir_.File("backup_20260101000001.log").c_str(), &link), 0);
}

class WriteLogTest : public testing::Test {
 protected:
  void SetUp() override { InitLogger(dir_.wpath(), L"testlog_client", LOGINFO); }
  void TearDown() override { ShutdownLogger(); }
  std::string Today() const { return ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName())); }
  TempDir dir_;
};

TEST_F(WriteLogTest, PercentSignsAreWrittenLiterally) {
  WriteLog(L"CUpdate::strResponse", L"100% %d %s %n");
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} LOGINFO \[ CUpdate::strResponse \] 100% %d %s %n\r\n)");
  EXPECT_TRUE(std::regex_match(Today(), line)) << Today();
}

TEST_F(WriteLogTest, WriteLogFormat) {
  WriteLogFormat(false, "Skipped", 1, L"%s", L"never");
  WriteLogFormat(true, "Func", 42, L"value=%d text=%s", 7, L"中");
  EXPECT_EQ(Today().find("never"), std::string::npos);
  EXPECT_NE(Today().find("LOGINFO [ Func ] [42] value=7 text=中\r\n"), std::string::npos) << Today();
}

TEST_F(WriteLogTest, LevelAboveThresholdIsDropped) {
  LogPolicy::SetLevel(g_pLogPolicy, LOGERROR);
  WriteLog(L"F", L"info line");
  EXPECT_FALSE(FileExists(win32::NativePath(g_pFilePolicy->GetCurrentFileName())) &&
               Today().find("info line") != std::string::npos);
}

TEST_F(WriteLogTest, LongMessageIsCut) {
  const std::wstring longText(LogPolicy::kBufferChars + 100, L'x');
  WriteLog(L"F", longText);
  const std::string content = Today();
  // The stamp and level (32 bytes), then at most the buffer less its NUL, then CR LF.
  EXPECT_EQ(content.size(), 32u + (LogPolicy::kBufferChars - 1) + 2u);
}

// A page's text (UTF-8, of any size) becomes a log message of what the line
// keeps of it, converted from only as much of the text as that takes: the
// same characters as the whole text converted and cut.
TEST(LogTextTest, ConvertsOnlyWhatALineKeeps) {
  constexpr std::size_t kKept = LogPolicy::kBufferChars - 1;
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"short", "keys 17,65"},
      {"ASCII, one character over", std::string(kKept + 1, 'k')},
      {"ASCII, megabytes over", std::string(16u << 20, 'k')},
      {"three bytes a character", repeat("\xE4\xB8\xAD", kKept + 5)},
      {"four bytes a character", repeat("\xF0\x9F\x98\x80", kKept + 5)},
      {"only continuation bytes", std::string(8u << 20, '\x80')},
      {"cut sequences", repeat("\xE4\xB8"
                               "a",
                               kKept)},
      {"mixed", repeat("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF", kKept / 3)},
  };
  for (const auto& c : cases) {
    const std::wstring text = LogText(c.text);
    EXPECT_LE(text.size(), kKept) << c.name;
    EXPECT_TRUE(text == win32::Utf8ToWideLossy(c.text).substr(0, kKept)) << c.name << ": " << text.size();
  }
}

TEST_F(WriteLogTest, ConcurrentLinesNeverInterleave) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) WriteLog(L"T" + std::to_wstring(t), std::wstring(100, L'a' + t));
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string content = Today();
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} LOGINFO \[ T(\d) \] ([a-h])\2{99}\r)");
  std::size_t start = 0;
  int lines = 0;
  while (start < content.size()) {
    const auto end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(content.substr(start, end - start), line));
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 1600);
}

// Lines logged inside a batch reach the file only when the outermost batch
// of the thread ends, all of them, in order, and each once.
TEST_F(WriteLogTest, HeldLinesArriveInOrderWhenTheOutermostBatchEnds) {
  WriteLog(L"F", L"before");
  {
    LogLineBatch outer;
    WriteLog(L"F", L"one");
    {
      LogLineBatch inner;
      WriteLog(L"F", L"two");
    }
    WriteLog(L"F", L"three");
    EXPECT_EQ(Today().find("one"), std::string::npos);
    EXPECT_EQ(Today().find("two"), std::string::npos);
  }
  WriteLog(L"F", L"after");
  const std::string content = Today();
  const std::regex lines(
      R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} LOGINFO \[ F \] (before|one|two|three|after)\r\n){5})");
  EXPECT_TRUE(std::regex_match(content, lines)) << content;
  std::size_t at = 0;
  for (const char* text : {"before", "one", "two", "three", "after"}) {
    const std::size_t found = content.find(text, at);
    ASSERT_NE(found, std::string::npos) << text;
    at = found;
  }
}

// What another thread logs outside a batch goes after the lines a batch
// holds, which it writes first; so do an explicit flush and the logger's end.
TEST_F(WriteLogTest, AnyLineOutsideABatchWritesTheHeldLinesFirst) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    const char* expected;  // the texts in the file's order, before the batch ends
  } cases[] = {
      {"another thread's line", [] { std::thread([] { WriteLog(L"F", L"other"); }).join(); }, "held other "},
      {"a flush", [] { FlushDeferredLog(); }, "held "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShutdownLogger();
    TempDir dir;
    InitLogger(dir.wpath(), L"testlog_client", LOGINFO);
    const auto texts = [&] {
      std::string all;
      if (!FileExists(win32::NativePath(g_pFilePolicy->GetCurrentFileName()))) return all;
      const std::string content = Today();
      for (std::size_t at = 0; (at = content.find("[ F ] ", at)) != std::string::npos;) {
        at += 6;
        all += content.substr(at, content.find('\r', at) - at) + " ";
      }
      return all;
    };
    {
      LogLineBatch batch;
      WriteLog(L"F", L"held");
      EXPECT_EQ(texts(), "");
      c.meanwhile();
      EXPECT_EQ(texts(), c.expected);
      WriteLog(L"F", L"last");
    }
    EXPECT_EQ(texts(), std::string(c.expected) + "last ");
  }
}

// A batch holding more than a few pages of lines writes them without waiting
// for its end.
TEST_F(WriteLogTest, ABatchThatGrowsLargeWritesWithoutWaiting) {
  LogLineBatch batch;
  for (int i = 0; i < 200; ++i) WriteLog(L"F", std::wstring(1000, L'x'));
  EXPECT_TRUE(FileExists(win32::NativePath(g_pFilePolicy->GetCurrentFileName())));
  EXPECT_GE(Today().size(), 64u * 1024u);
}

// A process that ends while a batch holds lines (exit, or the logger's end)
// writes them.
TEST_F(WriteLogTest, HeldLinesSurviveTheProcessEnding) {
  for (const bool shutdownFirst : {false, true}) {
    SCOPED_TRACE(shutdownFirst ? "logger shut down, then exit" : "exit inside the batch");
    WriteLog(L"Parent", L"selects the file");
    const std::string path = win32::NativePath(g_pFilePolicy->GetCurrentFileName());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      new LogLineBatch();  // never ends
      WriteLog(L"Child", shutdownFirst ? L"one by shutdown" : L"one by exit");
      WriteLog(L"Child", shutdownFirst ? L"two by shutdown" : L"two by exit");
      if (shutdownFirst) ShutdownLogger();
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string content = ReadFile(path);
    const char* one = shutdownFirst ? "one by shutdown" : "one by exit";
    const char* two = shutdownFirst ? "two by shutdown" : "two by exit";
    ASSERT_NE(content.find(one), std::string::npos) << content;
    EXPECT_LT(content.find(one), content.find(two)) << content;
  }
}

}  // namespace

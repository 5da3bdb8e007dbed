#include "core/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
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

TEST_F(FilePolicyTest, TwoRotationsInOneSecondShareTheBackup) {
  const std::string path = DayFile("20260304");
  const auto t = Time(2026, 3, 4, 9, 9, 9);
  policy_.Write(LOGINFO, t, L"select");
  WriteFile(path, std::string(5242880, 'a'));
  policy_.Write(LOGINFO, t, L"one");
  WriteFile(path, std::string(5242880, 'b'));
  policy_.Write(LOGINFO, t, L"two");
  const std::string backup = ReadFile(dir_.File("backup_20260304090909.log"));
  ASSERT_EQ(backup.size(), 5242880u);
  EXPECT_EQ(backup[0], 'b');
}

TEST_F(FilePolicyTest, MidnightStartsTheNewDayFile) {
  policy_.Write(LOGINFO, Time(2026, 3, 4, 23, 59, 59, 999), L"late");
  policy_.Write(LOGINFO, Time(2026, 3, 5, 0, 0, 0, 0), L"early");
  EXPECT_NE(ReadFile(DayFile("20260304")).find("late"), std::string::npos);
  EXPECT_EQ(ReadFile(DayFile("20260305")), "2026-03-05 00:00:00:000 LOGINFO early\r\n");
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
// file at its name meanwhile, the next line lands in the file the name has.
TEST_F(FilePolicyTest, TheNextLineGoesToTheFileTheNameHasNow) {
  const std::string path = DayFile("20260304");
  const std::string other = dir_.File("other.log");
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string expected;
  } cases[] = {
      {"removed", [&] { std::remove(path.c_str()); }, "2026-03-04 10:20:30:005 LOGINFO next\r\n"},
      {"replaced by another file",
       [&] {
         WriteFile(other, "other\n");
         std::rename(other.c_str(), path.c_str());
       },
       "other\n2026-03-04 10:20:30:005 LOGINFO next\r\n"},
      {"emptied in place", [&] { WriteFile(path, ""); }, "2026-03-04 10:20:30:005 LOGINFO next\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    policy_.Write(LOGINFO, Time(2026, 3, 4), L"before");
    c.change();
    policy_.Write(LOGINFO, Time(2026, 3, 4), L"next");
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

#pragma once
// The daily log: one line per event in the per-user data folder. A chain of
// policies: a thread-safe head that serialises callers and formats the line,
// then a file policy that names, rotates and appends to the day's file.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "win32/system_time.h"

enum LogLevel { LOGSYSTEM = 0, LOGERROR = 1, LOGWARNING = 2, LOGINFO = 3, LOGDEBUG = 4 };

// The name written into a line for each level ("LOGSYSTEM" ... "LOGDEBUG").
const char* LogLevelName(int level);

class CThreadModel {
 public:
  virtual ~CThreadModel() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class CMultiThreadModel : public CThreadModel {
 public:
  // CThreadModel:
  void Lock() override { m_cs.lock(); }
  void Unlock() override { m_cs.unlock(); }

 private:
  std::recursive_mutex m_cs;  // re-entrant, as a critical section is
};

class LogPolicy {
 public:
  // The longest formatted line, in characters; longer text is cut.
  static constexpr std::size_t kBufferChars = 819200;

  LogPolicy() = default;
  LogPolicy(const LogPolicy&) = delete;
  LogPolicy& operator=(const LogPolicy&) = delete;
  virtual ~LogPolicy();

  virtual void Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) = 0;
  virtual void Log(int level, const wchar_t* format, ...);
  // Writes the lines held back (LogLineBatch) of this policy and those behind it.
  virtual void Flush();

  // Sets the threshold of `head` and of every policy behind it.
  static void SetLevel(LogPolicy* head, int level);
  int GetLevel() const { return m_level; }
  // Takes ownership of the next policy of the chain.
  void SetNext(LogPolicy* next);

 protected:
  win32::SYSTEMTIME m_time{};
  int m_level = 0;
  std::unique_ptr<LogPolicy> m_next;
};

class FilePolicy : public LogPolicy {
 public:
  // The file's size is kept in the process (what it found at the open plus
  // what it wrote); the file at the log's name is looked at again (one stat
  // of the name, its inode compared with the open file's) only at the first
  // line of a later second, after this many lines, or when the kept size
  // reached the limit. Until then a line may still go to a file that another
  // process rotated (it is then in that backup, not lost), removed or
  // replaced meanwhile, and what other processes appended is not counted.
  static constexpr int kLinesPerCheck = 64;
  // The default bound on the total size of the backups.
  static constexpr long long kDefaultBackupLimitBytes = 50LL * 1024 * 1024;

  FilePolicy();
  ~FilePolicy() override;
  FilePolicy(const FilePolicy&) = delete;
  FilePolicy& operator=(const FilePolicy&) = delete;

  // LogPolicy:
  void Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) override;

  // Selects the day's file for the line's time and rotates a full file.
  virtual void CheckLogFile(const win32::SYSTEMTIME& time);
  // LogPolicy:
  void Flush() override;

  void SetPrefix(const std::wstring& prefix);        // up to 19 characters
  void SetDirectory(const std::wstring& directory);  // up to 256 characters
  void SetSizeLimitMb(int megabytes) { m_sizeLimitMb = megabytes; }
  // After each rotation the oldest backups are removed until the backups
  // together hold at most this many bytes; 0 keeps them all.
  void SetBackupLimitBytes(long long bytes) { m_backupLimitBytes = bytes; }
  const std::wstring& GetCurrentFileName() const { return m_fileName; }

 private:
  std::wstring m_prefix;
  std::wstring m_directory = L"/var/log/";
  std::wstring m_fileName;
  std::string m_nativePath;  // m_fileName as the file system names it
  long m_selectedDay = -1;   // the day m_fileName was named for
  int m_sizeLimitMb = 5;
  long long m_backupLimitBytes = kDefaultBackupLimitBytes;
  // The file the lines go to, kept open between lines: a line costs one
  // write, not an open, a path look-up and a close. Other processes of the
  // client append to the same file (O_APPEND keeps whole lines), and a
  // rotation only gives the file another name, so each process writes on
  // into the backup until its next look finds a new file at the log's name.
  int m_fd = -1;
  std::string m_fdPath;
  std::uint64_t m_fileDev = 0, m_fileIno = 0;  // the open file's identity
  // A write to the open file stopped inside a line (a full disk): the
  // next write there starts with a line end of its own, so that its first
  // line does not go on where the cut one stopped.
  bool m_lineCut = false;
  // The file's size as this process knows it, and when it was last looked at.
  long long m_size = 0;
  int m_linesSinceCheck = 0;
  long long m_checkedSecond = -1;
  // After a failed rotation, the size at which it is tried again (so a
  // failure does not cost a try per line), and whether the failure still
  // has to be written into the log.
  long long m_retryAtSize = 0;
  bool m_failureNoted = false;
  std::string m_unsaidFailure;
  // Lines held back by a LogLineBatch, in the order they were written, for
  // one file; `m_pendingChecks` when the first of them did not select the
  // file (so the file's size is checked before they go), `m_pendingTime` the
  // first one's time (a rotation's backup name).
  std::string m_pending;
  std::string m_pendingPath;
  bool m_pendingChecks = false;
  win32::SYSTEMTIME m_pendingTime{};
  // The log folder, ending in '/' (empty when none is set).
  std::wstring Folder() const;
  // Names the day's file for `time`; true when the name changed (the first
  // line of a process or of a day).
  bool SelectFile(const win32::SYSTEMTIME& time);
  // Moves the file at `path` to a backup when it reached the size limit.
  void RotateIfFull(const std::string& path, const win32::SYSTEMTIME& time);
  // Under a lock file beside the logs (one rotation at a time among the
  // processes): when the file at the log's name is still full, gives it the
  // backup's name (a name of its own, never one in use) and starts a new
  // file at the log's name, or leaves it as it is. An empty text on success
  // or when another process rotated first, else what failed.
  std::string Rotate(const win32::SYSTEMTIME& time);
  // Appends `bytes` to the file at `path` (its folder made when missing).
  void Append(const std::string& path, const std::string& bytes);
  // Appends whole lines to the open file; false when not all of them landed.
  bool AppendLines(int fd, std::string_view bytes);
  // Held lines past this size are written without waiting for the batch's end.
  static constexpr std::size_t kMaxHeldBytes = 64 * 1024;
  // The kept descriptor of `path`, opened (the file made) when there is none
  // for it; -1 when it cannot be opened. Opening one takes the file's size.
  int Descriptor(const std::string& path);
  // Takes the size of the file at the open file's name again, reopening the
  // name when it has another file now (rotated, replaced) or none.
  void Recheck();
  void CloseLog();
};

class ThreadSafePolicy : public LogPolicy, public CMultiThreadModel {
 public:
  // LogPolicy:
  void Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) override;
  void Log(int level, const wchar_t* format, ...) override;
  void Flush() override;
};

// While one lives on a thread, the lines that thread logs are held and
// written together, with one size check and one write, when the outermost
// batch of the thread ends (a page's call then answers before its lines are
// written). Lines keep their order and their own times: a line logged by any
// thread outside a batch writes the held lines before itself, and so do
// FlushDeferredLog, the logger's shutdown and the process's exit. A batch
// must not span a wait for something outside the process (call
// FlushDeferredLog before it), so that nothing is held while the process
// could be ended.
class LogLineBatch {
 public:
  LogLineBatch();
  ~LogLineBatch();
  LogLineBatch(const LogLineBatch&) = delete;
  LogLineBatch& operator=(const LogLineBatch&) = delete;
};

// Writes the lines held by batches now.
void FlushDeferredLog();

// The process's chain; built by start-up (InitLogger) before anything logs.
extern LogPolicy* g_pLogPolicy;
extern FilePolicy* g_pFilePolicy;

// Builds the chain writing "<directory><prefix>yyyymmdd.log" with the given
// threshold on both policies, replacing a chain built before.
void InitLogger(const std::wstring& directory, const std::wstring& prefix, int level);
// Deletes the chain (the head deletes the file policy).
void ShutdownLogger();

// "[ func ] message" at LOGINFO; percent signs in the message stay as they are.
void WriteLog(std::wstring_view func, std::wstring_view message);
// UTF-8 text (a page's, of any size) as a message: only as many characters
// as a line keeps are converted, not the whole text at four bytes each.
std::wstring LogText(std::string_view utf8);
// "[ func ] [line] " + the formatted text at LOGINFO, when enabled.
void WriteLogFormat(bool enabled, const char* func, int line, const wchar_t* format, ...);

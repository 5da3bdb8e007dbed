#include "core/logger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

#include "win32/code_page.h"
#include "win32/format.h"

LogPolicy* g_pLogPolicy = nullptr;
FilePolicy* g_pFilePolicy = nullptr;

namespace {

// Open LogLineBatch objects of the calling thread.
thread_local int t_batchDepth = 0;

std::wstring FormatLine(const wchar_t* format, va_list args) {
  return win32::VFormatW(format, args, LogPolicy::kBufferChars - 1);
}

// The text of a line. WriteLog and WriteLogFormat pass their text under a
// bare "%s": it is taken as it is, without a format run or a copy unless it
// has to be cut as the formatter cuts it (`held` keeps the copy then).
const wchar_t* LineText(const wchar_t* format, va_list args, std::wstring& held) {
  if (format != nullptr && std::wcscmp(format, L"%s") == 0) {
    va_list copy;
    va_copy(copy, args);
    const wchar_t* text = va_arg(copy, const wchar_t*);
    va_end(copy);
    if (text == nullptr) return L"(null)";
    const std::size_t limit = LogPolicy::kBufferChars - 1;
    if (wcsnlen(text, limit + 1) <= limit) return text;
    held.assign(text, limit);
    return held.c_str();
  }
  held = FormatLine(format, args);
  return held.c_str();
}

// Appends the bytes with one write, as one line should land; answers how
// many of them landed (fewer on a full disk).
std::size_t AppendToFile(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int Flock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// `value` in decimal at `p`, at least `width` digits (zeros in front), as
// "%0*d" writes a value that is not negative; answers the end.
template <class Char>
Char* PutDigits(Char* p, unsigned value, int width) {
  Char digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<Char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Appends "yyyy-mm-dd hh:mm:ss:mmm LEVEL text\r\n": the stamp and the level
// are ASCII in every code page, so only the text goes through the conversion.
// Every page call writes a line, so the stamp is put together by hand rather
// than by a format run.
void AppendLine(std::string& out, int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  const std::pair<unsigned, char> parts[] = {
      {time.wMonth, '-'}, {time.wDay, ' '}, {time.wHour, ':'}, {time.wMinute, ':'}, {time.wSecond, ':'}};
  char stamp[64];  // seven fields of up to five digits, their separators
  char* p = PutDigits(stamp, time.wYear, 4);
  *p++ = '-';
  for (const auto& [value, after] : parts) {
    p = PutDigits(p, value, 2);
    *p++ = after;
  }
  p = PutDigits(p, time.wMilliseconds, 3);
  *p++ = ' ';
  out.append(stamp, static_cast<std::size_t>(p - stamp));
  out += LogLevelName(level);
  out.push_back(' ');
  win32::AppendWideAsAnsi(out, text);
  out += "\r\n";
}

std::string LineBytes(int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  std::string bytes;
  AppendLine(bytes, level, time, text);
  return bytes;
}

// The second of a line's time as one number, to tell a later second.
long long SecondOf(const win32::SYSTEMTIME& t) {
  return ((((t.wYear * 13LL + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond;
}

// A backup's name: "backup_" + yyyymmddhhmmss, then "_" + a counter when a
// rotation in the same second had taken the name, then ".log". `stamp` and
// `counter` get its parts; false for any other name.
bool ParseBackupName(std::string_view name, std::string_view& stamp, unsigned long& counter) {
  constexpr std::string_view kHead = "backup_", kTail = ".log";
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (name.size() < kHead.size() + 14 + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail)) {
    return false;
  }
  const std::string_view middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  stamp = middle.substr(0, 14);
  if (!digits(stamp)) return false;
  counter = 0;
  if (middle.size() == 14) return true;
  const std::string_view number = middle.substr(15);
  if (middle[14] != '_' || !digits(number) || number.size() > 9) return false;
  counter = std::stoul(std::string(number));
  return true;
}

// Gives the file at `path` a second name, the backup's for the second of
// `time` in `folder`; a name taken by another rotation of the same second
// gets the next counter (link never replaces a file). An empty text on
// success, else what failed.
std::string LinkBackup(const std::string& path, const std::wstring& folder, const win32::SYSTEMTIME& time,
                       std::string& backup) {
  const std::wstring base = folder + win32::FormatW(L"backup_%04d%02d%02d%02d%02d%02d", time.wYear, time.wMonth,
                                                    time.wDay, time.wHour, time.wMinute, time.wSecond);
  for (int counter = 0; counter < 100000; ++counter) {
    backup = win32::NativePath(counter == 0 ? base + L".log" : base + L"_" + std::to_wstring(counter) + L".log");
    if (link(path.c_str(), backup.c_str()) == 0) return {};
    if (errno != EEXIST) return ErrorText("link");
  }
  return "no free backup name";
}

// Removes the oldest of this user's backups in `folder` (named as
// CreateBackup names them, regular files) until they hold at most `limit`
// bytes together. Nothing else in the folder is looked at.
void PruneBackups(const std::string& folder, long long limit) {
  if (limit <= 0) return;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  struct Backup {
    std::string stamp;
    unsigned long counter;
    std::string name;
    long long bytes;
  };
  std::vector<Backup> backups;
  long long total = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string_view stamp;
    unsigned long counter = 0;
    struct stat st {};
    if (!ParseBackupName(entry->d_name, stamp, counter) ||
        fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid()) {
      continue;
    }
    backups.push_back({std::string(stamp), counter, entry->d_name, static_cast<long long>(st.st_size)});
    total += st.st_size;
  }
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
  });
  for (const Backup& backup : backups) {
    if (total <= limit) break;
    if (unlinkat(dirfd(dir), backup.name.c_str(), 0) == 0 || errno == ENOENT) total -= backup.bytes;
  }
  closedir(dir);
}

}  // namespace

const char* LogLevelName(int level) {
  static const char* const kNames[] = {"LOGSYSTEM", "LOGERROR", "LOGWARNING", "LOGINFO", "LOGDEBUG"};
  return (level >= 0 && level <= 4) ? kNames[level] : "";
}

LogPolicy::~LogPolicy() = default;

void LogPolicy::Log(int level, const wchar_t* format, ...) {
  if (level > m_level) return;
  m_time = win32::GetLocalTime();
  std::wstring held;
  va_list args;
  va_start(args, format);
  const wchar_t* text = LineText(format, args, held);
  va_end(args);
  Write(level, m_time, text);
}

void LogPolicy::SetLevel(LogPolicy* head, int level) {
  for (LogPolicy* policy = head; policy != nullptr; policy = policy->m_next.get()) {
    policy->m_level = level;
  }
}

void LogPolicy::SetNext(LogPolicy* next) { m_next.reset(next); }

void LogPolicy::Flush() {
  if (m_next) m_next->Flush();
}

FilePolicy::FilePolicy() = default;

FilePolicy::~FilePolicy() {
  Flush();
  CloseLog();
}

void FilePolicy::CloseLog() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_fdPath.clear();
}

int FilePolicy::Descriptor(const std::string& path) {
  if (m_fd >= 0 && m_fdPath == path) return m_fd;
  CloseLog();
  m_size = 0;
  m_retryAtSize = 0;
  m_linesSinceCheck = 0;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  m_fd = fd;
  m_fdPath = path;
  m_lineCut = false;  // a line cut in the file before is in that file
  m_size = st.st_size;
  m_fileDev = st.st_dev;
  m_fileIno = st.st_ino;
  return m_fd;
}

void FilePolicy::Recheck() {
  m_linesSinceCheck = 0;
  if (m_fd < 0) return;
  struct stat st {};
  if (stat(m_fdPath.c_str(), &st) == 0 && st.st_dev == m_fileDev && st.st_ino == m_fileIno) {
    m_size = st.st_size;
    return;
  }
  // Rotated by another process, removed or replaced meanwhile: the lines go
  // to the file the name has now.
  const std::string path = m_fdPath;
  CloseLog();
  Descriptor(path);
}

void FilePolicy::SetPrefix(const std::wstring& prefix) {
  m_prefix = prefix.substr(0, 19);
  m_selectedDay = -1;
}

void FilePolicy::SetDirectory(const std::wstring& directory) {
  m_directory = directory.substr(0, 256);
  m_selectedDay = -1;
}

std::wstring FilePolicy::Folder() const {
  std::wstring folder = m_directory;
  if (!folder.empty() && folder.back() != L'/') folder.push_back(L'/');
  return folder;
}

bool FilePolicy::SelectFile(const win32::SYSTEMTIME& time) {
  // The name changes only with the day (or the folder and prefix, which
  // forget the day kept here).
  const long day = (time.wYear * 13L + time.wMonth) * 32 + time.wDay;
  if (day == m_selectedDay && !m_fileName.empty()) return false;
  m_selectedDay = day;
  wchar_t date[16];
  wchar_t* end = PutDigits(date, time.wYear, 4);
  end = PutDigits(end, time.wMonth, 2);
  end = PutDigits(end, time.wDay, 2);
  std::wstring name = Folder() + m_prefix;
  name.append(date, end).append(L".log");
  if (name.size() > 255) name.resize(255);
  if (name == m_fileName) return false;
  m_fileName = name;
  m_nativePath = win32::NativePath(m_fileName);
  return true;
}

void FilePolicy::RotateIfFull(const std::string& path, const win32::SYSTEMTIME& time) {
  if (Descriptor(path) < 0) return;
  const long long limit = static_cast<long long>(m_sizeLimitMb) * 1048576;
  const long long second = SecondOf(time);
  if (++m_linesSinceCheck >= kLinesPerCheck || second != m_checkedSecond || m_size >= std::max(limit, m_retryAtSize)) {
    m_checkedSecond = second;
    Recheck();
  }
  if (m_fd < 0 || m_size < std::max(limit, m_retryAtSize)) return;
  const std::string failure = Rotate(time);
  if (failure.empty()) {
    m_retryAtSize = 0;
    m_failureNoted = false;
    return;
  }
  // Kept and written on; tried again once it has grown by another megabyte,
  // and said once (at the next line that can be written) until a rotation
  // succeeds.
  m_retryAtSize = m_size + 1048576;
  if (!m_failureNoted) {
    m_failureNoted = true;
    m_unsaidFailure = LineBytes(LOGERROR, time,
                                win32::AnsiToWide("[ FilePolicy::CheckLogFile ] the log could not be backed up (" +
                                                  failure + "); it is kept and written on")
                                    .c_str());
  }
}

std::string FilePolicy::Rotate(const win32::SYSTEMTIME& time) {
  // One rotation at a time among the processes: a second one would back up
  // the fresh file the first left. The lock is let go when its file closes.
  const std::string lockPath = win32::NativePath(Folder() + m_prefix + L".lock");
  const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return ErrorText("lock file");
  if (Flock(lockFd, LOCK_EX) != 0) {
    const std::string failure = ErrorText("lock");
    close(lockFd);
    return failure;
  }
  // The name may have a fresh file by now, from another process's rotation.
  Recheck();
  std::string failure;
  if (m_fd >= 0 && m_size >= static_cast<long long>(m_sizeLimitMb) * 1048576) {
    // The file moves to the backup's name whole, with what other processes
    // append to it until they see the new file; nothing is copied or emptied.
    const std::string path = m_fdPath;
    std::string backup;
    failure = LinkBackup(path, Folder(), time, backup);
    if (failure.empty() && unlink(path.c_str()) != 0) {
      failure = ErrorText("unlink");
      unlink(backup.c_str());
    }
    if (failure.empty()) {
      Recheck();  // opens (makes) the new file at the name
      PruneBackups(win32::NativePath(Folder()), m_backupLimitBytes);
    }
  }
  close(lockFd);
  return failure;
}

void FilePolicy::CheckLogFile(const win32::SYSTEMTIME& time) {
  // The first line of a process and of each day only selects the file.
  if (SelectFile(time)) return;
  RotateIfFull(m_nativePath, time);
}

void FilePolicy::Append(const std::string& path, const std::string& bytes) {
  int fd = Descriptor(path);
  if (fd < 0) {
    // Create the log folder (its last level only) and try once more.
    std::wstring dir = m_directory;
    while (dir.size() > 1 && dir.back() == L'/') dir.pop_back();
    if (mkdir(win32::NativePath(dir).c_str(), 0700) == 0) fd = Descriptor(path);
  }
  if (fd < 0) return;
  if (!m_unsaidFailure.empty() && AppendLines(fd, m_unsaidFailure)) m_unsaidFailure.clear();
  AppendLines(fd, bytes);
}

bool FilePolicy::AppendLines(int fd, std::string_view bytes) {
  // A line this process's last write cut stays where it is: the file is
  // shared with other processes appending to it, so cutting it back to the
  // line's start could take lines of theirs written after it. The cut line
  // is ended instead.
  std::string ended;
  if (m_lineCut) {
    ended.reserve(2 + bytes.size());
    ended.append("\r\n").append(bytes);
    bytes = ended;
  }
  const std::size_t written = AppendToFile(fd, bytes);
  m_size += static_cast<long long>(written);
  if (written > 0) m_lineCut = bytes[written - 1] != '\n';
  return written == bytes.size();
}

void FilePolicy::Flush() {
  if (!m_pending.empty()) {
    std::string bytes;
    bytes.swap(m_pending);
    // The held lines go to the file they were written for, checked once as
    // their first line would have been.
    if (m_pendingChecks) RotateIfFull(m_pendingPath, m_pendingTime);
    Append(m_pendingPath, bytes);
  }
  LogPolicy::Flush();
}

void FilePolicy::Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  if (level > m_level) return;
  if (t_batchDepth > 0) {
    // Held until the batch ends; a line for another file (a new day) first
    // sends those held for the last one.
    const bool selected = SelectFile(time);
    if (!m_pending.empty() && m_pendingPath != m_nativePath) Flush();
    if (m_pending.empty()) {
      m_pendingPath = m_nativePath;
      m_pendingChecks = !selected;
      m_pendingTime = time;
    }
    AppendLine(m_pending, level, time, text);
    // A batch that grows large is written at once rather than held.
    if (m_pending.size() >= kMaxHeldBytes) Flush();
  } else {
    // Lines held by a batch (of this thread or another) go first.
    if (!m_pending.empty()) Flush();
    CheckLogFile(time);
    Append(m_nativePath, LineBytes(level, time, text));
  }
  if (m_next) m_next->Write(level, time, text);
}

void ThreadSafePolicy::Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  if (level > m_level) return;
  if (m_next) m_next->Write(level, time, text);
}

void ThreadSafePolicy::Flush() {
  Lock();
  LogPolicy::Flush();
  Unlock();
}

void ThreadSafePolicy::Log(int level, const wchar_t* format, ...) {
  if (level > m_level) return;
  Lock();
  m_time = win32::GetLocalTime();
  std::wstring held;
  va_list args;
  va_start(args, format);
  const wchar_t* text = LineText(format, args, held);
  va_end(args);
  Write(level, m_time, text);
  Unlock();
}

LogLineBatch::LogLineBatch() { ++t_batchDepth; }

LogLineBatch::~LogLineBatch() {
  if (--t_batchDepth == 0) FlushDeferredLog();
}

void FlushDeferredLog() {
  if (LogPolicy* head = g_pLogPolicy) head->Flush();
}

void InitLogger(const std::wstring& directory, const std::wstring& prefix, int level) {
  // Lines a batch still holds when the process exits are written then.
  static const bool flushedAtExit = std::atexit(&FlushDeferredLog) == 0;
  (void)flushedAtExit;
  ShutdownLogger();
  auto* file = new FilePolicy();
  file->SetPrefix(prefix);
  file->SetDirectory(directory);
  auto* head = new ThreadSafePolicy();
  head->SetNext(file);
  LogPolicy::SetLevel(head, level);
  g_pFilePolicy = file;
  g_pLogPolicy = head;
}

void ShutdownLogger() {
  LogPolicy* head = g_pLogPolicy;
  g_pLogPolicy = nullptr;
  g_pFilePolicy = nullptr;
  delete head;
}

void WriteLog(std::wstring_view func, std::wstring_view message) {
  LogPolicy* head = g_pLogPolicy;
  if (head == nullptr) return;  // before start-up built the chain
  // Put together in a buffer of the thread that keeps its room between lines
  // (a page call writes one), unless a line made it large.
  constexpr std::size_t kKeptChars = 4096;
  thread_local std::wstring text;
  text.assign(L"[ ").append(func).append(L" ] ").append(message);
  head->Log(LOGINFO, L"%s", text.c_str());
  if (text.capacity() > kKeptChars) std::wstring().swap(text);
}

std::wstring LogText(std::string_view utf8) {
  // A character is at most four bytes, and starts with a byte that does not
  // continue another (an invalid byte reads as a character of its own).
  constexpr std::size_t kChars = LogPolicy::kBufferChars - 1;
  std::size_t end = 0, chars = 0;
  const std::size_t most = std::min(utf8.size(), 4 * kChars);
  while (end < most) {
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && ++chars > kChars) break;
    ++end;
  }
  std::wstring text = win32::Utf8ToWideLossy(utf8.substr(0, end));
  if (text.size() > kChars) text.resize(kChars);
  return text;
}

void WriteLogFormat(bool enabled, const char* func, int line, const wchar_t* format, ...) {
  LogPolicy* head = g_pLogPolicy;
  if (!enabled || head == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::wstring formatted = FormatLine(format, args);
  va_end(args);
  const std::wstring text =
      L"[ " + win32::AnsiToWide(func != nullptr ? func : "") + L" ] [" + std::to_wstring(line) + L"] " + formatted;
  head->Log(LOGINFO, L"%s", text.c_str());
}

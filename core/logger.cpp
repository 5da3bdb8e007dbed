#include "core/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>

#include "win32/code_page.h"
#include "win32/format.h"

LogPolicy* g_pLogPolicy = nullptr;
FilePolicy* g_pFilePolicy = nullptr;

namespace {

// Open LogLineBatch objects of the calling thread.
thread_local int t_batchDepth = 0;

std::wstring FormatLine(const wchar_t* format, va_list args) {
  // WriteLog and WriteLogFormat pass their text under a bare "%s": taken as
  // it is (cut as the formatter cuts it) without a format run.
  if (format != nullptr && std::wcscmp(format, L"%s") == 0) {
    va_list copy;
    va_copy(copy, args);
    const wchar_t* text = va_arg(copy, const wchar_t*);
    va_end(copy);
    std::wstring line = text != nullptr ? std::wstring(text) : std::wstring(L"(null)");
    if (line.size() > LogPolicy::kBufferChars - 1) line.resize(LogPolicy::kBufferChars - 1);
    return line;
  }
  return win32::VFormatW(format, args, LogPolicy::kBufferChars - 1);
}

// Appends the bytes with one write, as one line should land.
bool AppendToFile(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// `value` in decimal, at least `width` digits (zeros in front), as "%0*d"
// writes a value that is not negative.
void AppendDigits(std::wstring& out, unsigned value, int width) {
  wchar_t digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) out.push_back(L'0');
  while (n > 0) out.push_back(digits[--n]);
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
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatLine(format, args);
  va_end(args);
  Write(level, m_time, text.c_str());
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
  if (m_fd >= 0) close(m_fd);
}

int FilePolicy::Descriptor(const std::string& path, struct stat* st) {
  struct stat own {};
  if (st == nullptr) st = &own;
  if (m_fd >= 0 && m_fdPath == path && fstat(m_fd, st) == 0 && st->st_nlink > 0) return m_fd;
  if (m_fd >= 0) close(m_fd);
  m_fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  m_fdPath = m_fd >= 0 ? path : std::string();
  if (m_fd >= 0 && fstat(m_fd, st) != 0) *st = {};
  return m_fd;
}

void FilePolicy::SetPrefix(const std::wstring& prefix) { m_prefix = prefix.substr(0, 19); }

void FilePolicy::SetDirectory(const std::wstring& directory) {
  m_directory = directory.substr(0, 256);
}

std::wstring FilePolicy::Folder() const {
  std::wstring folder = m_directory;
  if (!folder.empty() && folder.back() != L'/') folder.push_back(L'/');
  return folder;
}

bool FilePolicy::SelectFile(const win32::SYSTEMTIME& time) {
  std::wstring name = Folder() + m_prefix;
  AppendDigits(name, time.wYear, 4);
  AppendDigits(name, time.wMonth, 2);
  AppendDigits(name, time.wDay, 2);
  name += L".log";
  if (name.size() > 255) name.resize(255);
  if (name == m_fileName) return false;
  m_fileName = name;
  m_nativePath = win32::NativePath(m_fileName);
  return true;
}

void FilePolicy::RotateIfFull(const std::string& path, const win32::SYSTEMTIME& time) {
  struct stat st {};
  const bool known = Descriptor(path, &st) >= 0 || stat(path.c_str(), &st) == 0;
  const long long bytes = known ? static_cast<long long>(st.st_size) : 0;
  if (bytes / 1048576 < m_sizeLimitMb) return;
  const std::wstring backup =
      Folder() + win32::FormatW(L"backup_%04d%02d%02d%02d%02d%02d.log", time.wYear, time.wMonth,
                           time.wDay, time.wHour, time.wMinute, time.wSecond);
  std::error_code ec;
  std::filesystem::copy_file(path, win32::NativePath(backup),
                             std::filesystem::copy_options::overwrite_existing, ec);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

void FilePolicy::CheckLogFile(const win32::SYSTEMTIME& time) {
  // The first line of a process and of each day only selects the file.
  if (SelectFile(time)) return;
  RotateIfFull(m_nativePath, time);
}

void FilePolicy::Append(const std::string& path, const std::string& bytes) {
  // A descriptor of this path was looked at by this line's check (only a
  // new day's or folder's first line skips it, and its path is another).
  int fd = m_fd >= 0 && m_fdPath == path ? m_fd : Descriptor(path);
  if (fd < 0) {
    // Create the log folder (its last level only) and try once more.
    std::wstring dir = m_directory;
    while (dir.size() > 1 && dir.back() == L'/') dir.pop_back();
    if (mkdir(win32::NativePath(dir).c_str(), 0700) == 0) fd = Descriptor(path);
  }
  if (fd >= 0) AppendToFile(fd, bytes);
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
  // "yyyy-mm-dd hh:mm:ss:mmm LEVEL text\r\n": the stamp and the level are
  // ASCII in every code page, so only the text goes through the conversion.
  char stamp[64];
  const int stampBytes =
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d %s ", time.wYear, time.wMonth,
                    time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, LogLevelName(level));
  std::string bytes(stamp, stampBytes > 0 ? std::min<std::size_t>(stampBytes, sizeof stamp - 1) : 0);
  bytes += win32::WideToAnsi(text);
  bytes += "\r\n";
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
    m_pending += bytes;
    // A batch that grows large is written at once rather than held.
    if (m_pending.size() >= kMaxHeldBytes) Flush();
  } else {
    // Lines held by a batch (of this thread or another) go first.
    if (!m_pending.empty()) Flush();
    CheckLogFile(time);
    Append(m_nativePath, bytes);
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
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatLine(format, args);
  va_end(args);
  Write(level, m_time, text.c_str());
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

void WriteLog(const std::wstring& func, const std::wstring& message) {
  LogPolicy* head = g_pLogPolicy;
  if (head == nullptr) return;  // before start-up built the chain
  const std::wstring text = L"[ " + func + L" ] " + message;
  head->Log(LOGINFO, L"%s", text.c_str());
}

void WriteLogFormat(bool enabled, const char* func, int line, const wchar_t* format, ...) {
  LogPolicy* head = g_pLogPolicy;
  if (!enabled || head == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::wstring formatted = FormatLine(format, args);
  va_end(args);
  const std::wstring text = L"[ " + win32::AnsiToWide(func != nullptr ? func : "") + L" ] [" +
                            std::to_wstring(line) + L"] " + formatted;
  head->Log(LOGINFO, L"%s", text.c_str());
}

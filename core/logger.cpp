#include "core/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>

#include "win32/code_page.h"
#include "win32/format.h"

LogPolicy* g_pLogPolicy = nullptr;
FilePolicy* g_pFilePolicy = nullptr;

namespace {

std::wstring FormatLine(const wchar_t* format, va_list args) {
  return win32::VFormatW(format, args, LogPolicy::kBufferChars - 1);
}

// Appends the bytes with one write, as one line should land.
bool AppendToFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return true;
}

}  // namespace

const wchar_t* LogLevelName(int level) {
  static const wchar_t* const kNames[] = {L"LOGSYSTEM", L"LOGERROR", L"LOGWARNING", L"LOGINFO",
                                          L"LOGDEBUG"};
  return (level >= 0 && level <= 4) ? kNames[level] : L"";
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

FilePolicy::FilePolicy() = default;

void FilePolicy::SetPrefix(const std::wstring& prefix) { m_prefix = prefix.substr(0, 19); }

void FilePolicy::SetDirectory(const std::wstring& directory) {
  m_directory = directory.substr(0, 256);
}

void FilePolicy::CheckLogFile(const win32::SYSTEMTIME& time) {
  std::wstring dir = m_directory;
  if (!dir.empty() && dir.back() != L'/') dir.push_back(L'/');
  std::wstring name = dir + win32::FormatW(L"%s%04d%02d%02d.log", m_prefix.c_str(), time.wYear,
                                           time.wMonth, time.wDay);
  if (name.size() > 255) name.resize(255);
  if (name != m_fileName) {
    // The first line of a process and of each day only selects the file.
    m_fileName = name;
    return;
  }
  const std::string path = win32::NativePath(m_fileName);
  struct stat st {};
  const long long bytes = stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  if (bytes / 1048576 < m_sizeLimitMb) return;
  const std::wstring backup =
      dir + win32::FormatW(L"backup_%04d%02d%02d%02d%02d%02d.log", time.wYear, time.wMonth,
                           time.wDay, time.wHour, time.wMinute, time.wSecond);
  std::error_code ec;
  std::filesystem::copy_file(path, win32::NativePath(backup),
                             std::filesystem::copy_options::overwrite_existing, ec);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

void FilePolicy::Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  if (level > m_level) return;
  CheckLogFile(time);
  const std::wstring line =
      win32::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d:%03d %s %s\r\n", time.wYear, time.wMonth,
                     time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                     LogLevelName(level), text);
  const std::string path = win32::NativePath(m_fileName);
  const std::string bytes = win32::WideToAnsi(line);
  if (!AppendToFile(path, bytes)) {
    // Create the log folder (its last level only) and try once more.
    std::wstring dir = m_directory;
    while (dir.size() > 1 && dir.back() == L'/') dir.pop_back();
    if (mkdir(win32::NativePath(dir).c_str(), 0700) == 0) AppendToFile(path, bytes);
  }
  if (m_next) m_next->Write(level, time, text);
}

void ThreadSafePolicy::Write(int level, const win32::SYSTEMTIME& time, const wchar_t* text) {
  if (level > m_level) return;
  if (m_next) m_next->Write(level, time, text);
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

void InitLogger(const std::wstring& directory, const std::wstring& prefix, int level) {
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

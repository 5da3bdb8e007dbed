#include "core/http_download.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/download.h"
#include "core/download_file.h"
#include "core/logger.h"
#include "core/http_session_settings.h"
#include "core/string_convert.h"
#include "core/url_for_log.h"
#include "net/url_parts.h"
#include "win32/code_page.h"
#include "win32/format.h"

namespace {

// The temporary file's descriptor, closed at the end of its scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  // Closes it now: false, with errno, when the close reports a failed write.
  bool Close() {
    const int fd = std::exchange(m_fd, -1);
    return close(fd) == 0;
  }

 private:
  int m_fd;
};

std::wstring ErrnoText() { return win32::AnsiToWide(std::strerror(errno)); }

// The destination's file name, and the mark of an unknown size.
std::wstring SizeText(const std::wstring& destPath, std::uint64_t length) {
  std::wstring text = destPath.substr(destPath.find_last_of(L'/') + 1);
  if (length == 0) text += L"（未知大小）";
  return text;
}

std::unique_ptr<std::wstring> NewText(const std::wstring& text) {
  try {
    return std::make_unique<std::wstring>(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Takes the body's pieces as the transfer hands them over and writes each to
// the file at once, checking the stop question, the cap and the write, and
// reporting each new whole percent. When the body is to be sniffed, its first
// kSniffBytes are held until they are all there (or the body ended): the
// sniff judges that first block whatever sizes the pieces came in, and a
// refused body is never written.
class BodyWriter {
 public:
  BodyWriter(const std::wstring& tag, int fd, IDownloadProgressSink* progress, std::uint64_t cap, std::uint64_t length,
             std::wstring sizeText, bool sniff)
      : m_tag(tag),
        m_fd(fd),
        m_progress(progress),
        m_cap(cap),
        m_length(length),
        m_sizeText(std::move(sizeText)),
        m_sniffing(sniff) {}

  // False ends the transfer: the client stops, the body passes the cap, the
  // sniff refused it, or a write failed (each logged).
  bool Take(std::string_view piece) {
    if (m_progress != nullptr && m_progress->StopRequested()) {
      WriteLog(m_tag, L"stopped: the client ends");
      return false;
    }
    if (piece.size() > m_cap - m_total) {
      WriteLog(m_tag, win32::FormatW(L"the answer brings more than the %llu bytes allowed",
                                     static_cast<unsigned long long>(m_cap)));
      return false;
    }
    m_total += piece.size();
    if (m_sniffing) {
      const std::size_t held = std::min(piece.size(), kSniffBytes - m_heldBytes);
      std::memcpy(m_held + m_heldBytes, piece.data(), held);
      m_heldBytes += held;
      piece.remove_prefix(held);
      if (m_heldBytes < kSniffBytes) return true;
      if (!Sniffed()) return false;
    }
    if (!Write(piece)) return false;
    if (m_progress != nullptr) ReportProgress();
    return true;
  }

  // After the body's last piece: false when a body shorter than the sniff's
  // block is refused or cannot be written.
  bool End() {
    if (!m_sniffing) return true;
    if (!Sniffed()) return false;
    if (m_progress != nullptr) ReportProgress();
    return true;
  }

 private:
  static constexpr std::size_t kSniffBytes = 1024;

  // Judges the held first block and writes it when it is the file.
  bool Sniffed() {
    m_sniffing = false;
    if (IsJsonErrorRecord(std::string_view(m_held, m_heldBytes), m_tag)) return false;
    return Write(std::string_view(m_held, m_heldBytes));
  }

  // Each piece goes to the file in a system call of its own: the pieces are
  // large (up to libcurl's 16 KiB), and a stream's buffer would only copy
  // them once more.
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(m_fd, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = ENOSPC;
        WriteLog(m_tag, L"WriteFile failed: " + ErrnoText());
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  void ReportProgress() {
    const double divisor = m_length != 0 ? static_cast<double>(m_length) : kUnknownSizeDivisor;
    const int percent = static_cast<int>(static_cast<double>(m_total) * 100.0 / divisor);
    if (percent <= m_lastPercent) return;
    m_lastPercent = percent;
    m_progress->OnDownloadProgress(percent, NewText(m_sizeText));
  }

  const std::wstring& m_tag;
  const int m_fd;
  IDownloadProgressSink* const m_progress;
  const std::uint64_t m_cap;
  const std::uint64_t m_length;
  const std::wstring m_sizeText;
  bool m_sniffing;
  char m_held[kSniffBytes];
  std::size_t m_heldBytes = 0;
  std::uint64_t m_total = 0;
  int m_lastPercent = 0;
};

}  // namespace

CHttpDownload::CHttpDownload(std::wstring tag, std::wstring url, std::wstring destPath, IDownloadProgressSink* progress)
    : m_tag(std::move(tag)), m_url(std::move(url)), m_destPath(std::move(destPath)), m_progress(progress) {}

bool CHttpDownload::Open(net::Method method, int timeoutMs, int connectRetries,
                         std::initializer_list<std::string_view> headers, const std::wstring& extraHeaders) {
  const std::string url = CStringToUtf8(m_url);
  const auto parts = net::ParseUrl(url);
  if (!parts) {
    WriteLog(m_tag, L"pHttpConnection == NULL！");
    return false;
  }
  WriteLog(m_tag + L" AfxParseURL",
           win32::FormatW(L"strServer:%s,nPort:%d,strObject:%s", Utf8ToWString(parts->server).c_str(), parts->port,
                          UrlForLog(Utf8ToWString(parts->object)).c_str()));
  WriteLog(m_tag, L"GetHttpConnection ok");
  net::SessionOptions options = MakeSessionOptions(timeoutMs, connectRetries);
  // A stop asked for ends the transfer even while the server is silent, not
  // only at its next block.
  if (IDownloadProgressSink* progress = m_progress) {
    options.stopRequested = [progress] { return progress->StopRequested(); };
  }
  m_request = net::HttpRequest::Open(method, url, std::move(options));
  if (!m_request) {
    WriteLog(m_tag, L"pHttpFile == NULL！");
    return false;
  }
  WriteLog(m_tag, parts->secure ? L"OpenRequest https ok" : L"OpenRequest http ok");
  for (std::string_view header : headers) m_request->AddRequestHeadersIfNew(header);
  if (!extraHeaders.empty()) m_request->AddRequestHeadersIfNew(CStringToUtf8(extraHeaders));
  return true;
}

int CHttpDownload::Fail() {
  WriteLog(m_tag + L" exception:", Utf8ToWString(m_request->LastError().message));
  return -1;
}

int CHttpDownload::Store(JsonSniff sniff) {
  const std::wstring tmpPath = m_destPath + kDownloadTempSuffix;
  FileDescriptor file(CreateFreshFile(tmpPath));
  if (file.get() < 0) {
    WriteLog(m_tag, L"CreateFile failed: " + ErrnoText());
    return 0;
  }
  WriteLog(m_tag, L"CreateFile ok");
  int result = Receive(file.get(), sniff);
  if (result == 1 && !file.Close()) {
    WriteLog(m_tag, L"WriteFile failed: " + ErrnoText());
    result = -1;
  }
  // rename() replaces an existing destination in one step.
  if (result == 1 && std::rename(win32::NativePath(tmpPath).c_str(), win32::NativePath(m_destPath).c_str()) != 0) {
    WriteLog(m_tag, L"rename failed: " + ErrnoText());
    result = -1;
  }
  if (result != 1) {
    // A refused or broken transfer leaves nothing behind: half a file is of
    // no use, and the next attempt makes its own.
    unlink(win32::NativePath(tmpPath).c_str());
  }
  return result;
}

int CHttpDownload::Receive(int fd, JsonSniff sniff) {
  const std::uint64_t length = m_request->ContentLength().value_or(0);
  // No download may fill the disk: a server (or someone between it and us)
  // that announces or sends more than the cap is given up on.
  const std::uint64_t cap = GetMaxDownloadBytes();
  if (length > cap) {
    WriteLog(m_tag, win32::FormatW(L"the answer announces %llu bytes, more than the %llu allowed",
                                   static_cast<unsigned long long>(length), static_cast<unsigned long long>(cap)));
    return -1;
  }
  BodyWriter writer(m_tag, fd, m_progress, cap, length,
                    m_progress != nullptr ? SizeText(m_destPath, length) : std::wstring(),
                    sniff == JsonSniff::RefuseErrorRecord);
  if (!m_request->ReadEach([&writer](std::string_view piece) { return writer.Take(piece); })) {
    // A piece the writer refused was logged with its reason.
    return m_request->LastError().kind == net::ErrorKind::Refused ? -1 : Fail();
  }
  return writer.End() ? 1 : -1;
}

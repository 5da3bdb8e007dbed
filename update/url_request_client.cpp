#include "update/url_request_client.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "core/download_file.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "protocol/js_message_dispatch.h"
#include "win32/code_page.h"
#include "win32/format.h"

namespace {

constexpr wchar_t kDataTag[] = L"EBCUrlRequestClient::OnDownloadData";
constexpr wchar_t kCompleteTag[] = L"EBCUrlRequestClient::OnRequestComplete";


std::wstring ErrnoText() { return win32::AnsiToWide(std::strerror(errno)); }

// The announced length, or 0 when the answer gives none (or nonsense).
std::int64_t ContentLength(CefURLRequest& request) {
  const CefRefPtr<CefResponse> response = request.GetResponse();
  if (!response) return 0;
  const std::string text = response->GetHeaderByName("Content-Length").ToString();
  std::int64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size() || length < 0) return 0;
  return length;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

EBCUrlRequestClient::EBCUrlRequestClient() : m_hCompleteEvent(win32::CreateEventW(win32::TRUE_, win32::FALSE_)) {}

EBCUrlRequestClient::~EBCUrlRequestClient() {
  // A client let go in mid-transfer leaves no half file behind.
  if (m_fd >= 0) {
    CloseFile();
    DropTemporaryFile();
  }
  if (m_hCompleteEvent != nullptr) win32::CloseHandle(m_hCompleteEvent);
}

void EBCUrlRequestClient::SetDownloadFile(std::wstring target, win32::HWND progressWindow) {
  std::lock_guard lock(m_lock);
  m_bFileMode = true;
  m_strTargetPath = std::move(target);
  m_hProgressWnd = progressWindow;
}

bool EBCUrlRequestClient::IsComplete() const {
  std::lock_guard lock(m_lock);
  return m_bComplete;
}

bool EBCUrlRequestClient::KeepsFile() const {
  std::lock_guard lock(m_lock);
  return m_bKeepFile;
}

std::string EBCUrlRequestClient::Body() const {
  std::lock_guard lock(m_lock);
  return m_strBody;
}

bool EBCUrlRequestClient::WaitForCompletion(win32::DWORD milliseconds) const {
  return m_hCompleteEvent != nullptr &&
         win32::WaitForSingleObject(m_hCompleteEvent, milliseconds) == win32::WAIT_OBJECT_0;
}

void EBCUrlRequestClient::OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, std::size_t data_length) {
  std::lock_guard lock(m_lock);
  const char* bytes = static_cast<const char*>(data);
  if (!m_bFileMode) {
    try {
      m_strBody.append(bytes, data_length);
    } catch (const std::bad_alloc&) {
      WriteLog(kDataTag, L"the body does not fit in memory");
      m_bFailed = true;
    }
    return;
  }
  if (!m_bStarted) StartFile(*request, bytes, data_length);
  if (m_fd < 0) return;  // the file could not be made, or was given up
  WriteToFile(bytes, data_length);
}

void EBCUrlRequestClient::StartFile(CefURLRequest& request, const char* data, std::size_t length) {
  m_bStarted = true;
  m_nContentLength = ContentLength(request);
  m_strSizeText = m_strTargetPath.substr(m_strTargetPath.find_last_of(L'/') + 1);
  if (m_nContentLength == 0) m_strSizeText += L"（未知大小）";
  m_fd = CreateFreshFile(TemporaryPath());
  if (m_fd < 0) {
    WriteLog(kDataTag, L"CreateFile failed: " + ErrnoText());
    m_bFailed = true;
  }
  if (IsJsonErrorRecord(std::string_view(data, length), kDataTag)) m_bKeepFile = false;
}

void EBCUrlRequestClient::WriteToFile(const char* data, std::size_t length) {
  if (!WriteAll(m_fd, data, length)) {
    // A file with a hole is of no use: the rest of the body is not written
    // and the end of the request removes what was.
    WriteLog(kDataTag, L"WriteFile failed: " + ErrnoText());
    m_bFailed = true;
    CloseFile();
    DropTemporaryFile();
    return;
  }
  m_nReceived += length;
  ReportProgress();
}

void EBCUrlRequestClient::ReportProgress() {
  if (m_hProgressWnd == nullptr) return;
  const double divisor = m_nContentLength != 0 ? static_cast<double>(m_nContentLength) : kUnknownSizeDivisor;
  const int percent = static_cast<int>(static_cast<double>(m_nReceived) * 100.0 / divisor);
  std::unique_ptr<std::wstring> text;
  try {
    text = std::make_unique<std::wstring>(m_strSizeText);
  } catch (const std::bad_alloc&) {
    // The window takes a missing text as an empty one.
  }
  // Posted, not sent: the window owns the text from delivery on, and the
  // request's thread never waits for the window's.
  PostJsMessage(m_hProgressWnd, WM_JS_DOWNLOADPROGRESS, std::move(text), static_cast<win32::WPARAM>(percent));
}

bool EBCUrlRequestClient::CloseFile() {
  if (m_fd < 0) return true;
  const bool closed = close(std::exchange(m_fd, -1)) == 0;
  if (!closed) WriteLog(kCompleteTag, L"CloseHandle failed: " + ErrnoText());
  return closed;
}

void EBCUrlRequestClient::DropTemporaryFile() {
  if (unlink(win32::NativePath(TemporaryPath()).c_str()) != 0 && errno != ENOENT) {
    WriteLog(kCompleteTag, L"DeleteFile failed: " + ErrnoText());
  }
}

void EBCUrlRequestClient::OnRequestComplete(CefRefPtr<CefURLRequest> request) {
  std::lock_guard lock(m_lock);
  WriteLog(kCompleteTag, L"come in");
  const cef_errorcode_t error = request->GetRequestError();
  WriteLog(kCompleteTag, win32::FormatW(L"error_code = %d", static_cast<int>(error)));
  const cef_urlrequest_status_t status = request->GetRequestStatus();
  if (error == ERR_NONE) WriteLog(kCompleteTag, win32::FormatW(L"status = %d", static_cast<int>(status)));

  bool succeeded = status == UR_SUCCESS && !m_bFailed;
  if (succeeded && m_bFileMode) {
    // An empty body still makes its (empty) file.
    if (!m_bStarted) StartFile(*request, "", 0);
    succeeded = m_fd >= 0 && CloseFile();
    if (succeeded && m_bKeepFile) {
      // rename() replaces an existing target in one step.
      if (std::rename(win32::NativePath(TemporaryPath()).c_str(), win32::NativePath(m_strTargetPath).c_str()) != 0) {
        WriteLog(kCompleteTag, L"MoveFile failed: " + ErrnoText());
        succeeded = false;
      }
    }
  }
  if (succeeded) {
    WriteLog(kCompleteTag, L"status is true");
    m_bComplete = true;
  }
  // Whatever did not become the target goes: a broken, cancelled or refused
  // download leaves no temporary file for the next one to trip over.
  if (m_bFileMode && m_bStarted) {
    CloseFile();
    if (!(succeeded && m_bKeepFile)) DropTemporaryFile();
  }
  win32::SetEvent(m_hCompleteEvent);
}

void EBCUrlRequestClient::OnUploadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) {}

void EBCUrlRequestClient::OnDownloadProgress(CefRefPtr<CefURLRequest>, int64_t, int64_t) {}

bool EBCUrlRequestClient::GetAuthCredentials(bool, const CefString&, int, const CefString&, const CefString&,
                                             CefRefPtr<CefAuthCallback>) {
  // No credentials are kept for these downloads; the request is cancelled.
  return false;
}

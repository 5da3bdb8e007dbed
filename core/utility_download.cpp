/*
 * Posts a JSON body and decides, by status and Content-Type, whether the answer is a server error
 * to log or a file to store. Opening, sending, failing and storing all go through the
 * CHttpDownload object, which gives the result codes. ReadAnswer only pulls a JSON error answer
 * into a capped buffer for the log.
 */
#include "core/utility.h"

#include <exception>

#include "core/http_download.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "win32/format.h"

namespace {
constexpr wchar_t kTag[] = L"CUtility::HttpPostJsonDownloadFile";
constexpr int kConnectRetries = 2;
// The JSON error answer only goes to the log.
constexpr std::size_t kMaxLoggedAnswerBytes = 64 * 1024;

// Reads the answer up to the limit; false when the transfer failed.
bool ReadAnswer(net::HttpRequest& request, std::string& answer) {
  char piece[4096];
  // The cap is checked before each read, so the text can pass 64 KiB by less than one piece: at
  // 65535 bytes one more read may still add 4096.
  while (answer.size() < kMaxLoggedAnswerBytes) {
    const std::ptrdiff_t count = request.Read(piece, sizeof piece);
    // A negative count is a failed transfer; zero is the end of the answer.
    if (count < 0) return false;
    if (count == 0) break;
    answer.append(piece, static_cast<std::size_t>(count));
  }
  return true;
}
}  // namespace

int CUtility::HttpPostJsonDownloadFile(const std::wstring& json, const std::wstring& url, const std::wstring& destPath,
                                       IDownloadProgressSink* progressWindow, const std::wstring& extraHeaders,
                                       int timeoutMs) {
  try {
    CHttpDownload download(kTag, url, destPath, progressWindow);
    // A failed open returns 0 at once, without going through Fail.
    if (!download.Open(net::Method::Post, timeoutMs, kConnectRetries, {"Content-Type:application/json"},
                       extraHeaders)) {
      return 0;
    }
    net::HttpRequest& request = download.Request();
    const std::string body = CStringToUtf8(json);
    if (!request.Send(body)) return download.Fail();
    if (!body.empty()) WriteLog(L"SendRequestEx", L"ok");
    WriteLog(L"EndRequest", L"ok");
    const int status = request.StatusCode();
    WriteLog(kTag, win32::FormatW(L"服务器返回码:%d\n", status));
    if (status != 200) return -1;
    WriteLog(kTag, L"QueryInfoStatusCode ok");
    const std::string contentType = request.Header("Content-Type").value_or("");
    WriteLog(L"contentType : ", Utf8ToWString(contentType));
    // A substring test, so "application/json; charset=utf-8" counts as JSON too.
    if (contentType.find("application/json") != std::string::npos) {
      WriteLog(kTag, L"contentType = application/json");
      std::string answer;
      if (!ReadAnswer(request, answer)) return download.Fail();
      WriteLog(kTag, Utf8ToWString(answer));
      return -1;
    }
    WriteLog(kTag, L"contentType = application/pdf");
    // The header has already ruled JSON out, so the body is not tested for it again.
    return download.Store(CHttpDownload::JsonSniff::Off);
  } catch (const std::exception& e) {
    WriteLog(std::wstring(kTag) + L" exception:", AnsiToCString(e.what()));
    return -1;
  }
}

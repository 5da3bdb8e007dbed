/*
 * Performs one GET download: opens the request with the default headers and three connect retries,
 * sends it, rejects a status outside 200 to 399, then lets CHttpDownload store the body with the
 * JSON error-record sniff. Any std::exception becomes -1.
 */
#include "core/download.h"

#include <exception>

#include "core/http_download.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "win32/format.h"

namespace {
constexpr wchar_t kTag[] = L"DownloadFile";
constexpr int kConnectRetries = 3;
}  // namespace

int DownloadFile(const std::wstring& url, const std::wstring& destPath, IDownloadProgressSink* progressWindow,
                 const std::wstring& extraHeaders, int timeoutMs) {
  try {
    CHttpDownload download(kTag, url, destPath, progressWindow);
    if (!download.Open(net::Method::Get, timeoutMs, kConnectRetries,
                       {"Cache-Control:\tno-cache", "User-Agent:Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"},
                       extraHeaders)) {
      return 0;
    }
    net::HttpRequest& request = download.Request();
    // A send failure is logged by Fail, which returns -1.
    if (!request.Send()) return download.Fail();
    WriteLog(kTag, L"SendRequest ok");
    const int status = request.StatusCode();
    WriteLog(kTag, win32::FormatW(L"服务器返回码:%d\n", status));
    // A redirect has been followed by now; an error page is not the file.
    if (status < 200 || status > 399) return -1;
    WriteLog(kTag, L"QueryInfoStatusCode ok");
    // Store returns 1, 0 when the temporary file cannot be made, or -1.
    return download.Store(CHttpDownload::JsonSniff::RefuseErrorRecord);
  } catch (const std::exception& e) {
    WriteLog(std::wstring(kTag) + L" exception:", AnsiToCString(e.what()));
    return -1;
  }
}

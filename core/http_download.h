#pragma once
// What the GET and the POST download helpers share: the request set-up with
// its log lines, and the answer's body written into "<dest>.tmp" piece by
// piece as the transfer brings it, with progress reports, moved onto the
// destination at the end.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/download_progress_sink.h"
#include "net/http_request.h"

class CHttpDownload {
 public:
  // Whether a body that begins with a JSON object or null is the server's
  // error record rather than the file.
  enum class JsonSniff { Off, RefuseErrorRecord };

  // tag: the log tag of the calling helper. progress may be null.
  CHttpDownload(std::wstring tag, std::wstring url, std::wstring destPath, IDownloadProgressSink* progress);

  // Splits the URL, makes the request with the session settings and adds the
  // given header lines, then those of extraHeaders, each only when its name
  // is new. False when no request could be made.
  bool Open(net::Method method, int timeoutMs, int connectRetries, std::initializer_list<std::string_view> headers,
            const std::wstring& extraHeaders);
  net::HttpRequest& Request() { return *m_request; }

  // Logs the failed exchange under "<tag> exception:"; returns -1.
  int Fail();

  // 1 stored; 0 the temporary file could not be made; -1 the transfer, a
  // write or the rename failed, the sniff refused the body, or the body is
  // longer than the download cap (GetMaxDownloadBytes), by its announced
  // length or by what came (the temporary file is removed, the destination
  // is untouched). The temporary file is always made afresh: whatever had
  // its name, a link included, is replaced.
  int Store(JsonSniff sniff);

 private:
  // Writes the body into the open file `fd`: 1 when all of it is written, -1 otherwise.
  int Receive(int fd, JsonSniff sniff);

  const std::wstring m_tag;
  const std::wstring m_url;
  const std::wstring m_destPath;
  IDownloadProgressSink* const m_progress;
  std::unique_ptr<net::HttpRequest> m_request;
};

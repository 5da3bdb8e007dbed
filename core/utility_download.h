#pragma once
// The download helper of the CUtility collection: a POST of a JSON body whose
// answer is either the server's JSON error or the file.
#include <string>

#include "core/download_progress_sink.h"

class CUtility {
 public:
  // Posts json (sent as UTF-8, "Content-Type:application/json" unless
  // extraHeaders names one) to url. An answer other than 200 is refused; an
  // answer whose Content-Type contains "application/json" is logged and
  // refused with no file made; any other answer is stored as DownloadFile
  // stores it (no JSON test of the body). Results as DownloadFile's.
  static int HttpPostJsonDownloadFile(const std::wstring& json, const std::wstring& url, const std::wstring& destPath,
                                      IDownloadProgressSink* progressWindow, const std::wstring& extraHeaders,
                                      int timeoutMs);
};

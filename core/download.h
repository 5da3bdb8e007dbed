#pragma once
// Fetching a file over HTTP(S) with GET into a local path, on the caller's
// thread, reporting progress to a receiver.
#include <string>

#include "core/download_progress_sink.h"

// The body of a download in progress lands in "<destPath><this>".
inline constexpr wchar_t kDownloadTempSuffix[] = L".tmp";

// Fetches url into destPath through "<destPath>.tmp" (kDownloadTempSuffix), which replaces
// destPath when the whole body has arrived. progressWindow (may be null) gets
// each new whole percent. extraHeaders: header lines added after the default
// ones, each only when its name is new. timeoutMs bounds connecting and each
// silence of the server (60 s when not positive).
// 1: stored. 0: no request could be made (not an http or https URL) or the
// temporary file could not be created. -1: the answer was refused (a status
// outside 200-399, a body that is a JSON object or null, a body longer than
// [Network] MaxDownloadMb, announced or sent) or the transfer, the
// certificate check, a write or the rename failed.
int DownloadFile(const std::wstring& url, const std::wstring& destPath, IDownloadProgressSink* progressWindow,
                 const std::wstring& extraHeaders, int timeoutMs);

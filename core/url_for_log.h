#pragma once
// What a log line may carry of a URL: the scheme, the host and the path. The
// query and the fragment often hold session tokens, one-time codes or account
// numbers, and user information holds a password; none of them goes into the
// log, which the user sends in with a fault report.
#include <string>
#include <string_view>

// The URL without its user information, query and fragment. A text that is
// no URL is cut the same way at its first "?" or "#".
std::wstring UrlForLog(std::wstring_view url);

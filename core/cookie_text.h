#pragma once
// The Set-Cookie lines of an HTTP response header block, as the text of a
// Cookie request header and as cookie records.
#include <string>
#include <vector>

#include "core/cookie_item.h"

// "name=value;" for every "Set-Cookie: " line, in order; "" when there is none.
std::wstring BuildCookieHeader(const std::wstring& headers);
// One record per "Set-Cookie:" line, in order. The value ends at the first
// ";" or at the end of the line; Path and Domain are attributes after it.
std::vector<CookieItem> ParseSetCookies(const std::wstring& headers);

#pragma once
// The page the main browser shows when the first page never asked to be
// shown: the front end could not be reached in time. A stand-in until the
// browser host's network error pages exist; the address is shown as text.
#include <string>

// A "data:" URL of the page, in the language `language` (0 zh-CN, 1 zh-TW,
// 2 en), naming `mainUrl`.
std::string TimeOutPageDataUrl(const std::wstring& mainUrl, int language);
// `text` with the characters HTML gives a meaning escaped.
std::string HtmlEscape(const std::string& text);

#pragma once
// The keys of the parameter maps a page call hands to the main window
// (protocol/js_param_map.h). Each key is written here once; the relay that
// fills a map and the handler that reads it name the constant. The texts are
// the ones the main window's handlers were written against, spelling
// included.
#include <string_view>

namespace page_call_keys {

// The identifier of the browser whose page made the call, so that the answer
// goes back to that page; every map of a call that is answered carries it.
inline constexpr std::string_view kCallerBrowser = "browserId";
// Which of that browser's pages made it (CefBrowser::GetPageNumber): a page
// whose web process went takes its answers with it, and the page that
// replaced it gets none of them.
inline constexpr std::string_view kCallerPage = "pageNumber";
// The function's own name, under which the render side keeps the page's
// callback of a call answered by name.
inline constexpr std::string_view kFunctionName = "jsfuncname";
// The same name, for the one call that carries it under this key.
inline constexpr std::string_view kName = "name";
// The CallbackKey of a call answered under a fresh key; empty without a
// callback.
inline constexpr std::string_view kTimestamp = "timestrap";
inline constexpr std::string_view kUrl = "url";
inline constexpr std::string_view kDriverPath = "driver_path";
inline constexpr std::string_view kDriverValue = "driver_value";
// ZoomBrowser's step as "%f" text.
inline constexpr std::string_view kZoomMultiple = "jsZoomMultiple";
// PrintTemplate's options text and its CallbackKey.
inline constexpr std::string_view kTemplateData = "strData";
inline constexpr std::string_view kTemplateTimestamp = "strTimestamp";
inline constexpr std::string_view kShortcutsKey = "ShortcutsKey";
inline constexpr std::string_view kAntiPrintScreen = "bAntiPrintScreen";

}  // namespace page_call_keys

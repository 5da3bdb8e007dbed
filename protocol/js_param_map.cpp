/*
 * Reads a call's browser and page numbers from either kind of parameter map; a missing, malformed
 * or out-of-range entry becomes 0.
 */
#include "protocol/js_param_map.h"

#include <charconv>

namespace {

template <class Text>
int ParseId(const Text& text) {
  int id = 0;
  std::string narrow(text.begin(), text.end());
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), id);
  // Only text that from_chars reads whole counts: "12" gives 12, while "12a", " 12" and the empty
  // text give 0.
  return error == std::errc() && end == narrow.data() + narrow.size() ? id : 0;
}

}  // namespace

int CallerBrowserId(const JsParamMapW& map) { return ParseId(ReadParam(map, page_call_keys::kCallerBrowser)); }
int CallerBrowserId(const JsParamMapA& map) { return ParseId(ReadParam(map, page_call_keys::kCallerBrowser)); }

PageCaller CallerOf(const JsParamMapW& map) {
  return {CallerBrowserId(map), ParseId(ReadParam(map, page_call_keys::kCallerPage))};
}
PageCaller CallerOf(const JsParamMapA& map) {
  return {CallerBrowserId(map), ParseId(ReadParam(map, page_call_keys::kCallerPage))};
}

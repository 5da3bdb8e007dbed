#pragma once
// The parameter maps a page call hands to the main window as lParam: a name
// of the call's parameters to its text, wide (the argument as it arrived) or
// narrow (UTF-8, or a fixed text made by the relay). The receiver owns the
// map and frees it whether or not it acts on it. The names are the keys of
// protocol/page_call_keys.h or the argument names of the call's layout.
#include <map>
#include <string>
#include <string_view>

#include "protocol/page_call_keys.h"

using JsParamMapW = std::map<std::string, std::wstring, std::less<>>;
using JsParamMapA = std::map<std::string, std::string, std::less<>>;

// A name the map lacks reads as the empty text.
template <class Map>
typename Map::mapped_type ReadParam(const Map& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? typename Map::mapped_type() : it->second;
}

// Sets (or replaces) the entry `name`.
template <class Map>
void SetParam(Map& map, std::string_view name, typename Map::mapped_type value) {
  map.insert_or_assign(std::string(name), std::move(value));
}

// The calling browser's identifier; 0 when the map has none.
int CallerBrowserId(const JsParamMapW& map);
int CallerBrowserId(const JsParamMapA& map);

// The page that made a call: its browser (0: the selected tab's) and which
// of that browser's pages (0: whichever it shows when answered).
struct PageCaller {
  int browser = 0;
  int page = 0;
};
PageCaller CallerOf(const JsParamMapW& map);
PageCaller CallerOf(const JsParamMapA& map);

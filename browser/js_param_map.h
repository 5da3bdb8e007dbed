#pragma once
// The parameter maps a page call hands to the main window as lParam: a name
// of the call's parameters to its text, wide (the argument as it arrived) or
// narrow (UTF-8, or a fixed text made by the relay). The receiver owns the
// map (win32::TakeLParam) and frees it whether or not it acts on it.
#include <map>
#include <string>
#include <string_view>

using JsParamMapW = std::map<std::string, std::wstring, std::less<>>;
using JsParamMapA = std::map<std::string, std::string, std::less<>>;

// The identifier of the browser whose page made the call, so that the answer
// goes back to that page; every map of a call that is answered carries it.
inline constexpr std::string_view kCallerBrowserKey = "browserId";

// A name the map lacks reads as the empty text.
template <class Map>
typename Map::mapped_type ReadParam(const Map& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? typename Map::mapped_type() : it->second;
}

// The calling browser's identifier; 0 when the map has none.
int CallerBrowserId(const JsParamMapW& map);
int CallerBrowserId(const JsParamMapA& map);

#pragma once
// Where the skin framework reports what went wrong (a skin that does not load,
// an image that is missing). The program points it at its own log; until then
// the reasons go to standard error.
#include <functional>
#include <string_view>

namespace dui {

using LogSink = std::function<void(std::wstring_view)>;

// Replaces the sink (an empty function restores standard error). Any thread.
void SetLogSink(LogSink sink);
void Log(std::wstring_view text);

}  // namespace dui

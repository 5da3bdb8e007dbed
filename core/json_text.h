#pragma once
// The one reader of JSON that comes from outside the process: page
// arguments, server answers, files of the offline package, print templates.
//
// jsoncpp's reader recurses once per nesting level and throws when it meets
// more levels than its limit (and may throw std::bad_alloc on a huge text).
// Outside text must not decide whether a call returns, so every such text is
// read here, with a depth limit far above what any of our formats nests, and
// whatever goes wrong is answered as "not JSON".
#include <json/value.h>

#include <optional>
#include <string_view>

// Deeper than any format the client reads (an update answer nests three
// levels, a print template two) and shallow enough for the reader's
// recursion on any thread's stack.
inline constexpr int kJsonDepthLimit = 64;

enum class TrailingCommas { kAllowed, kRefused };

// The value of `text` by jsoncpp's default rules (comments allowed, text
// after the first value ignored); nullopt for anything that does not parse,
// nests values deeper than kJsonDepthLimit (a number inside 63 lists is 64
// deep), or makes the reader throw.
std::optional<Json::Value> ParseJsonText(std::string_view text, TrailingCommas commas = TrailingCommas::kAllowed);

#pragma once
// Time stamps as text.
#include <string>

// The local time as "yyyy-mm-dd hh:mm:ss.mmm".
std::string GetLocalTimeString();
// Milliseconds since 1970-01-01 00:00 UTC, as decimal text.
std::string GetEpochMillisString();

#pragma once
// The client's daily log, written by every process of the client: the
// browser process and each web process build their own logger chain onto
// "testlog_client<yyyymmdd>.log" in the per-user data folder. Each line is
// opened, appended and closed, so the processes share the day's file line by
// line without a lock between them.

inline constexpr wchar_t kClientLogPrefix[] = L"testlog_client";

// Builds this process's chain onto the client's log, in the user's locale
// (the file's encoding). Every line is written: support reads these logs
// from machines where nobody set the "EnableLog" value.
void InitClientLogger();

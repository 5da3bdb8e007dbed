#pragma once
// The client's daily log, written by every process of the client: the
// browser process and each web process build their own logger chain onto
// "testlog_client<yyyymmdd>.log" in the per-user data folder. Each process
// keeps the file open for appending (reopened when it was removed or
// replaced) and writes whole lines, or a page call's lines at once, in one
// write each, with no lock between the processes. A full file is renamed to
// a backup by one process at a time (a small lock file beside the logs), the
// others write on into it until they next look at the log's name and open
// the new file there, and the backups are kept within the shipped settings'
// [Log] BackupLimitMb.

inline constexpr wchar_t kClientLogPrefix[] = L"testlog_client";

// Builds this process's chain onto the client's log, in the user's locale
// (the file's encoding). Every line is written: support reads these logs
// from machines where nobody set the "EnableLog" value.
void InitClientLogger();

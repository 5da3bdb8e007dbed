#pragma once
// Where the program and the user's folders are: the executable's own path
// (GetModuleFileNameW), the roaming application-data folder (CSIDL_APPDATA,
// here $XDG_DATA_HOME) and the user's cache folder ($XDG_CACHE_HOME). Folder
// results end in "/".
#include <string>

namespace win32 {

// The full path of the running executable (from /proc/self/exe), or the path
// set by SetModuleFileNameForTesting.
std::wstring GetModuleFileNameW();

// For a library that runs inside another program's process (the
// render-process extension inside WebKit's web process): the executable it
// works for, whose path GetModuleFileNameW then answers.
void SetHostExecutable(const std::wstring& path);

// Lets a test place "the executable" in a folder of its own, so that the
// files beside it (Set.ini, app.cfg) are the test's. Empty restores the real one.
void SetModuleFileNameForTesting(const std::wstring& path);

// Created (with any missing parent, mode 0700) when it does not exist yet, as
// a fresh account may lack ~/.local/share.
std::wstring GetRoamingAppDataFolder();
std::wstring GetUserCacheFolder();

}  // namespace win32

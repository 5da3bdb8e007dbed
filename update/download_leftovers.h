#pragma once
// What downloads cut short by the end of their process (killed, a logout, a
// power cut) leave behind: the body of an installer or a patch
// ("<name>.tmp" in the per-user data folder) and the offline package's
// download ("<package>.download" and its ".download.tmp" in the package
// cache folder). A download in progress looks the same, so only the process
// that holds the instance lock deletes them, at its start.
#include <string>

// Deletes the leftovers above; files whose names say they are anything else
// (the client's own records, a finished download, another program's
// temporary files) stay. Answers how many went.
int DeleteUnfinishedDownloads();

// Whether `name`, in the folder it was found in, is such a leftover.
bool IsUnfinishedUpdateDownload(const std::wstring& name);
bool IsUnfinishedPackageDownload(const std::wstring& name);

#pragma once
// The executable's folder, the per-user data folder and its sub-folders, the
// browser cache folder, and the clean-up of folders and preview files.
// Folder results end in "/".
#include <string>

// The folder of the running executable, with its trailing "/".
std::wstring GetModuleDir();
// The executable's folder without its trailing "/", then "/" and the name.
std::wstring GetModuleDirFilePath(const std::wstring& name);

// A name that stands for a file directly in a folder: not empty, not "." or
// "..", no "/" or "\\" and no NUL. Names that come from pages or tables are
// checked with it before they become paths.
bool IsPlainFileName(const std::wstring& name);
// True for a name the client itself keeps in the per-user data folder (its
// settings and their temporary files, logs, their backups and lock file,
// the crash dump, the print output, its sub-folders, ".dat" records,
// downloads in progress), whatever its letter case. Files that come from
// outside (update patches and installers, page downloads) must not take
// such a name.
bool IsClientDataFileName(const std::wstring& name);

// The user's roaming application-data folder ($XDG_DATA_HOME), with "/".
std::wstring GetAppDataRoot();
// Appends each "/"-terminated name of relPath to base, creating the folders
// that are missing (mode 0700). FALSE when either text is empty.
int CreateDirectories(const std::wstring& relPath, std::wstring& base);
// The per-user data folder, created when missing: <root>Varnel/RIdorClientTORV/.
// Its mode is made 0700 when the folder belongs to this user.
std::wstring GetAppDataPath();
// <per-user data folder>PrinterTemp/, created when missing.
std::wstring GetPrinterTempPath();
// <per-user data folder><name>.dat
std::wstring GetAppDataDatPath(const std::wstring& name);

// The browser cache folder, fixed at its first computation for the life of
// the process. Not created here.
extern std::wstring g_strCefCachePath;
const std::wstring& GetCefCachePath();

// Deletes everything below dir except names that begin with "."; dir stays.
// Symbolic links are removed as links, never followed. FALSE when dir cannot
// be opened as a folder.
int EmptyDirectory(const std::wstring& dir);

// The browser engine writes a download into "<target><suffix>" beside its
// target until it is whole.
inline constexpr wchar_t kPartialDownloadSuffix[] = L".wkdownload";

// Deletes the preview files recorded in the per-user Set.ini, and the
// partial file of each that a download cut short left, and removes the
// record. Run at the start (what a run that was ended left) and at the exit.
void DeletePreviewFiles();

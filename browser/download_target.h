#pragma once
// Where the browsers' downloads go and what happens to a preview download:
// the user's Documents folder, a name in the per-user data folder that
// takes the place of no file there, the record of preview files that the
// client deletes at exit, and the file types a preview opens.
#include <string>

// The user's Documents folder with its trailing "/", created when missing
// ($HOME/Documents when the desktop names none); "" when there is no home.
std::wstring GetDocumentsFolder();

// IsClientDataFileName, or an offline package's archive name (".7z").
bool IsClientFileName(const std::wstring& name);

// A plain file name for `suggested` (its last path element; "download" when
// nothing of it is usable) that in `folder` ("/"-terminated) names no
// existing file and no file of the client: the name itself when free, else
// "name (1).ext", "name (2).ext"...
std::wstring FreePreviewName(const std::wstring& folder, const std::wstring& suggested);

// Adds `name` to [PreViewFile] FileNames of the per-user settings file at
// `iniPath` unless it is one of the names already there (whole names between
// "|"). False when the record would not fit its field (the name is then not
// recorded) or could not be written.
bool RecordPreviewFile(const std::wstring& iniPath, const std::wstring& name);

// Whether a preview of `name` opens with the desktop's program: its
// extension is one of `types` ("|"-separated, any letter case; empty: the
// built-in list).
bool PreviewOpensType(const std::wstring& name, const std::wstring& types);

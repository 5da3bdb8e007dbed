#pragma once
// Downloaded installers and patches: their names, where they land, their
// digest check, and the records in the per-user Set.ini that tell the updater
// which files to use.
#include <string>

// A name the service may give a download: a plain file name (as
// IsPlainFileName) without ":" either.
bool IsUpdateFileName(const std::wstring& name);
// Per-user data folder + name.
std::wstring UpdateFilePath(const std::wstring& name);
// MD5 when the digest text holds "md5:", else SHA-1; true only on a match.
bool VerifyUpdateFile(const std::wstring& path, const std::wstring& digest);

// [NewSetup] FileName = name. False when the name does not fit the field or
// the save failed.
bool RecordSetupFile(const std::wstring& name);
// Adds "|" + name to [NewPatch] FileNames unless the record already names it
// (whole names between the "|"). False when it would not fit the field or the
// save failed; the record is then unchanged.
bool RecordPatchFile(const std::wstring& name);

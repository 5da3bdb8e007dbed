/*
 * Decides which download names are acceptable, where those files are stored and whether their
 * digest matches, and records accepted installers and patches in the per-user configuration. Both
 * record functions reload the configuration under one process-wide lock, change a single key and
 * save only that key, so a check and a patch batch recording at the same time do not overwrite
 * each other's values.
 */
#include "update/update_records.h"

#include <mutex>

#include "core/config_info.h"
#include "core/digest_check.h"
#include "core/logger.h"
#include "core/paths.h"

namespace {

// The fields' widths, with the terminating NUL.
constexpr std::size_t kSetupFieldWidth = 256;
constexpr std::size_t kPatchFieldWidth = 512;

// Record updates of this process do not interleave (the check and the patch
// batch may both record).
std::mutex g_recordLock;

// Compares each whole piece between "|" marks, so "a" never matches inside "ab". Example: "|p1|p2"
// gives the pieces "", "p1" and "p2"; because the loop runs while start <= size, the empty piece
// after a trailing "|" is compared too.
bool NamesContain(const std::wstring& names, const std::wstring& name) {
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t bar = names.find(L'|', start);
    const std::size_t end = bar == std::wstring::npos ? names.size() : bar;
    if (names.compare(start, end - start, name) == 0) return true;
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  return false;
}

}  // namespace

bool IsUpdateFileName(const std::wstring& name) {
  return IsPlainFileName(name) && name.find(L':') == std::wstring::npos && !IsClientDataFileName(name);
}

std::wstring UpdateFilePath(const std::wstring& name) { return GetAppDataPath() + name; }

bool VerifyUpdateFile(const std::wstring& path, const std::wstring& digest) {
  const int result =
      digest.find(L"md5:") != std::wstring::npos ? VerifyFileMd5(path, digest) : VerifyFileSha1(path, digest);
  return result == 1;
}

bool RecordSetupFile(const std::wstring& name) {
  // The field holds 256 characters including the NUL, so 255 is the longest name accepted.
  if (name.size() > kSetupFieldWidth - 1) {
    WriteLog(L"CUpdate::RunDownLoad", L"the installer's name is too long to record: " + name);
    return false;
  }
  std::lock_guard lock(g_recordLock);
  g_userConfig->Load();
  g_userConfig->SetText(ConfigKey::NewSetupFileName, name);
  return g_userConfig->SaveKey(ConfigKey::NewSetupFileName) == 1;
}

bool RecordPatchFile(const std::wstring& name) {
  std::lock_guard lock(g_recordLock);
  g_userConfig->Load();
  std::wstring names = g_userConfig->GetText(ConfigKey::NewPatchFileNames);
  // A name that is already recorded counts as success without a save, so recording the same patch
  // again adds no duplicate.
  if (NamesContain(names, name)) return true;
  names += L"|" + name;
  if (names.size() > kPatchFieldWidth - 1 || g_userConfig->WasCut(ConfigKey::NewPatchFileNames)) {
    WriteLog(L"CUpdate::RunPatchDownLoad", L"no room to record the patch " + name);
    return false;
  }
  g_userConfig->SetText(ConfigKey::NewPatchFileNames, names);
  return g_userConfig->SaveKey(ConfigKey::NewPatchFileNames) == 1;
}

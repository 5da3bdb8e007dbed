#include "app/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/app_globals.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "win32/child_process.h"
#include "win32/code_page.h"
#include "win32/last_error.h"
#include "win32/instance_mutex.h"
#include "win32/profile.h"
#include "win32/registered_message.h"

namespace {

constexpr wchar_t kMutexName[] = L"804DC05C-6C4F-4D76-A344-3B5B773C795C";
constexpr wchar_t kShowMessage[] = L"RIdorClientTORV_Show_Message";
constexpr int kTakeOverAttempts = 60;  // 3 s

// Whether the record in the per-user Set.ini is this process's own.
std::atomic<bool> g_recorded{false};

std::filesystem::path ExecutableOf(const std::string& proc) {
  std::error_code error;
  return std::filesystem::read_symlink(proc + "/exe", error);
}

// Without the lock this start runs as the first instance; the log says why,
// so that a squatted lock folder is found.
void LogNoMutex() {
  const win32::DWORD error = win32::GetLastError();
  const win32::MutexFolder folder = win32::FindMutexFolder();
  std::wstring why = L"error " + std::to_wstring(error);
  if (!folder.refusal.empty()) why = L"lock folder refused: " + win32::Utf8ToWideLossy(folder.refusal);
  WriteLog(L"SingleInstance", L"no instance mutex (" + why + L"): running without the single-instance rule");
  win32::SetLastError(error);
}

}  // namespace

int ReadInstancePid() {
  g_userConfig->Load();
  return g_userConfig->GetNumber(ConfigKey::MutexPid);
}

void SaveInstancePid(bool atExit) {
  if (!atExit) {
    g_userConfig->SetNumber(ConfigKey::MutexPid, static_cast<int>(getpid()));
    g_userConfig->SaveKey(ConfigKey::MutexPid);
    g_recorded.store(true);
    return;
  }
  g_recorded.store(false);
  // Profile names do not heed case: this removes the "Mutex" section.
  win32::WritePrivateProfileStringW(L"MUTEX", nullptr, nullptr, GetAppDataPath() + L"Set.ini");
}

void RemoveOwnInstanceRecord() {
  if (g_recorded.load()) SaveInstancePid(true);
}

bool IsOwnInstance(pid_t pid) {
  if (pid <= 0 || pid == getpid()) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (stat(proc.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
  const std::filesystem::path theirs = ExecutableOf(proc);
  return !theirs.empty() && theirs == ExecutableOf("/proc/self");
}

InstanceStart ApplySingleInstance(win32::HANDLE* mutex) {
  g_uShowMessage = win32::RegisterWindowMessageW(kShowMessage);
  if (const std::string skipped = win32::FindMutexFolder().runtimeSkipped; !skipped.empty()) {
    WriteLog(L"SingleInstance",
             L"the runtime folder is not used for the instance lock: " + win32::Utf8ToWideLossy(skipped));
  }
  *mutex = win32::CreateMutexW(win32::TRUE_, kMutexName);
  if (!*mutex) LogNoMutex();
  if (!*mutex || win32::GetLastError() != win32::ERROR_ALREADY_EXISTS) {
    SaveInstancePid(false);
    return InstanceStart::Run;
  }
  const int pid = ReadInstancePid();
  // A recorded PID that is not a live instance of ours (stale, reused by
  // another program, another user's) counts as no record at all.
  if (!IsOwnInstance(pid)) {
    WriteLog(L"SingleInstance", L"another instance runs: show it");
    win32::DWORD recipients = win32::BSM_APPLICATIONS;
    win32::BroadcastSystemMessageW(win32::BSF_POSTMESSAGE, &recipients, g_uShowMessage, 0, 0);
    return InstanceStart::Exit;
  }
  WriteLog(L"SingleInstance", L"ending the running instance " + std::to_wstring(pid));
  win32::KillProcessTree(pid);
  // The old instance's lock goes with its process: take it over so that a
  // later start finds this one running.
  bool held = false;
  for (int attempt = 0; attempt < kTakeOverAttempts && !held; ++attempt) {
    win32::CloseHandle(*mutex);
    *mutex = win32::CreateMutexW(win32::TRUE_, kMutexName);
    held = *mutex && win32::GetLastError() != win32::ERROR_ALREADY_EXISTS;
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A handle that holds nothing must not pass for the lock: the start-up
  // sweep of unfinished downloads asks for it.
  if (!held && *mutex) {
    WriteLog(L"SingleInstance", L"the ended instance's lock was not freed: running without the single-instance rule");
    win32::CloseHandle(*mutex);
    *mutex = nullptr;
  }
  SaveInstancePid(false);
  return InstanceStart::Run;
}

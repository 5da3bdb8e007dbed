/*
 * Runs the offline package's one-time set-up on a detached worker. Prepare verifies the package on
 * disk, lets the updater install a newer one that passes the same verification, and hands the
 * result to Publish. Publish marks the set-up ready, runs the callbacks queued by WhenReady
 * outside the lock, then sets settled_ and wakes WaitReady. TryGet and Version read the same
 * mutex-guarded state. Start needs the object to be owned by a shared_ptr, since it calls
 * shared_from_this.
 */
#include "browser/offline_package.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/logger.h"
#include "win32/code_page.h"

namespace {

constexpr wchar_t kNoVersion[] = L"0.0.0";

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

}  // namespace

COfflinePackage::COfflinePackage(std::wstring packagePath, Updater updater)
    : packagePath_(std::move(packagePath)), updater_(std::move(updater)) {}

// The lock makes the first caller create the package; every later call, from any thread, gets that
// same object.
std::shared_ptr<COfflinePackage> COfflinePackage::Shared() {
  static std::mutex lock;
  static std::shared_ptr<COfflinePackage> shared;
  std::lock_guard guard(lock);
  if (!shared) shared = std::make_shared<COfflinePackage>(GetH5PackagePath(), Updata_H5_7Z);
  return shared;
}

void COfflinePackage::Start() {
  {
    std::lock_guard lock(mutex_);
    // The flag is tested and set under one lock, so two concurrent callers cannot both start a
    // worker.
    if (started_) return;
    started_ = true;
  }
  // The worker keeps the package alive; nothing waits for it at exit, as a
  // download may take a minute.
  std::thread([self = shared_from_this()] { self->Prepare(); }).detach();
}

bool COfflinePackage::TryGet(std::shared_ptr<const PackageContents>& contents) const {
  std::lock_guard lock(mutex_);
  if (!ready_) return false;
  contents = contents_;
  return true;
}

void COfflinePackage::WhenReady(Ready ready) {
  std::shared_ptr<const PackageContents> contents;
  {
    std::lock_guard lock(mutex_);
    if (!ready_) {
      waiting_.push_back(std::move(ready));
      return;
    }
    contents = contents_;
  }
  // The callback runs after the lock is released, so it may call TryGet or Version without
  // deadlocking on the non-recursive mutex.
  ready(std::move(contents));
}

bool COfflinePackage::WaitReady(int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // The wait is for settled_, not ready_, so a true result means the queued callbacks have
  // finished; a timeout of 0 or less just reports the current state.
  return readyChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return settled_; });
}

std::wstring COfflinePackage::Version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void COfflinePackage::Prepare() {
  constexpr wchar_t kTag[] = L"H5ResourceProvider::H5ResourceProvider";
  std::shared_ptr<const PackageContents> serving;
  const PackageOpening opening = OpenAndVerifyPackage(packagePath_);
  if (opening.result == PackageOpening::Result::Verified) {
    serving = opening.contents;
    WriteLog(kTag, L"OpenandVerifyFile = 1: version " + serving->Version() + L", " +
                       std::to_wstring(serving->ServedCount()) + L" of " + std::to_wstring(serving->ListedCount()) +
                       L" files match their digests");
    std::lock_guard lock(mutex_);
    version_ = serving->Version();
  } else {
    WriteLog(kTag, L"OpenandVerifyFile failed: " + Wide(opening.reason));
    // A package that fails its verification is removed, so that nothing
    // opens it again. One that cannot be read stays: the fault may be the
    // archive reader's, not the package's, and the update replaces a package
    // it cannot read anyway (any version is newer than none).
    if (opening.result == PackageOpening::Result::Refused) {
      if (unlink(win32::NativePath(packagePath_).c_str()) == 0) WriteLog(kTag, L"the package was deleted");
    } else if (access(win32::NativePath(packagePath_).c_str(), F_OK) == 0) {
      WriteLog(kTag, L"the package cannot be read; kept");
    }
  }

  if (updater_) {
    WriteLog(kTag, L"Updata_H5_7Z begin");
    std::shared_ptr<const PackageContents> downloaded;
    // The check keeps the new package's verified contents in `downloaded`, so those contents are
    // served without opening the file again.
    const PackageCheck check = [&downloaded](const std::wstring& path, std::wstring& version) {
      PackageOpening candidate = OpenAndVerifyPackage(path);
      if (candidate.result != PackageOpening::Result::Verified) {
        WriteLog(L"H5ResourceProvider::OpenandVerifyFile", L"the new package fails: " + Wide(candidate.reason));
        return false;
      }
      version = candidate.contents->Version();
      downloaded = std::move(candidate.contents);
      return true;
    };
    // Version() reads the version verified above, or "0.0.0" when the disk package failed, so any
    // downloaded package counts as newer.
    const int updated = updater_(Version(), packagePath_, check);
    WriteLog(kTag, L"Updata_H5_7Z = " + std::to_wstring(updated));
    // Serving switches only when the updater reports 1 and the check passed; either alone leaves
    // the earlier package, or none, in use.
    if (updated == 1 && downloaded) {
      serving = std::move(downloaded);
      std::lock_guard lock(mutex_);
      version_ = serving->Version();
    }
  }
  if (!serving) WriteLog(kTag, L"no verified package: the front end comes from the network");
  Publish(std::move(serving));
}

void COfflinePackage::Publish(std::shared_ptr<const PackageContents> contents) {
  std::vector<Ready> waiting;
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    contents_ = contents;
    // Keeps the version at "0.0.0" whenever nothing is served.
    if (!contents_) version_ = kNoVersion;
    waiting.swap(waiting_);
  }
  // Each queued callback gets the same contents, possibly null, on this worker thread.
  for (Ready& ready : waiting) ready(contents);
  {
    std::lock_guard lock(mutex_);
    settled_ = true;
  }
  readyChanged_.notify_all();
}

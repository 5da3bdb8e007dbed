#pragma once
// The offline package of this process: opened, verified and brought up to
// date once, on a worker thread of its own, so that no thread of the
// browser layer waits for the update service or a download. Until that
// set-up has ended, requests for the front end wait for it (the first page
// then comes from the newest package, as it would after the update);
// requests for other addresses never wait. A newer package that the update
// installs is served at once in place of the old one, which is never
// served again in this process.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/package_contents.h"
#include "update/package_update.h"

class COfflinePackage : public std::enable_shared_from_this<COfflinePackage> {
 public:
  // Installs a newer package at the path, checking it with the check given;
  // 1 when it did (Updata_H5_7Z's contract).
  using Updater = std::function<int(const std::wstring& currentVersion, const std::wstring& packagePath,
                                    const PackageCheck& check)>;
  using Ready = std::function<void(std::shared_ptr<const PackageContents> contents)>;

  COfflinePackage(std::wstring packagePath, Updater updater);

  // The process's package: the per-user package cache, updated through the
  // update service of the shipped Set.ini. Made at the first call.
  static std::shared_ptr<COfflinePackage> Shared();

  // Starts the set-up on its worker; later calls do nothing. Any thread.
  void Start();
  // The package to serve (null: none) when the set-up has ended, else false.
  bool TryGet(std::shared_ptr<const PackageContents>& contents) const;
  // `ready` gets the package once the set-up has ended: at once on this
  // thread when it has, else on the worker.
  void WhenReady(Ready ready);
  // Blocks until the set-up has ended and every waiting `ready` has run;
  // false after `timeoutMs`.
  bool WaitReady(int timeoutMs) const;
  // The version of the package in use; "0.0.0" while none is verified.
  std::wstring Version() const;

 private:
  void Prepare();
  void Publish(std::shared_ptr<const PackageContents> contents);

  const std::wstring packagePath_;
  const Updater updater_;
  mutable std::mutex mutex_;
  mutable std::condition_variable readyChanged_;
  bool started_ = false;
  bool ready_ = false;
  bool settled_ = false;  // ready, and the waiting callbacks have run
  std::shared_ptr<const PackageContents> contents_;
  std::wstring version_ = L"0.0.0";
  std::vector<Ready> waiting_;
};

#pragma once
// The update workers reach the main window only through this link, which the
// window cuts before its boxes go: a cut link answers as a window without
// boxes would (no box, answers 0) and forwards nothing. Cut waits until no
// worker is inside a call, serving what the workers send to the calling
// thread meanwhile, so the UI thread may cut while a worker is in the middle
// of a window call.
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>

#include "update/update_ui.h"

class CUpdateUiLink : public IDownloadProgressSink {
 public:
  // `ui`: the window's side (null: no window, no boxes).
  explicit CUpdateUiLink(IUpdateUi* ui) : m_ui(ui) {}
  // Any thread but a worker's own.
  void Cut();
  // The client ends: a download through this link stops at its next block.
  void RequestStop() { m_stopRequested = true; }

  // Calls `function` of the window's side, which stays until the call
  // returns. A cut link calls nothing and answers a default value: false, 0
  // or nothing, as a window without boxes would.
  template <class R, class... Params, class... Args>
  R Call(R (IUpdateUi::*function)(Params...), Args&&... args) {
    std::shared_lock lock(m_lock);
    if (m_ui == nullptr) return R();
    return (m_ui->*function)(std::forward<Args>(args)...);
  }
  template <class R, class... Params, class... Args>
  R Call(R (IUpdateUi::*function)(Params...) const, Args&&... args) const {
    std::shared_lock lock(m_lock);
    if (m_ui == nullptr) return R();
    return (m_ui->*function)(std::forward<Args>(args)...);
  }

  // IDownloadProgressSink: to the window's progress receiver, if any.
  void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) override;
  bool StopRequested() const override { return m_stopRequested.load() || m_cut.load(); }

 private:
  IUpdateUi* m_ui;
  mutable std::shared_mutex m_lock;
  std::atomic<bool> m_cut{false};
  std::atomic<bool> m_stopRequested{false};
};

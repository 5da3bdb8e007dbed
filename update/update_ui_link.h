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

#include "update/update_ui.h"

class CUpdateUiLink : public IUpdateUi, public IDownloadProgressSink {
 public:
  explicit CUpdateUiLink(IUpdateUi* ui) : m_ui(ui) {}
  // Any thread but a worker's own.
  void Cut();
  bool IsCut() const { return m_cut.load(); }
  // The client ends: a download through this link stops at its next block.
  void RequestStop() { m_stopRequested = true; }

  // IUpdateUi:
  bool HasTipBox() const override;
  int ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) override;
  bool HasVersionBox() const override;
  int AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title, const std::wstring& okText,
                    const std::wstring& cancelText, const std::wstring& versionText) override;
  void ProgressDone(const std::wstring& text) override;
  void EndProgress() override;
  void ShowCover(bool show) override;
  IDownloadProgressSink* ProgressSink() override { return this; }
  void CloseMainWindow() override;
  bool RestartIntoUpdater(const wchar_t* verb) override;

  // IDownloadProgressSink:
  void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) override;
  bool StopRequested() const override { return m_stopRequested.load() || m_cut.load(); }

 private:
  template <class Call, class Result>
  Result With(Call call, Result whenCut) const;

  IUpdateUi* m_ui;
  mutable std::shared_mutex m_lock;
  std::atomic<bool> m_cut{false};
  std::atomic<bool> m_stopRequested{false};
};

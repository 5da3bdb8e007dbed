#include "update/update_ui_link.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "win32/message_loop.h"

template <class Call, class Result>
Result CUpdateUiLink::With(Call call, Result whenCut) const {
  std::shared_lock lock(m_lock);
  if (m_ui == nullptr) return whenCut;
  return call(*m_ui);
}

void CUpdateUiLink::Cut() {
  m_cut = true;
  // A worker inside a call may be waiting for this thread: serve it until
  // it has left.
  std::unique_lock lock(m_lock, std::defer_lock);
  while (!lock.try_lock()) {
    win32::ServeSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  m_ui = nullptr;
}

bool CUpdateUiLink::HasTipBox() const {
  return With([](IUpdateUi& ui) { return ui.HasTipBox(); }, false);
}

int CUpdateUiLink::ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) {
  return With([&](IUpdateUi& ui) { return ui.ShowTip(text, type, title, wait); }, 0);
}

bool CUpdateUiLink::HasVersionBox() const {
  return With([](IUpdateUi& ui) { return ui.HasVersionBox(); }, false);
}

int CUpdateUiLink::AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title,
                                 const std::wstring& okText, const std::wstring& cancelText,
                                 const std::wstring& versionText) {
  return With([&](IUpdateUi& ui) { return ui.AskNewVersion(text, forced, title, okText, cancelText, versionText); },
              0);
}

void CUpdateUiLink::ProgressDone(const std::wstring& text) {
  With([&](IUpdateUi& ui) { return (ui.ProgressDone(text), 0); }, 0);
}

void CUpdateUiLink::EndProgress() {
  With([](IUpdateUi& ui) { return (ui.EndProgress(), 0); }, 0);
}

void CUpdateUiLink::ShowCover(bool show) {
  With([&](IUpdateUi& ui) { return (ui.ShowCover(show), 0); }, 0);
}

void CUpdateUiLink::CloseMainWindow() {
  With([](IUpdateUi& ui) { return (ui.CloseMainWindow(), 0); }, 0);
}

bool CUpdateUiLink::RestartIntoUpdater(const wchar_t* verb) {
  return With([&](IUpdateUi& ui) { return ui.RestartIntoUpdater(verb); }, false);
}

void CUpdateUiLink::OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) {
  With(
      [&](IUpdateUi& ui) {
        if (IDownloadProgressSink* sink = ui.ProgressSink()) sink->OnDownloadProgress(percent, std::move(sizeText));
        return 0;
      },
      0);
}

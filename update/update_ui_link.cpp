#include "update/update_ui_link.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/language_table.h"
#include "win32/message_loop.h"

std::wstring UpdateText(const wchar_t* key) {
  return g_pLanguageTable ? g_pLanguageTable->GetString(key) : std::wstring(key);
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

void CUpdateUiLink::OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) {
  std::shared_lock lock(m_lock);
  if (m_ui == nullptr) return;
  if (IDownloadProgressSink* sink = m_ui->ProgressSink()) sink->OnDownloadProgress(percent, std::move(sizeText));
}

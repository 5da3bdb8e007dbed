// The main window's background work: the prompt and driver-check threads,
// the close held back during an update download, the USB keys' device
// changes and the vendors' management tools.
#include <cassert>

#include "app/background_boxes.h"
#include "app/browser_wnd.h"
#include "core/logger.h"
#include "security/ukey_manager.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/window.h"

void CBrowserWnd::StartBackgroundWork() {
  assert(win32::IsMainThread());
  if (!m_pBackgroundThreads) {
    m_pBackgroundBoxes = std::make_unique<CBackgroundBoxes>(*this);
    m_pBackgroundThreads = std::make_unique<CBackgroundThreads>(*m_pBackgroundBoxes, m_pDrivers);
  }
  m_ukeyWatch.Start(m_hWnd);
}

void CBrowserWnd::StopBackgroundWork() {
  assert(win32::IsMainThread());
  m_ukeyWatch.Stop();
  if (!m_pBackgroundThreads) return;
  // A thread waiting for the user leaves its box first.
  AnswerWaitingBoxes();
  if (!m_pBackgroundThreads->StopAll(CBackgroundThreads::kStopLimit)) {
    WriteLog(L"CBrowserWnd::OnClose", L"a background thread did not end in time and was let go");
  }
}

bool CBrowserWnd::HoldCloseForDownload() {
  assert(win32::IsMainThread());
  if (m_bSessionEnding || !CUpdateWorkers::Get().Downloading()) return false;
  // The user decides whether the download ends with the client; OnClose
  // keeps the window meanwhile.
  if (m_pBackgroundThreads) m_pBackgroundThreads->ExitDuringDownload();
  return true;
}

void CBrowserWnd::OnDownloadComplete(const std::wstring& path) {
  assert(win32::IsMainThread());
  if (m_pBackgroundThreads) m_pBackgroundThreads->DownloadComplete(path);
}

void CBrowserWnd::OnVerifyFailed() {
  assert(win32::IsMainThread());
  CreateSmallWindows();
  if (m_pBackgroundThreads) m_pBackgroundThreads->VerifyFailed();
}

void CBrowserWnd::OnDeviceChange() {
  assert(win32::IsMainThread());
  m_ukeyStatus.OnDeviceChange([this](PageCaller caller, std::string_view key, const JsCallResult& result) {
    ReplyToPage(caller, key, result);
  });
}

void CBrowserWnd::OpenUkeyMgr(const std::string& type) {
  assert(win32::IsMainThread());
  OpenUkeyManager(m_ukeyTable, win32::Utf8ToWideLossy(type));
}

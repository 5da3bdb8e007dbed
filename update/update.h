#pragma once
// One update check: asks the service for a newer installer or newer patches,
// asks the user (forced offers only inform), and fetches what was accepted:
// the installer on this thread, the patches in a batch of their own.
#include <deque>
#include <memory>
#include <string>

#include "update/update_item.h"
#include "update/update_ui_link.h"
#include "update/url_request_client.h"

class CUpdate {
 public:
  // ui: the link to the main window (null: no boxes, as for the start-up
  // report).
  CUpdate(std::shared_ptr<CUpdateUiLink> ui, int mode);
  virtual ~CUpdate();

  // Posts the request and handles the answer: the result of RunDownLoad
  // after an accepted offer, else 0.
  int Update();
  // 1 when the user accepted (or a forced box confirmed) the installer or
  // the patches, else 0.
  int ParseUpdateResponse(const std::wstring& response);
  // 1 when the installer is ready (restart done or offered), else 0 (also
  // when the patches went to their batch).
  int RunDownLoad();

  const std::deque<UpdateItem>& Patches() const { return m_patches; }

 private:
  int PromptInstaller();
  int PromptPatches();
  int InstallerFailed(const std::wstring& target);
  bool HasTip() const { return m_ui && m_ui->Call(&IUpdateUi::HasTipBox); }
  void Tip(const wchar_t* textKey, const wchar_t* titleKey, int type, bool wait);

  std::shared_ptr<CUpdateUiLink> m_ui;
  CefRefPtr<EBCUrlRequestClient> m_pUrlClient{new EBCUrlRequestClient()};  // no request is started with it
  const int m_nMode;
  std::wstring m_strRequestJson;
  std::wstring m_strUpdateUrl;
  UpdateItem m_setupItem;
  std::deque<UpdateItem> m_patches;  // newer patches of this answer
  std::wstring m_patchText;
  bool m_bForceUpgrade = false;
};

// Starts a check in `mode` on the update's check worker, reporting to the
// attached window; false (nothing started) while a check runs or after the
// workers stopped.
bool StartUpdateCheck(int mode);

// The start-up report: posts the request with the whitelist cookie; true and
// the raw response headers when the service answered 200.
int PostReport(std::wstring& headers);

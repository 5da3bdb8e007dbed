/*
 * Runs one update check of the client: Update posts the request, ParseUpdateResponse reads the
 * answer into m_setupItem or m_patches and asks the user, and RunDownLoad fetches what was
 * accepted. A newer installer offer wins at once and drops every patch. Otherwise the newer
 * patches go as one batch to CUpdateWorkers, while an installer is downloaded on this thread,
 * checked against its digest and, once recorded, leads to a restart into the updater. Every box
 * goes through m_ui, which may be null, so each prompt first checks that the window has the box it
 * needs.
 */
#include "update/update.h"

#include <unistd.h>

#include <chrono>
#include <memory>

#include "core/config_info.h"
#include "core/download.h"
#include "core/file_version.h"
#include "core/front_end_urls.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/registry_values.h"
#include "core/url_for_log.h"
#include "update/update_answer.h"
#include "update/update_post.h"
#include "update/update_records.h"
#include "update/update_request.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/file_version.h"

namespace {

constexpr int kDownloadTimeoutMs = 60000;
// The pause between a forced installer's "download complete" notice and the restart into the
// updater.
constexpr std::chrono::milliseconds kBeforeRestart{1000};

// Reloads the settings on every call, so a changed update address is used by the next check or
// report.
std::wstring EffectiveUpdateUrl() {
  g_programConfig->Load();
  return EffectiveUpdateSiteUrl(*g_programConfig).url;
}

void RemoveFile(const std::wstring& path) { unlink(win32::NativePath(path).c_str()); }

bool FileExists(const std::wstring& path) { return access(win32::NativePath(path).c_str(), F_OK) == 0; }

// The version of a file beside the module; it stays empty when GetFileVersionInfoSizeW answers 0,
// and CompareVersion then ranks that empty text against the offer.
std::wstring LocalFileVersion(const std::wstring& fileName) {
  const std::wstring path = GetModuleDirFilePath(fileName);
  std::wstring version;
  const win32::DWORD size = win32::GetFileVersionInfoSizeW(path);
  if (size > 0) GetFileVersionString(path, version, size);
  return version;
}

// Reports the file as 100% done; without a window link there is no one to tell.
void ReportDone(CUpdateUiLink* ui, const std::wstring& name) {
  if (ui != nullptr) ui->OnDownloadProgress(100, std::make_unique<std::wstring>(name));
}

}  // namespace

// The worker hands the lambda its window link, and a fresh CUpdate per check carries no state over
// from an earlier one.
bool StartUpdateCheck(int mode) {
  return CUpdateWorkers::Get().StartCheck([mode](std::shared_ptr<CUpdateUiLink> ui) {
    CUpdate update(std::move(ui), mode);
    update.Update();
  });
}

CUpdate::CUpdate(std::shared_ptr<CUpdateUiLink> ui, int mode) : m_ui(std::move(ui)), m_nMode(mode) {}

CUpdate::~CUpdate() = default;

void CUpdate::Tip(const wchar_t* textKey, const wchar_t* titleKey, int type, bool wait) {
  if (HasTip()) m_ui->Call(&IUpdateUi::ShowTip, UpdateText(textKey), type, UpdateText(titleKey), wait);
}

int CUpdate::Update() {
  MakeRequestJson(m_strRequestJson);
  m_strUpdateUrl = EffectiveUpdateUrl();
  WriteLog(L"CUpdate::MakeRequestJson", m_strRequestJson);
  WriteLog(L"CUpdate::UpdateURL", UrlForLog(m_strUpdateUrl));
  std::wstring response = UpdateHttpPostJson(m_strUpdateUrl, m_strRequestJson);
  WriteLog(L"strResponse", response);
  // The post helpers answer "" on every error. Manual mode only tells the user. Automatic mode
  // posts once more; if the service is still silent and a tip box exists, it covers the window,
  // waits for the user's OK and closes the main window unless the client is already stopping.
  // Silent mode, and automatic mode without a tip box, go on to ParseUpdateResponse with the empty
  // text.
  if (response.empty()) {
    if (m_nMode == UPDATE_MODE_MANUAL) {
      Tip(L"IDL_MSG_UPDATE_NO_INFO", L"IDL_MSG_TITLE_PROMPT", 0, false);
    } else if (m_nMode == UPDATE_MODE_AUTO) {
      response = UpdateHttpPostJson(m_strUpdateUrl, m_strRequestJson);
      if (response.empty() && HasTip()) {
        // Without the service the client may not be used: the user is told,
        // then the main window closes.
        m_ui->Call(&IUpdateUi::ShowCover, true);
        m_ui->Call(&IUpdateUi::ShowTip, UpdateText(L"IDL_MSG_UPDATE_NO_INFO"), 0, UpdateText(L"IDL_MSG_TITLE_PROMPT"),
                   true);
        if (!CUpdateWorkers::Get().Stopping()) m_ui->Call(&IUpdateUi::CloseMainWindow);
        return 0;
      }
    }
  }
  if (ParseUpdateResponse(response) == 1) return RunDownLoad();
  return 0;
}

// The patches, their text and the force flag are reset for each answer; m_setupItem is only
// overwritten by a Setup offer.
int CUpdate::ParseUpdateResponse(const std::wstring& response) {
  m_patches.clear();
  m_patchText.clear();
  m_bForceUpgrade = false;
  const UpdateAnswer answer = ParseUpdateAnswer(response);
  // An unreadable answer is ignored in every mode; a rejection is shown only to a user who asked.
  if (answer.kind == UpdateAnswer::Kind::NotJson) return 0;
  if (answer.kind == UpdateAnswer::Kind::Rejected) {
    if (m_nMode == UPDATE_MODE_MANUAL && HasTip()) {
      m_ui->Call(&IUpdateUi::ShowTip, UpdateText(L"IDL_MSG_UPDATE_QUERY") + answer.rejMessage, 0,
                 UpdateText(L"IDL_MSG_TITLE_ERROR"), false);
    }
    return 0;
  }
  if (answer.list.empty()) {
    if (m_nMode == UPDATE_MODE_MANUAL) Tip(L"IDL_MSG_UPDATE_NO_INFO", L"IDL_MSG_TITLE_PROMPT", 0, false);
    return 0;
  }
  int result = 0;
  for (const UpdateOffer& offer : answer.list) {
    if (offer.vType == L"Setup") {
      m_setupItem = UpdateItem{.url = offer.url,
                               .version = offer.version,
                               .kind = UpdateKind::Setup,
                               .profile = offer.profile,
                               .force = offer.forceUpgrade == L"Y",
                               .sha1digest = offer.sha1digest,
                               .fileName = FileNameOfUrl(offer.url)};
      std::wstring installed;
      if (GetRegPackageVersion(installed, kProgramRegistryKey) != 0) installed = L"0.0.0.0";
      // CompareVersion answers 2 when its second version is the newer. A newer installer ends the
      // loop here: later offers go unread, and PromptInstaller drops patches already collected, so
      // [newer PcPatch, newer Setup] asks only about the installer. An installer that is not newer
      // leaves an empty url, which RunDownLoad reads as no installer.
      if (!offer.version.empty() && CompareVersion(installed, offer.version, 4) == 2) return PromptInstaller();
      m_setupItem.url.clear();
    } else if (offer.vType == L"PcPatch") {
      // Any patch offer marked "Y" forces the batch, even one left out below as badly named or not
      // newer.
      if (offer.forceUpgrade == L"Y") m_bForceUpgrade = true;
      UpdateItem item{.url = offer.url,
                      .version = offer.version,
                      .kind = UpdateKind::Patch,
                      .sha1digest = offer.sha1digest,
                      .fileName = FileNameOfUrl(offer.url)};
      // A name with a path in it names no file of ours: the item fails.
      if (!IsUpdateFileName(item.fileName)) {
        WriteLog(L"CUpdate::ParseUpdateResponse",
                 L"a patch without a plain file name is left out: " + UrlForLog(offer.url));
        continue;
      }
      if (CompareVersion(LocalFileVersion(item.fileName), offer.version, 4) == 2) {
        // Each kept patch adds its profile and "<n>", so two patches give "A<n>B<n>" for the
        // version box.
        m_patchText += offer.profile + L"<n>";
        m_patches.push_back(std::move(item));
      }
    }
    // "ETheme" (the offline front end) and unknown kinds are not this check's.
  }
  if (!m_patches.empty() && PromptPatches() == 1) result = 1;
  // The "newest" tip needs both lists empty: declined patches keep m_patches filled, so that
  // answer gets no tip.
  if (m_setupItem.url.empty() && m_patches.empty() && m_nMode == UPDATE_MODE_MANUAL) {
    Tip(L"IDL_MSG_CURRENT_VERSION_NEWEST", L"IDL_MSG_TITLE_PROMPT", 0, false);
  }
  return result;
}

int CUpdate::PromptInstaller() {
  // The installer replaces every patch.
  m_patches.clear();
  if (!m_ui || !m_ui->Call(&IUpdateUi::HasVersionBox)) return 0;
  const bool forced = m_setupItem.force;
  // A forced offer covers the window and gets an empty second button text.
  if (forced) m_ui->Call(&IUpdateUi::ShowCover, true);
  const int answer = m_ui->Call(&IUpdateUi::AskNewVersion, m_setupItem.profile, forced,
                                UpdateText(L"IDL_MSG_TITLE_NEWVERSION"), UpdateText(L"IDL_MSG_BTN_NOW_UPDATE"),
                                forced ? L"" : UpdateText(L"IDL_MSG_BTN_NOT_UPDATE"), L"V " + m_setupItem.version);
  return answer == 1 ? 1 : 0;
}

int CUpdate::PromptPatches() {
  if (!m_ui || !m_ui->Call(&IUpdateUi::HasVersionBox)) return 0;
  if (m_bForceUpgrade) m_ui->Call(&IUpdateUi::ShowCover, true);
  const int answer = m_ui->Call(&IUpdateUi::AskNewVersion, m_patchText, m_bForceUpgrade,
                                UpdateText(L"IDL_MSG_TITLE_NEWPATCH"), UpdateText(L"IDL_MSG_BTN_NOW_UPDATE"),
                                m_bForceUpgrade ? L"" : UpdateText(L"IDL_MSG_BTN_NOT_UPDATE"), L"");
  return answer == 1 ? 1 : 0;
}

int CUpdate::RunDownLoad() {
  CUpdateWorkers& workers = CUpdateWorkers::Get();
  // Without an installer, the patches move into a worker batch; if a batch is still running, this
  // answer's patches are dropped. The clear leaves the moved-from deque empty either way.
  if (m_setupItem.url.empty()) {
    if (m_patches.empty()) return 0;
    if (!workers.StartPatchBatch(std::move(m_patches), m_bForceUpgrade)) {
      WriteLog(L"CUpdate::RunDownLoad", L"a patch batch is still downloading; it is left alone");
    }
    m_patches.clear();
    return 0;
  }
  const std::wstring& name = m_setupItem.fileName;
  if (!IsUpdateFileName(name)) {
    WriteLog(L"CUpdate::RunDownLoad", L"the installer has no plain file name: " + UrlForLog(m_setupItem.url));
    return InstallerFailed(L"");
  }
  const std::wstring target = UpdateFilePath(name);
  CUpdateUiLink* ui = m_ui.get();
  bool verified = false;
  // An installer left on disk by an earlier run is reused only when it matches the offered digest;
  // otherwise it is deleted and fetched again.
  if (FileExists(target) && VerifyUpdateFile(target, m_setupItem.sha1digest)) {
    ReportDone(ui, name);
    verified = true;
  } else {
    RemoveFile(target);
    workers.SetDownloading(true);
    WriteLog(L"CUpdate::RunDownLoad", UrlForLog(m_setupItem.url));
    const int downloaded = DownloadFile(m_setupItem.url, target, ui, L"", kDownloadTimeoutMs);
    workers.SetDownloading(false);
    verified = downloaded == 1 && VerifyUpdateFile(target, m_setupItem.sha1digest);
    if (verified && m_setupItem.force) ReportDone(ui, name);
  }
  if (!verified) {
    // The log line notes only the case where a file was written; InstallerFailed deletes it.
    if (FileExists(target)) WriteLog(L"CUpdate::RunDownLoad", L"the installer does not match its digest: deleted");
    return InstallerFailed(target);
  }
  // Without a tip box the verified installer stays on disk, unrecorded, and a later check may
  // reuse it.
  if (!HasTip()) return 0;
  if (!RecordSetupFile(name)) return InstallerFailed(target);
  // Forced: the done notice comes first, then kBeforeRestart through PauseUnlessStopped, whose
  // true answer leads to the restart. Not forced: answer 1 restarts now, and any other answer ends
  // the progress display and keeps the installer.
  if (m_setupItem.force) {
    m_ui->Call(&IUpdateUi::ProgressDone, UpdateText(L"IDL_MSG_VERSION_DOWNLOAD_COMPLETE_SETUP"));
    if (workers.PauseUnlessStopped(kBeforeRestart)) m_ui->Call(&IUpdateUi::RestartIntoUpdater, nullptr);
  } else if (m_ui->Call(&IUpdateUi::ShowTip, UpdateText(L"IDL_MSG_VERSION_DOWNLOAD_COMPLETE_EXIT_UPDATE"), 1,
                        UpdateText(L"IDL_MSG_TITLE_PROMPT"), true) == 1) {
    m_ui->Call(&IUpdateUi::RestartIntoUpdater, nullptr);
  } else {
    m_ui->Call(&IUpdateUi::EndProgress);
  }
  return 1;
}

// An empty target means nothing was written, because the name check failed. For a forced installer
// the failure tip waits for the user, then the main window closes unless the client is stopping.
// Any window link gets its cover lifted.
int CUpdate::InstallerFailed(const std::wstring& target) {
  if (!target.empty()) RemoveFile(target);
  if (!m_ui) return 0;
  m_ui->Call(&IUpdateUi::EndProgress);
  const bool forced = m_setupItem.force;
  Tip(L"IDL_MSG_VERSION_DOWNLOAD_FAILED_RETRY", L"IDL_MSG_TITLE_PROMPT", 0, forced);
  if (forced && HasTip() && !CUpdateWorkers::Get().Stopping()) m_ui->Call(&IUpdateUi::CloseMainWindow);
  m_ui->Call(&IUpdateUi::ShowCover, false);
  return 0;
}

// Posts the same request as a check, with the whitelist cookie; headers is written only on
// success.
int PostReport(std::wstring& headers) {
  std::wstring request;
  MakeRequestJson(request);
  const std::wstring url = EffectiveUpdateUrl();
  WriteLog(L"UpdateURL", UrlForLog(url));
  WriteLog(L"MakeRequestJson", request);
  return CPostReport::HttpPostJson(url, request, headers) ? 1 : 0;
}

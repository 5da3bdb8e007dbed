#include "browser/page_printing.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cef/browser/cef_browser_host.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "win32/code_page.h"

namespace {

constexpr wchar_t kTag[] = L"CCefBrowserEventHandler::PrintToPDF";

bool Same(const CefRefPtr<CefBrowser>& a, const CefRefPtr<CefBrowser>& b) { return a && b && a->IsSame(b); }

}  // namespace

// The engine's answer for one rendering; holds the object until it came.
class CPagePrinting::Callback : public CefPdfPrintCallback {
 public:
  Callback(CefRefPtr<CPagePrinting> owner, Render render) : m_owner(std::move(owner)), m_render(std::move(render)) {}
  void OnPdfPrintFinished(const CefString&, bool ok) override { m_owner->Finished(m_render, ok); }

 private:
  CefRefPtr<CPagePrinting> m_owner;
  Render m_render;
  IMPLEMENT_REFCOUNTING(Callback);
};

CPagePrinting::CPagePrinting(Delivery* delivery, std::wstring pdfPath)
    : m_delivery(delivery), m_pdfPath(std::move(pdfPath)) {}

void CPagePrinting::Detach() {
  // No thread check: the host may go after the browser layer ended, when
  // nothing runs on TID_UI any more.
  m_stopped = true;
  m_delivery = nullptr;
  m_viewer = nullptr;
  m_source = nullptr;
  m_loadedSource = nullptr;
  m_inFlightSource = nullptr;
  m_waiting.reset();
  m_noViewPending = nullptr;
}

void CPagePrinting::RequestPdf(CefRefPtr<CefBrowser> caller) {
  CEF_REQUIRE_UI_THREAD();
  m_viewer = std::move(caller);
  m_showInViewer = false;
  m_wake = true;
  Pump();
}

void CPagePrinting::StartPrintToPDF(CefRefPtr<CefBrowser> viewer, const CefPdfPrintSettings& settings,
                                    bool showInViewer) {
  CEF_REQUIRE_UI_THREAD();
  m_settings = settings;
  m_viewer = std::move(viewer);
  m_showInViewer = showInViewer;
  // The popup has loaded long ago: the rendering must not wait for it again.
  m_wake = true;
  m_loadDone = true;
  Pump();
}

void CPagePrinting::SetSource(CefRefPtr<CefBrowser> source) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefBrowser> previous = std::exchange(m_source, std::move(source));
  // The popup before is rendered from no more: it goes, unless a rendering
  // still uses it (it then stays hidden until the client ends).
  if (!previous || Same(previous, m_source) || Same(previous, m_inFlightSource)) return;
  if (m_waiting && Same(m_waiting->source, previous)) return;
  previous->GetHost()->CloseBrowser(true);
}

void CPagePrinting::SourceLoaded() {
  CEF_REQUIRE_UI_THREAD();
  m_loadedSource = m_source;
  m_loadDone = true;
  Pump();
}

void CPagePrinting::Pump() {
  while (!m_stopped) {
    if (!m_waiting && m_wake) {
      m_wake = false;
      // Without a popup to render from nothing is rendered, and nothing is
      // said: the page asked before it opened one.
      if (!m_source) {
        WriteLog(kTag, L"no print popup: nothing rendered");
        continue;
      }
      m_waiting = Render{m_viewer, m_source, m_settings, m_showInViewer};
      continue;
    }
    // The engine cannot print a view whose page has not come yet: new
    // settings wait for a popup that is still loading.
    if (m_waiting && m_loadDone && !m_inFlight && Same(m_waiting->source, m_loadedSource)) {
      const Render render = std::move(*m_waiting);
      m_waiting.reset();
      m_loadDone = false;
      m_inFlight = true;
      m_inFlightSource = render.source;
      Start(render);
      continue;
    }
    return;
  }
}

std::wstring CPagePrinting::PartPath() const {
  // Beside the PDF, so that the rename that replaces it is one step.
  return m_pdfPath + L".part.pdf";
}

void CPagePrinting::Start(const Render& render) {
  std::error_code error;
  std::filesystem::remove(win32::NativePath(PartPath()), error);
  CefPdfPrintSettings settings = render.settings;
  settings.backgrounds_enabled = 1;
  render.source->GetHost()->PrintToPDF(win32::NativePath(PartPath()), settings, new Callback(this, render));
}

void CPagePrinting::Finished(const Render& render, bool ok) {
  CEF_REQUIRE_UI_THREAD();
  m_inFlight = false;
  m_inFlightSource = nullptr;
  std::error_code error;
  const std::filesystem::path part = win32::NativePath(PartPath());
  if (ok) {
    // A folder of that name, or no right to replace it, is a failed PDF.
    std::filesystem::rename(part, win32::NativePath(m_pdfPath), error);
    if (error) {
      WriteLog(kTag, L"the PDF could not take its place: " + win32::Utf8ToWideLossy(error.message()));
      ok = false;
    }
  } else {
    WriteLog(kTag, L"the engine wrote no PDF");
  }
  if (!ok) std::filesystem::remove(part, error);
  if (!m_stopped && m_delivery) {
    if (ok) {
      m_delivery->OnPdfWritten(render.viewer, render.showInViewer, m_pdfPath);
    } else {
      m_delivery->OnPdfFailed();
    }
  }
  Pump();
}

void CPagePrinting::StartNoViewPrinter() {
  CEF_REQUIRE_UI_THREAD();
  m_noViewStarted = true;
  if (m_noViewPending) NoViewPageLoaded(std::exchange(m_noViewPending, nullptr));
}

void CPagePrinting::NoViewPageLoaded(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  if (m_stopped || !browser) return;
  if (!m_noViewStarted) {
    m_noViewPending = std::move(browser);
    return;
  }
  browser->GetHost()->Print();
}

void CPagePrinting::BrowserClosed(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  if (Same(m_source, browser)) m_source = nullptr;
  if (Same(m_loadedSource, browser)) m_loadedSource = nullptr;
  if (Same(m_viewer, browser)) m_viewer = nullptr;
  if (Same(m_noViewPending, browser)) m_noViewPending = nullptr;
  // A rendering that waits on a popup that went never starts.
  if (m_waiting && Same(m_waiting->source, browser)) m_waiting.reset();
}

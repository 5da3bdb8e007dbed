#pragma once
// The pages' printing on the browser side. With a preview: the hidden popup
// a PDF is rendered from, the browser that shows the PDF and the settings of
// the next rendering. Without one: the hidden popup that is printed once its
// page has come. Renderings run one at a time, each into a file of its own
// that replaces the PDF whole once written, so a reader (the preview, a
// print job taking its copy) never meets half a PDF, and two renderings
// never write one file at once.
//
// TID_UI throughout: the engine's printing, the page calls and the load
// events all run there, so no field here is shared with another thread.
#include <optional>
#include <string>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_pdf_print.h"
#include "cef/cef_ref_ptr.h"

class CPagePrinting : public virtual CefBaseRefCounted {
 public:
  // What a finished rendering asks of the browser host. TID_UI.
  class Delivery {
   public:
    virtual ~Delivery() = default;
    // The PDF at `path` is complete: `viewer` shows it (`showInViewer`), or
    // the main window is told.
    virtual void OnPdfWritten(CefRefPtr<CefBrowser> viewer, bool showInViewer, const std::wstring& path) = 0;
    // The engine wrote no PDF: nothing is shown.
    virtual void OnPdfFailed() = 0;
  };

  // `pdfPath` is where every finished PDF lands.
  CPagePrinting(Delivery* delivery, std::wstring pdfPath);
  // The host goes: nothing more is rendered, printed or delivered. TID_UI,
  // or once the browser layer has ended.
  void Detach();

  const std::wstring& PdfPath() const { return m_pdfPath; }

  // The page's "Print" / "_PrintPreView": the calling browser is the viewer,
  // the PDF goes to the main window (not shown in the viewer), and one
  // rendering is asked for. It starts once the source popup has loaded; asks
  // that come while one waits count once.
  void RequestPdf(CefRefPtr<CefBrowser> caller);
  // The preview window's new settings: a rendering from the popup that
  // already loaded (or, while a new one still loads, once it has), the PDF
  // shown in `viewer` when `showInViewer`.
  void StartPrintToPDF(CefRefPtr<CefBrowser> viewer, const CefPdfPrintSettings& settings, bool showInViewer);
  // The hidden popup the next renderings come from (the one before closes),
  // and its load's end.
  void SetSource(CefRefPtr<CefBrowser> source);
  void SourceLoaded();

  // The page's "_PrintNoView": the no-view printer runs from now on; a page
  // that came before is printed now.
  void StartNoViewPrinter();
  // The no-view popup's page has come (status 200): printed with the
  // browser's own print once the printer runs.
  void NoViewPageLoaded(CefRefPtr<CefBrowser> browser);

  // A browser closed: it is no longer rendered from, shown in or printed.
  void BrowserClosed(CefRefPtr<CefBrowser> browser);

  // A rendering is in the engine's hands (tests).
  bool Rendering() const { return m_inFlight; }

 private:
  // What one rendering uses, taken when it was asked for.
  struct Render {
    CefRefPtr<CefBrowser> viewer;
    CefRefPtr<CefBrowser> source;
    CefPdfPrintSettings settings;
    bool showInViewer = false;
  };
  class Callback;

  // Moves the renderings on as far as the state allows.
  void Pump();
  void Start(const Render& render);
  void Finished(const Render& render, bool ok);
  std::wstring PartPath() const;

  Delivery* m_delivery;
  std::wstring m_pdfPath;
  bool m_stopped = false;

  // The values the next rendering takes.
  CefRefPtr<CefBrowser> m_viewer;
  CefRefPtr<CefBrowser> m_source;
  CefRefPtr<CefBrowser> m_loadedSource;  // the source whose page has come
  CefPdfPrintSettings m_settings;
  bool m_showInViewer = false;

  bool m_wake = false;              // a rendering was asked for
  bool m_loadDone = false;          // the source loaded (or new settings came) since the last rendering started
  std::optional<Render> m_waiting;  // taken its values, waits for m_loadDone
  bool m_inFlight = false;
  CefRefPtr<CefBrowser> m_inFlightSource;

  bool m_noViewStarted = false;
  CefRefPtr<CefBrowser> m_noViewPending;

  IMPLEMENT_REFCOUNTING(CPagePrinting);
};

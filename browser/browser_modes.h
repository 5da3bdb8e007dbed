#pragma once
// One-shot switches and mode flags that a page call sets and a later browser
// event consumes (placement of the next browser, popup admission,
// certificate errors, downloads). Written by the relay and read by the
// handler's callbacks, all on TID_UI.
#include <map>
#include <optional>
#include <string>

struct BrowserModes {
  // A certificate the page's "Continue" lets through: the next certificate
  // error of that browser for that server (host and port), once.
  struct CertificateAcceptance {
    int browser = 0;
    std::string server;
  };

  bool showDevTools = false;      // the next created browser is a DevTools browser
  bool preOpenWindow = false;     // a print popup is expected
  bool printNoView = false;       // a no-view print popup is expected
  bool openNewWindow = false;     // the next created browser belongs to the new pop-up window
  bool openNewWindowTab = false;  // the next created browser belongs to a new tab
  bool previewFile = false;       // downloads open as read-only previews

  // The print pipeline's own browsers, by identifier (0: none): the popup
  // admitted into the hidden print host, the popup a PDF is rendered from,
  // the preview's browser loading that PDF. Only their own loads count.
  int printNoViewBrowser = 0;
  int printSourceBrowser = 0;
  int printPreviewBrowser = 0;
  // Whether `browser` holds a page loaded only to be printed (the no-view
  // popup, the popup a preview is rendered from): it is no page the user
  // sees, and the main window is none of its business.
  bool LoadedToBePrinted(int browser) const {
    return browser != 0 && (browser == printNoViewBrowser || browser == printSourceBrowser);
  }
  // A PDF was written and its preview loads: the next browser made without
  // another mode is the preview's (cleared when the preview stops loading).
  bool pdfPrinted = false;

  // The server whose certificate error page each browser shows, by browser.
  std::map<int, std::string> certificateErrorShown;
  std::optional<CertificateAcceptance> acceptCertificate;

  // "Continue" from the page of `browser`: only the server of the
  // certificate error page it shows is let through, and only for it; a
  // browser that shows none accepts nothing.
  void AcceptShownCertificate(int browser) {
    const auto shown = certificateErrorShown.find(browser);
    if (shown == certificateErrorShown.end()) return;
    acceptCertificate = CertificateAcceptance{browser, shown->second};
    certificateErrorShown.erase(shown);
  }
  // True, once, when the certificate error of `browser` for `server` is the
  // one accepted.
  bool TakeCertificateAcceptance(int browser, const std::string& server) {
    if (!acceptCertificate || acceptCertificate->browser != browser || acceptCertificate->server != server) {
      return false;
    }
    acceptCertificate.reset();
    return true;
  }
};

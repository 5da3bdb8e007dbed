#pragma once
// One-shot switches and mode flags that a page call sets and a later browser
// event consumes (placement of the next browser, popup admission,
// certificate errors, downloads). Written by the relay and read by the
// handler's callbacks, all on TID_UI.
struct BrowserModes {
  bool showDevTools = false;    // the next created browser is a DevTools browser
  bool acceptNextCertificateError = false;
  bool preOpenWindow = false;   // a print popup is expected
  bool printNoView = false;     // a no-view print popup is expected
  bool openNewWindow = false;   // the next created browser belongs to the new pop-up window
  bool openNewWindowTab = false;  // the next created browser belongs to a new tab
  bool previewFile = false;     // downloads open as read-only previews
};

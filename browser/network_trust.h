#pragma once
// The certificate authorities the client trusts besides the system store
// ([Network] CaBundle, core/http_session_settings.h) hold for the pages'
// connections too: WebKit's own checks and the front-end proxy's fetches
// from the real servers. One setting for every connection the client makes,
// so a server under the bank's own CA that the client's downloads reach is
// not a certificate error in a page.

// TID_UI, after the browser layer started and before the first browser.
// True when no bundle is named or the layer took it; false (and logged) when
// the named file could not be read as one.
bool TrustNetworkCaBundle();

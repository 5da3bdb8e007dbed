#pragma once
// Routes resource requests to an ordered list of providers, the first of
// which to take a request answers it (or lets the network have it). A
// request handler forwards OnBeforeResourceLoad and GetResourceHandler here.
// Providers run on TID_IO; the other methods may be called on any thread
// and take effect there in calling order.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/request/cef_request.h"
#include "cef/request/cef_request_callback.h"
#include "cef/request/cef_request_handler.h"
#include "cef/request/cef_resource_handler.h"

class CefResourceManager : public CefBaseRefCounted {
 public:
  // Gives the URL the providers see for a request's URL.
  using UrlFilter = std::function<std::string(const std::string& url)>;
  // Gives the MIME type for a (filtered) URL.
  using MimeTypeResolver = std::function<std::string(const std::string& url)>;

  class Provider;

  class Request : public CefBaseRefCounted {
   public:
    // The URL after the filter.
    const std::string& url() const { return url_; }
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    CefRefPtr<CefFrame> frame() const { return frame_; }
    CefRefPtr<CefRequest> request() const { return request_; }
    const MimeTypeResolver& mime_type_resolver() const { return mimeTypeResolver_; }

    // A handler answers the request and no other provider is asked; null
    // asks the next provider (the network when none is left). Any thread.
    void Continue(CefRefPtr<CefResourceHandler> handler);
    // No further provider: the request goes to the network. Any thread.
    void Stop();

   private:
    friend class CefResourceManager;
    Request() = default;
    CefRefPtr<CefResourceManager> manager_;
    std::string url_;
    CefRefPtr<CefBrowser> browser_;
    CefRefPtr<CefFrame> frame_;
    CefRefPtr<CefRequest> request_;
    UrlFilter urlFilter_;
    MimeTypeResolver mimeTypeResolver_;
    CefRefPtr<CefRequestCallback> callback_;
    std::vector<std::shared_ptr<Provider>> providers_;  // as they were when the request came
    size_t next_ = 0;
    bool done_ = false;
    IMPLEMENT_REFCOUNTING(Request);
  };
  using RequestPtr = CefRefPtr<Request>;

  class Provider {
   public:
    virtual ~Provider() = default;
    // True when this provider takes the request: it calls Continue or Stop
    // on it, now or later. False passes it on to the next provider.
    virtual bool OnRequest(RequestPtr request) = 0;
    // A request this provider took was abandoned before it answered.
    virtual void OnRequestCanceled(RequestPtr /*request*/) {}
  };

  CefResourceManager() = default;

  // Answers exactly `url` (after the filter) with `content`.
  void AddContentProvider(const std::string& url, const std::string& content, const std::string& mime_type, int order,
                          const std::string& identifier);
  // Takes ownership. Lower orders are asked first; equal orders in the
  // order they were added.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  // Null restores the default: the URL without its query and fragment.
  void SetUrlFilter(const UrlFilter& filter);

  // TID_IO.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

  static std::string DefaultUrlFilter(const std::string& url);
  static std::string DefaultMimeTypeResolver(const std::string& url);

 private:
  struct Entry {
    int order;
    std::string identifier;
    std::shared_ptr<Provider> provider;
  };

  void OnIo(std::function<void()> work);
  void RunNext(RequestPtr request);
  void Continued(RequestPtr request, CefRefPtr<CefResourceHandler> handler, bool stop);

  // TID_IO only.
  std::vector<Entry> providers_;
  UrlFilter urlFilter_ = DefaultUrlFilter;
  MimeTypeResolver mimeTypeResolver_ = DefaultMimeTypeResolver;
  std::map<CefRequest*, std::pair<CefRefPtr<CefRequest>, CefRefPtr<CefResourceHandler>>> answered_;
  IMPLEMENT_REFCOUNTING(CefResourceManager);
};

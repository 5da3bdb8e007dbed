/*
 * Each OnBeforeResourceLoad copies the current provider list into a Request and asks the providers
 * one by one on TID_IO. A provider's Continue or Stop comes back through OnIo to Continued, which
 * either asks the next provider or finishes the request. A handler chosen this way is kept in
 * answered_ until GetResourceHandler hands it over for the same CefRequest object.
 */
#include "cef/request/cef_resource_manager.h"

#include <algorithm>

#include "cef/request/cef_mime.h"
#include "cef/request/cef_stream.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "cef/cef_task.h"
#include "cef/runtime.h"

namespace {

std::string PathOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  if (scheme == std::string::npos) return path;
  const size_t start = path.find('/', scheme + 3);
  return start == std::string::npos ? "/" : path.substr(start);
}

class ContentProvider : public CefResourceManager::Provider {
 public:
  ContentProvider(std::string url, std::string content, std::string mimeType)
      : url_(std::move(url)), content_(std::move(content)), mimeType_(std::move(mimeType)) {}

  bool OnRequest(CefResourceManager::RequestPtr request) override {
    // Compares with the filtered URL the request carries, so the match is exact, character for
    // character.
    if (request->url() != url_) return false;
    request->Continue(
        new CefStreamResourceHandler(mimeType_, CefStreamReader::CreateForData(content_.data(), content_.size())));
    return true;
  }

 private:
  const std::string url_;
  const std::string content_;
  const std::string mimeType_;
};

}  // namespace

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  // The held reference keeps the Request alive until the posted work has run.
  CefRefPtr<Request> self(this);
  manager_->OnIo([self, handler] { self->manager_->Continued(self, handler, false); });
}

void CefResourceManager::Request::Stop() {
  CefRefPtr<Request> self(this);
  manager_->OnIo([self] { self->manager_->Continued(self, nullptr, true); });
}

std::string CefResourceManager::DefaultUrlFilter(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string CefResourceManager::DefaultMimeTypeResolver(const std::string& url) {
  const std::string path = PathOf(url);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  std::string type;
  // An extension counts only when its dot comes after the last slash: in '/dir.v2/file' it does
  // not, and the type falls back to 'text/html', as it also does when CefGetMimeType gives
  // nothing.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    type = CefGetMimeType(path.substr(dot + 1)).ToString();
  }
  return type.empty() ? "text/html" : type;
}

// Runs the work inline when already on TID_IO; otherwise it is posted there, and with no runtime
// it is not run at all.
void CefResourceManager::OnIo(std::function<void()> work) {
  if (CefCurrentlyOn(TID_IO)) {
    work();
  } else if (cef_internal::Runtime* runtime = cef_internal::Runtime::Get()) {
    runtime->Io().Post(std::move(work));
  }
}

void CefResourceManager::AddContentProvider(const std::string& url, const std::string& content,
                                            const std::string& mime_type, int order, const std::string& identifier) {
  AddProvider(new ContentProvider(url, content, mime_type), order, identifier);
}

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  if (!provider) return;
  std::shared_ptr<Provider> owned(provider);
  CefRefPtr<CefResourceManager> self(this);
  OnIo([self, owned, order, identifier] {
    auto& list = self->providers_;
    // upper_bound puts the new entry after every entry of equal order: with orders [0, 0, 5], a
    // new 0 lands third, before the 5.
    auto at = std::upper_bound(list.begin(), list.end(), order,
                               [](int value, const Entry& entry) { return value < entry.order; });
    list.insert(at, Entry{order, identifier, owned});
  });
}

void CefResourceManager::SetUrlFilter(const UrlFilter& filter) {
  CefRefPtr<CefResourceManager> self(this);
  OnIo([self, filter] { self->urlFilter_ = filter ? filter : UrlFilter(DefaultUrlFilter); });
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  if (providers_.empty()) return RV_CONTINUE;
  RequestPtr state(new Request());
  state->manager_ = this;
  state->url_ = urlFilter_(request->GetURL().ToString());
  state->browser_ = std::move(browser);
  state->frame_ = std::move(frame);
  state->request_ = std::move(request);
  state->urlFilter_ = urlFilter_;
  state->mimeTypeResolver_ = mimeTypeResolver_;
  state->callback_ = std::move(callback);
  // Takes a snapshot, so providers added later do not affect a request already under way.
  for (const Entry& entry : providers_) state->providers_.push_back(entry.provider);
  RunNext(state);
  // Always asynchronous: the request's callback is called only from Continued, possibly before
  // this returns.
  return RV_CONTINUE_ASYNC;
}

void CefResourceManager::RunNext(RequestPtr request) {
  // A provider that returns true ends the loop; a later Continue(null) from it re-enters here at
  // next_.
  while (!request->done_ && request->next_ < request->providers_.size()) {
    const std::shared_ptr<Provider>& provider = request->providers_[request->next_++];
    if (provider->OnRequest(request)) return;
  }
  if (!request->done_) Continued(request, nullptr, true);
}

void CefResourceManager::Continued(RequestPtr request, CefRefPtr<CefResourceHandler> handler, bool stop) {
  CEF_REQUIRE_IO_THREAD();
  // done_ makes a second Continue or Stop on a finished request do nothing.
  if (request->done_) return;
  if (!handler && !stop) {
    RunNext(request);
    return;
  }
  request->done_ = true;
  // The map holds the CefRequest reference as well, so the raw-pointer key stays valid until
  // GetResourceHandler removes it.
  if (handler) answered_[request->request_.get()] = {request->request_, handler};
  CefRefPtr<CefRequestCallback> callback = std::move(request->callback_);
  request->providers_.clear();
  // Continue(true) is used both for an answer and for a Stop; in the Stop case, no entry in
  // answered_ lets the request reach the network.
  callback->Continue(true);
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                     CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  auto it = answered_.find(request.get());
  if (it == answered_.end()) return nullptr;
  CefRefPtr<CefResourceHandler> handler = it->second.second;
  // Erased on lookup, so each handler is handed out once.
  answered_.erase(it);
  return handler;
}

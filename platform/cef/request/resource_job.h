#pragma once
// One intercepted request on its way through the client's request handler:
// OnBeforeResourceLoad, GetResourceHandler, then the handler's
// ProcessRequest, GetResponseHeaders and ReadResponse. Every handler call
// runs on TID_IO; the proxy's connection thread waits for each step, and
// gives up when the proxy stops.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cef/request/cef_request.h"
#include "cef/request/cef_resource_handler.h"
#include "cef/request/cef_response.h"
#include "cef/request/request_owner.h"

namespace cef_internal {

class ResourceJob : public std::enable_shared_from_this<ResourceJob> {
 public:
  enum class Route {
    Cancel,   // the request fails
    Network,  // no handler answers: fetch it from the server
    Handler,  // a handler answers
  };

  ResourceJob(RequestOwner owner, CefRefPtr<CefRequest> request, const std::atomic<bool>& stopping)
      : owner_(std::move(owner)), request_(std::move(request)), stopping_(stopping) {}

  // Connection thread. After Handler: Response(), Length(), RedirectUrl().
  Route Begin();
  CefRefPtr<CefRequest> Request() const { return request_; }
  CefRefPtr<CefResponse> Response() const { return response_; }
  int64_t Length() const { return length_; }
  const std::string& RedirectUrl() const { return redirect_; }

  // Connection thread, after Handler: the next body bytes into `out`
  // (replaced); false at the end of the body or when it failed.
  bool Read(std::string& out);
  // The client went away before the body ended.
  void Abandon();

 private:
  void OnIo(std::function<void()> work);
  // TID_IO steps.
  void BeforeLoad();
  void PickHandler();
  // Processes the request with `handler`; without one the request goes to
  // the network, or gets the layer's "not found" when its host is local.
  void Handle(CefRefPtr<CefResourceHandler> handler);
  void Processed(bool proceed);
  void ReadOnIo();

  // Hands a step's outcome to the waiting connection thread.
  void Signal(std::function<void()> record);
  bool Wait();

  const RequestOwner owner_;
  CefRefPtr<CefRequest> request_;
  const std::atomic<bool>& stopping_;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefResponse> response_{CefResponse::Create()};
  int64_t length_ = -1;
  std::string redirect_;

  std::mutex mutex_;
  std::condition_variable ready_;
  bool signalled_ = false;
  Route route_ = Route::Cancel;
  std::string chunk_;
  bool more_ = false;
  std::string pending_;  // TID_IO: body bytes read, not yet handed over
};

}  // namespace cef_internal

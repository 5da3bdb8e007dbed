/*
 * Drives one proxied request through the client's handlers on the IO task thread while the
 * connection thread blocks. Each step ends with Signal, which records its outcome under the mutex
 * and sets a flag that the matching Wait clears, so every Begin or Read pairs with one Signal.
 * Steps hold a shared_ptr to the job, which keeps it alive while IO-thread work or handler
 * callbacks are pending.
 */
#include "cef/request/resource_job.h"

#include <chrono>

#include "cef/request/cef_request_handler.h"
#include "cef/request/local_hosts.h"
#include "cef/cef_task.h"
#include "cef/runtime.h"

namespace cef_internal {

namespace {

// Bytes asked of ReadResponse per call.
constexpr int kReadPiece = 64 * 1024;

CefRefPtr<CefFrame> MainFrameOf(const CefRefPtr<CefBrowser>& browser) {
  return browser ? CefRefPtr<CefFrame>(new CefFrame(browser)) : nullptr;
}

}  // namespace

void ResourceJob::OnIo(std::function<void()> work) {
  Runtime* runtime = Runtime::Get();
  // When no runtime exists or the post fails, the waiter is still woken, with Cancel.
  if (!runtime || !runtime->Io().Post(std::move(work))) Signal([this] { route_ = Route::Cancel; });
}

void ResourceJob::Signal(std::function<void()> record) {
  std::lock_guard lock(mutex_);
  record();
  signalled_ = true;
  ready_.notify_all();
}

bool ResourceJob::Wait() {
  std::unique_lock lock(mutex_);
  while (!signalled_) {
    if (stopping_) return false;
    // Waking every 100 ms lets a stopping proxy end the wait even if no step ever signals.
    ready_.wait_for(lock, std::chrono::milliseconds(100));
  }
  signalled_ = false;
  return true;
}

ResourceJob::Route ResourceJob::Begin() {
  const bool asks = owner_.client && owner_.client->GetRequestHandler();
  // Without a request handler and for a non-local host, the IO thread is not involved at all.
  if (!asks && !IsLocalUrl(request_->GetURL().ToString())) return Route::Network;
  auto self = shared_from_this();
  OnIo([self, asks] { asks ? self->BeforeLoad() : self->Handle(nullptr); });
  if (!Wait()) return Route::Cancel;
  return route_;
}

void ResourceJob::BeforeLoad() {
  CEF_REQUIRE_IO_THREAD();
  CefRefPtr<CefRequestHandler> handler = owner_.client->GetRequestHandler();
  auto self = shared_from_this();
  CefRefPtr<CefRequestCallback> callback(new CefRequestCallback(
      [self](bool allow) {
        if (allow) {
          self->PickHandler();
        } else {
          self->Signal([&] { self->route_ = Route::Cancel; });
        }
      },
      TID_IO));
  switch (handler->OnBeforeResourceLoad(owner_.browser, MainFrameOf(owner_.browser), request_, callback)) {
    case RV_CONTINUE:
      callback->Continue(true);
      break;
    case RV_CONTINUE_ASYNC:
      break;
    default:
      callback->Continue(false);
      break;
  }
}

void ResourceJob::PickHandler() {
  CEF_REQUIRE_IO_THREAD();
  CefRefPtr<CefRequestHandler> handler = owner_.client->GetRequestHandler();
  Handle(handler->GetResourceHandler(owner_.browser, MainFrameOf(owner_.browser), request_));
}

void ResourceJob::Handle(CefRefPtr<CefResourceHandler> handler) {
  CEF_REQUIRE_IO_THREAD();
  // A host the browser side answers itself is never fetched (its URL as the
  // handlers left it).
  if (!handler && IsLocalUrl(request_->GetURL().ToString())) handler = LocalNotFound();
  handler_ = std::move(handler);
  if (!handler_) {
    Signal([this] { route_ = Route::Network; });
    return;
  }
  auto self = shared_from_this();
  CefRefPtr<CefCallback> callback(
      new CefCallback([self](bool proceed) { self->OnIo([self, proceed] { self->Processed(proceed); }); }));
  if (!handler_->ProcessRequest(request_, callback)) {
    callback->Cancel();
  }
}

void ResourceJob::Processed(bool proceed) {
  CEF_REQUIRE_IO_THREAD();
  if (!proceed) {
    Signal([this] { route_ = Route::Cancel; });
    return;
  }
  int64_t length = -1;
  CefString redirect;
  handler_->GetResponseHeaders(response_, length, redirect);
  // Capturing locals by reference works because Signal runs the record at once, under the lock.
  Signal([&] {
    length_ = length;
    redirect_ = redirect.ToString();
    route_ = Route::Handler;
  });
}

bool ResourceJob::Read(std::string& out) {
  auto self = shared_from_this();
  OnIo([self] { self->ReadOnIo(); });
  if (!Wait()) return false;
  out = std::move(chunk_);
  chunk_.clear();
  // A last chunk that has bytes still counts as success; only an empty chunk after the end returns
  // false.
  return more_ || !out.empty();
}

void ResourceJob::ReadOnIo() {
  CEF_REQUIRE_IO_THREAD();
  auto self = shared_from_this();
  // Reads on while the handler has bytes at hand, so that a small answer
  // takes one trip to this thread. When the handler has to wait, the bytes
  // so far stay in `pending_` until its callback brings more.
  for (;;) {
    const size_t start = pending_.size();
    pending_.resize(start + kReadPiece);
    int got = 0;
    CefRefPtr<CefCallback> callback(new CefCallback([self](bool proceed) {
      if (proceed) {
        self->OnIo([self] { self->ReadOnIo(); });
      } else {
        self->Signal([&] {
          self->chunk_ = std::move(self->pending_);
          self->more_ = false;
        });
      }
    }));
    const bool more = handler_->ReadResponse(pending_.data() + start, kReadPiece, got, callback);
    pending_.resize(start + static_cast<size_t>(more && got > 0 ? got : 0));
    // A small body ends in one trip; a long one is handed over once 262144 bytes have gathered,
    // which is four full 65536-byte reads.
    if (!more || pending_.size() >= 4 * kReadPiece) {
      Signal([&] {
        chunk_ = std::move(pending_);
        pending_.clear();
        more_ = more;
      });
      return;
    }
    // When there are no bytes yet but more will come, the handler's callback later re-enters this
    // method and appends to pending_, and nothing is signalled until then.
    if (got == 0) return;
  }
}

void ResourceJob::Abandon() {
  // No handler was picked, so nothing is running that could be cancelled.
  if (!handler_) return;
  auto self = shared_from_this();
  OnIo([self] { self->handler_->Cancel(); });
}

}  // namespace cef_internal

#include "cef/browser/process_message_route.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cef/browser/browser_view.h"
#include "cef/call_channel.h"
#include "cef/cef_editable_focus.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/cef_task.h"
#include "cef/process_message_codec.h"
#include "cef/task_thread.h"

namespace cef_internal {

namespace {

// A message of the view's page.
void Deliver(WebKitWebView* view, CefRefPtr<CefProcessMessage> decoded) {
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return;
  // The layer's own requests, which no client sees. What the document
  // before the last commit still says of its keys and its focus (it comes
  // on that document's channel until the next one's arrives) is no longer
  // true of the page shown, which starts with neither.
  const std::string name = decoded->GetName().ToString();
  if ((name == kKeyCaptureMessage || name == kEditableFocusMessage) && browser->View()->PageChannelPredatesCommit()) {
    return;
  }
  if (decoded->GetName().ToString() == kKeyCaptureMessage) {
    browser->View()->SetKeyCapture(decoded->GetArgumentList()->GetBool(0));
    return;
  }
  if (decoded->GetName().ToString() == kEditableFocusMessage) {
    browser->View()->SetEditableFocus(decoded->GetArgumentList()->GetBool(0));
    return;
  }
  if (decoded->GetName().ToString() == kFrameFailedMessage) {
    CefRefPtr<CefListValue> arguments = decoded->GetArgumentList();
    browser->View()->ReportFrameError(arguments->GetInt(0), arguments->GetInt(2), arguments->GetStringUtf8(3),
                                      arguments->GetStringUtf8(1));
    return;
  }
  if (CefRefPtr<CefClient> client = browser->View()->Client()) {
    client->OnProcessMessageReceived(browser, PID_RENDERER, decoded);
  }
}

// The thread that works out the calls of one page's channel
// (CefSendSyncProcessMessage), never TID_UI (a signing call waits for the
// token and the PIN prompt): made at the channel's first call, one call at a
// time (the page waits for each), let go with the channel. One thread kept
// for the channel, not one per call: each new thread would pay the crypto
// libraries' per-thread set-up again, a millisecond and more per signature.
class CallServer {
 public:
  CallServer() = default;
  ~CallServer() {
    {
      std::lock_guard lock(state_->lock);
      state_->stop = true;
    }
    state_->wake.notify_one();
    // A call still running ends on its own; its answer finds no channel.
    if (thread_.joinable()) thread_.detach();
  }
  CallServer(const CallServer&) = delete;
  CallServer& operator=(const CallServer&) = delete;

  // The answer goes back on the channel `channel`, if it is still the
  // view's then (a newer one means the page that called went). A call the
  // client refuses as it arrives is answered with none at once. TID_UI.
  void Serve(WebKitWebView* view, CefRefPtr<CefProcessMessage> call) {
    CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
    if (!browser || !browser->View() || !browser->View()->PageChannel()) return;
    const std::uint64_t channel = browser->View()->PageChannel()->Serial();
    CefRefPtr<CefClient> client = browser->View()->Client();
    if (!client || !client->OnSyncProcessMessageArrived(browser, call)) {
      // The client may have let the page go meanwhile: only the channel
      // that called waits for this answer.
      CallChannel* current = browser->View() ? browser->View()->PageChannel() : nullptr;
      if (current && current->Serial() == channel) {
        current->Answer(EncodeFrame(FrameKind::kAnswer, *CefProcessMessage::Create(kNoAnswer)));
      }
      return;
    }
    {
      std::lock_guard lock(state_->lock);
      state_->work = Work{browser, client, channel, call};
    }
    state_->wake.notify_one();
    if (!thread_.joinable()) thread_ = std::thread(Run, state_);
  }

 private:
  struct Work {
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefClient> client;
    std::uint64_t channel;
    CefRefPtr<CefProcessMessage> call;
  };
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::optional<Work> work;
    bool stop = false;
  };

  static void Run(std::shared_ptr<State> state) {
    for (;;) {
      Work work;
      {
        std::unique_lock lock(state->lock);
        state->wake.wait(lock, [&] { return state->stop || state->work; });
        if (state->stop) return;
        work = std::move(*state->work);
        state->work.reset();
      }
      CefRefPtr<CefProcessMessage> answer = work.client->OnSyncProcessMessageReceived(work.browser, work.call);
      std::string frame = answer ? EncodeFrame(FrameKind::kAnswer, *answer) : std::string();
      // The page waits for an answer whatever happened: one too large for a
      // frame is no answer.
      if (frame.empty()) frame = EncodeFrame(FrameKind::kAnswer, *CefProcessMessage::Create(kNoAnswer));
      BrowserView::RunOnUi(work.browser, [channel = work.channel, frame = std::move(frame)](BrowserView& view) mutable {
        CallChannel* current = view.PageChannel();
        if (current && current->Serial() == channel) current->Answer(std::move(frame));
      });
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

// The channel end that `message` carries (a duplicate of its own, for the
// caller to close), or -1 when it carries not exactly one.
int TakeChannelEnd(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return -1;
  return g_unix_fd_list_get(fds, 0, nullptr);
}

gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  // The page's channel end is the one user message a page sends.
  if (g_strcmp0(webkit_user_message_get_name(message), kCallChannelMessage) != 0) return FALSE;
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return FALSE;
  const int fd = TakeChannelEnd(message);
  return fd >= 0 && AdoptCallChannel(browser, fd);
}

}  // namespace

void ConnectProcessMessages(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}

bool SendToRenderer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message, int page) {
  if (CefCurrentlyOn(TID_UI) && !browser->View()) return false;
  // The page is the one shown as the message leaves: a web process that
  // goes before it is written takes it along.
  if (page == 0) page = browser->GetPageNumber();
  if (page != browser->GetPageNumber()) return false;
  // Encoded here, so the sender may reuse its message at once; written from
  // TID_UI, which keeps each sending thread's order.
  std::string frame = EncodeFrame(FrameKind::kMessage, *message);
  if (frame.empty()) return false;
  BrowserView::RunOnUi(browser, [frame = std::move(frame), page](BrowserView& view) mutable {
    view.SendToPage(std::move(frame), page);
  });
  return true;
}

bool AdoptCallChannel(CefRefPtr<CefBrowser> browser, int fd) {
  CEF_REQUIRE_UI_THREAD();
  BrowserView* view = browser ? browser->View() : nullptr;
  if (!view) {
    close(fd);
    return false;
  }
  WebKitWebView* webView = view->WebView();
  // The channel names no browser: what comes on it is this view's page's.
  view->SetPageChannel(std::make_unique<CallChannel>(
      fd, g_main_context_default(),
      [webView](CefRefPtr<CefProcessMessage> message) { Deliver(webView, std::move(message)); },
      [webView, server = std::make_shared<CallServer>()](CefRefPtr<CefProcessMessage> call) {
        server->Serve(webView, std::move(call));
      }));
  return true;
}

}  // namespace cef_internal

/*
 * Starts the browser layer once for the whole test process from a gtest global environment, with
 * its cache, bus, printing and settings kept inside a temporary folder, then lets its IO and FILE
 * threads finish starting before any test changes the environment. The helpers all drive the
 * default GLib main context: WaitUntil iterates it under a tick and a timeout timer,
 * WhenWindowShown polls the top-level windows every 20 ms, and the input and script helpers act
 * directly on the browser's WebKit view. RecordingClient's handlers append to its public record
 * and consult its scripted fields; the synchronous-message handlers run off the UI thread and
 * share syncLock. BrowserTest gives each test a visible parent window and drains pending loop work
 * after destroying it.
 */
#include "browser_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "cef/cef_task.h"
#include "win32/window.h"

namespace cef_test {

namespace {

// The layer runs once per test process, as in the client.
class LayerEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Static, so the folder outlives TearDown's cef_shutdown and is removed only at process exit.
    static testing_support::TempDir cache;
    // No session bus and no accessibility bridge: a bus autolaunched on the
    // shared X display would outlive this process's sandbox folder, and
    // WebKit's sandbox then fails to reach its accessibility socket.
    setenv("NO_AT_BRIDGE", "1", 1);
    // GTK's printing knows only its "Print to File" printer: no print server
    // of the host is asked.
    setenv("GTK_PRINT_BACKENDS", "file", 1);
    // The dialogs keep their state in GSettings: in memory, not the host's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // A socket path inside the test's own folder, so a D-Bus client that honours this variable
    // looks there instead of at the host's session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + cache.path() + "/no-session-bus").c_str(), 1);
    CefSettings settings;
    settings.cache_path = cache.path() + "/cache";
    settings.user_agent = "RidorTest/1.0";
    settings.locale = "zh-CN";
    // A failed assertion returns from SetUp here, so the thread waits below are skipped.
    ASSERT_TRUE(cef_initialize(CefMainArgs(), settings, nullptr, nullptr));
    // The suites' set-up changes the environment (PrepareRenderProcesses
    // sets a variable, as the client does before the layer starts), which
    // the layer's threads read while they start (OpenSSL's configuration,
    // GIO's TLS module and GLib's messages): a setenv beside a getenv can
    // crash. The client has no other thread yet there; the tests let those
    // threads finish their start-up work (tasks run in posting order) first.
    for (const CefThreadId thread : {TID_IO, TID_FILE}) {
      // Each thread gets its own flag and is waited for in turn; the flag's task queues behind the
      // thread's start-up work.
      std::atomic<bool> done{false};
      // The raw task becomes a CefRefPtr, and its reference count frees it once the thread has run
      // it.
      ASSERT_TRUE(CefPostTask(thread, new FlagTask(&done)));
      ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 30000));
    }
  }
  // Runs once, after every test of the process has finished.
  void TearDown() override { cef_shutdown(); }

 private:
  // Only sets the flag it points to, so that flag must outlive the task's Execute.
  class FlagTask : public CefTask {
   public:
    explicit FlagTask(std::atomic<bool>* done) : done_(done) {}
    void Execute() override { done_->store(true); }

   private:
    std::atomic<bool>* done_;
    IMPLEMENT_REFCOUNTING(FlagTask);
  };
};

// Registered during static initialisation, before main runs the tests; gtest owns the environment,
// and nothing reads the pointer.
[[maybe_unused]] testing::Environment* const g_layer = testing::AddGlobalTestEnvironment(new LayerEnvironment());

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  // Fires once after timeoutMs (60000 ms by default) and removes itself, which is why it is
  // removed below only when it has not fired.
  guint timer = g_timeout_add(
      static_cast<guint>(timeoutMs),
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  // Work on the layer's own threads wakes nothing here: look again often.
  guint tick = g_timeout_add(
      10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done()) {
    // Either sign of the deadline ends the wait, whichever comes first.
    if (timedOut || std::chrono::steady_clock::now() >= deadline) {
      g_source_remove(tick);
      // The clock may pass the deadline before the timer fires: a timer left
      // behind would write into this frame after it is gone.
      if (!timedOut) g_source_remove(timer);
      return false;
    }
    // Blocks until some source runs; the 10 ms tick bounds each pass.
    g_main_context_iteration(nullptr, TRUE);
  }
  // On success both sources go, so neither outlives this frame.
  g_source_remove(tick);
  if (!timedOut) g_source_remove(timer);
  return true;
}

void WhenWindowShown(std::function<bool(GtkWindow*)> act) {
  struct Watch {
    std::function<bool(GtkWindow*)> act;
    int triesLeft = 750;  // 15 s: a test that failed earlier must not leave it behind
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      +[](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        GList* windows = gtk_window_list_toplevels();
        // On the tick that brings the count to zero, the scan is skipped and the source ends
        // without calling act.
        bool done = --watch->triesLeft <= 0;
        // Stops at the first window for which act returns true; act may see several windows on one
        // tick, and the same ones again on later ticks.
        for (GList* it = windows; it && !done; it = it->next) {
          if (gtk_widget_get_visible(GTK_WIDGET(it->data))) done = watch->act(GTK_WINDOW(it->data));
        }
        // Frees only the list; its windows are not owned here.
        g_list_free(windows);
        return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      new Watch{std::move(act)}, +[](gpointer data) { delete static_cast<Watch*>(data); });
}

namespace {

// The window layer maps the host's window handle to the GTK widget of the view.
GtkWidget* ViewOf(const CefRefPtr<CefBrowser>& browser) {
  return win32::GetWindowWidget(browser->GetHost()->GetWindowHandle());
}

}  // namespace

void SendButtonPress(CefRefPtr<CefBrowser> browser, int x, int y, guint button) {
  GtkWidget* view = ViewOf(browser);
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // Referenced because gdk_event_free drops a reference on the event's window.
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  int originX = 0, originY = 0;
  // Root coordinates are the window origin plus the point: an origin at (100, 50) and a press at
  // (20, 30) give (120, 80).
  gdk_window_get_origin(window, &originX, &originY);
  event->button.x_root = originX + x;
  event->button.y_root = originY + y;
  event->button.button = button;
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  // Delivered synchronously to the widget, without passing through the X server.
  gtk_widget_event(view, event);
  gdk_event_free(event);
}

void SendKey(CefRefPtr<CefBrowser> browser, guint keyval) {
  GtkWidget* view = ViewOf(browser);
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  // The first keymap entry supplies the hardware code, or 0 when the keymap has no key for keyval.
  const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  g_free(keys);
  // A fresh event for the press and then for the release.
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = code;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
}

std::string Evaluate(CefRefPtr<CefBrowser> browser, const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(ViewOf(browser)), script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        // A failed script yields no value and leaves the text empty, but still marks the result
        // done so the wait ends.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  // A failed wait names the script in the failure and returns whatever text there is.
  EXPECT_TRUE(WaitUntil([&] { return result.done; })) << script;
  return result.text;
}

bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                    const CefString&, cef_window_open_disposition_t target_disposition, bool,
                                    const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&,
                                    bool*) {
  // Every popup is recorded, whether or not it is admitted.
  popups.push_back({target_url.ToString(), target_disposition});
  // True cancels the popup, so popups are refused unless admitPopups is set.
  return !admitPopups;
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) { created.push_back(browser); }

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser>) { ++closed; }

void RecordingClient::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) {
  // Counts only the changes to not loading.
  if (!isLoading) ++loadingStops;
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>) {
  // Called for every load start, whatever the frame.
  if (onCommit) onCommit(browser);
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int httpStatusCode) {
  // Counts each frame's load end; lastStatus keeps only the latest frame's status.
  ++loadEnds;
  lastStatus = httpStatusCode;
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                  const CefString&, const CefString& failedUrl) {
  loadErrors.push_back({errorCode, failedUrl.ToString(), frame->IsMain()});
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  titles.push_back(title.ToString());
}

bool RecordingClient::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t cert_error, const CefString&,
                                         CefRefPtr<CefSSLInfo>, CefRefPtr<CefRequestCallback> callback) {
  certificateErrors.push_back(cert_error);
  // False cancels the request; the error is recorded either way.
  if (!continueCertificate) return false;
  callback->Continue(true);
  return true;
}

bool RecordingClient::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                                     bool is_redirect) {
  const std::string url = request->GetURL().ToString();
  navigations.push_back({url, is_redirect});
  // True cancels the navigation; an empty refuseNavigationTo cancels nothing, though find("")
  // would match every URL at 0.
  return !refuseNavigationTo.empty() && url.find(refuseNavigationTo) != std::string::npos;
}

bool RecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                               CefRefPtr<CefProcessMessage> message) {
  if (source_process != PID_RENDERER) ++messagesFromOtherProcesses;
  if (!CefCurrentlyOn(TID_UI)) ++messagesOffUiThread;
  messages.push_back(message);
  // A null browser records -1, so this list stays index for index with messages.
  messageBrowsers.push_back(browser ? browser->GetIdentifier() : -1);
  if (onMessage) onMessage(browser, message);
  // Always handled here.
  return true;
}

bool RecordingClient::OnSyncProcessMessageArrived(CefRefPtr<CefBrowser> browser, const CefCallingDocument& document,
                                                  CefRefPtr<CefProcessMessage> message) {
  // Runs on a channel thread, so the counters are atomic and the document list is taken under
  // syncLock.
  if (CefCurrentlyOn(TID_UI)) ++syncArrivalsOnUiThread;
  {
    std::lock_guard lock(syncLock);
    syncDocuments.push_back(document);
  }
  ++syncArrivals;
  // Without syncArrival, every message is taken.
  return syncArrival ? syncArrival(browser, document, message) : true;
}

CefRefPtr<CefProcessMessage> RecordingClient::OnSyncProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                                           CefRefPtr<CefProcessMessage> message) {
  // The whole call, syncAnswer included, runs under the lock; there is no answer when syncAnswer
  // is unset.
  std::lock_guard lock(syncLock);
  if (CefCurrentlyOn(TID_UI)) ++syncMessagesOnUiThread;
  syncMessages.push_back(message);
  return syncAnswer ? syncAnswer(browser, message) : nullptr;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                       const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) {
  suggestedName = suggested_name.ToString();
  // Without downloadPath the callback is never continued.
  if (!downloadPath.empty()) callback->Continue(downloadPath, downloadAsks);
}

void RecordingClient::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                        CefRefPtr<CefDownloadItemCallback>) {
  // Appends on every update; the complete and canceled flags are never reset.
  downloadProgress.push_back(item->GetReceivedBytes());
  if (item->IsComplete()) {
    downloadComplete = true;
    downloadedTo = item->GetFullPath().ToString();
  }
  if (item->IsCanceled()) downloadCanceled = true;
}

void BrowserTest::SetUp() {
  window_ = win32::CreateWindowExW(0, L"browsers", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0, 800, 600,
                                   nullptr, {});
  ASSERT_NE(window_, nullptr);
}

void BrowserTest::TearDown() {
  // A test may already have destroyed the window.
  if (win32::IsWindow(window_)) win32::DestroyWindow(window_);
  // Up to 2 s of pending loop work runs here, so events from the destroyed window do not reach the
  // next test.
  WaitUntil([] { return !g_main_context_pending(nullptr); }, 2000);
}

CefRefPtr<CefBrowser> BrowserTest::Create(const std::string& url) {
  CefWindowInfo info;
  info.SetAsChild(window_, CefRect{10, 10, 640, 480});
  // All browsers of a test share client_, so its record spans every one of them.
  return CefBrowserHost::CreateBrowserSync(info, client_.get(), url, CefBrowserSettings(), nullptr);
}

}  // namespace cef_test

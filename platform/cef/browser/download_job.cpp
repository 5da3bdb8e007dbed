#include "cef/browser/download_job.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "cef/browser/added_ca_check.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/cef_download_handler.h"
#include "cef/cef_task.h"
#include "cef/task_thread.h"

CefBeforeDownloadCallback::~CefBeforeDownloadCallback() {
  // Dropped without an answer: the download must not wait for ever.
  if (answer_) {
    cef_internal::RunOnUi([answer = std::move(answer_)] { answer(false, CefString(), false); });
  }
}

void CefBeforeDownloadCallback::Continue(const CefString& download_path, bool show_dialog) {
  if (!answer_) return;
  auto answer = std::move(answer_);
  answer_ = nullptr;
  cef_internal::RunOnUi([answer, path = download_path, show_dialog] { answer(true, path, show_dialog); });
}

void CefDownloadItemCallback::Cancel() { cef_internal::RunOnUi(cancel_); }

namespace cef_internal {

namespace {

uint32_t g_nextDownloadId = 1;

// Marks a download that is already the retry of one refused for its certificate.
constexpr char kRetryKey[] = "cef-download-retry";

CefRefPtr<CefDownloadHandler> HandlerOf(const CefRefPtr<CefBrowser>& browser) {
  BrowserView* view = browser ? browser->View() : nullptr;
  return view && view->Client() ? view->Client()->GetDownloadHandler() : nullptr;
}

// What the engine's failure says of its cause. Its error keeps only the
// text of a failed write to the file (the system's words for the errno),
// and that text is the one this process's locale gives too.
cef_download_interrupt_reason_t ReasonOf(const GError* error) {
  if (!error || error->domain != WEBKIT_DOWNLOAD_ERROR) return CEF_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
  switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
      return CEF_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
      return error->message && std::strstr(error->message, g_strerror(ENOSPC))
                 ? CEF_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE
                 : CEF_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
    default:
      return CEF_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
  }
}

std::string DefaultFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

}  // namespace

void DownloadJob::Start(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  CefRefPtr<CefBrowser> browser = view ? BrowserView::FromWebView(view) : nullptr;
  if (!HandlerOf(browser)) {
    // Without a download handler nothing is saved.
    webkit_download_cancel(download);
    return;
  }
  auto* job = new DownloadJob(download, browser);
  g_object_set_data_full(
      G_OBJECT(download), "cef-download-job", job, +[](gpointer data) { delete static_cast<DownloadJob*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), job);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), job);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), job);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), job);
}

DownloadJob::DownloadJob(WebKitDownload* download, CefRefPtr<CefBrowser> browser)
    : download_(download), browser_(std::move(browser)), id_(g_nextDownloadId++) {}

CefDownloadState DownloadJob::State() const {
  CefDownloadState state;
  state.id = id_;
  state.complete = done_ && !canceled_;
  state.canceled = canceled_;
  state.interruptReason = interruptReason_;
  state.inProgress = !done_;
  state.receivedBytes = static_cast<int64_t>(webkit_download_get_received_data_length(download_));
  WebKitURIResponse* response = webkit_download_get_response(download_);
  const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  state.totalBytes = length > 0 ? static_cast<int64_t>(length) : -1;
  WebKitURIRequest* request = webkit_download_get_request(download_);
  state.url = request ? webkit_uri_request_get_uri(request) : "";
  if (const char* destination = webkit_download_get_destination(download_)) {
    gchar* path = g_filename_from_uri(destination, nullptr, nullptr);
    state.fullPath = path ? path : "";
    g_free(path);
  }
  state.suggestedName = suggested_;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  state.mimeType = mime ? mime : "";
  return state;
}

gboolean DownloadJob::OnDecideDestination(WebKitDownload*, gchar* suggested, DownloadJob* self) {
  self->suggested_ = suggested ? suggested : "";
  CefRefPtr<CefDownloadHandler> handler = HandlerOf(self->browser_);
  if (!handler) {
    webkit_download_cancel(self->download_);
    return TRUE;
  }
  // The download waits until a destination is set, so the handler may
  // answer later; an answer after the download ended finds no job.
  WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(self->download_));
  CefRefPtr<CefBeforeDownloadCallback> callback(
      new CefBeforeDownloadCallback([download](bool chosen, const CefString& path, bool showDialog) {
        auto* job = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(download), "cef-download-job"));
        if (job && !job->done_) {
          if (chosen) {
            job->Choose(path.ToString(), showDialog);
          } else {
            webkit_download_cancel(download);
          }
        }
        g_object_unref(download);
      }));
  handler->OnBeforeDownload(self->browser_, new CefDownloadItem(self->State()), self->suggested_, callback);
  return TRUE;
}

void DownloadJob::Choose(const std::string& path, bool showDialog) {
  const std::string target = path.empty() ? DefaultFolder() + "/" + suggested_ : path;
  if (showDialog) {
    AskUser(target);
    return;
  }
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download_);
    return;
  }
  webkit_download_set_destination(download_, uri);
  g_free(uri);
}

void DownloadJob::AskUser(const std::string& path) {
  BrowserView* view = browser_->View();
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(view->Widget()) : nullptr;
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // Untitled, the dialog would be named after the executable; it carries the
  // name of the window it saves for (the main window's is the client's name).
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
  g_free(folder);
  g_free(name);
  WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(download_));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, WebKitDownload* d) {
                     auto* job = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(d), "cef-download-job"));
                     gchar* file = response == GTK_RESPONSE_ACCEPT
                                       ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                       : nullptr;
                     if (job && !job->done_) {
                       if (file) {
                         job->Choose(file, false);
                       } else {
                         webkit_download_cancel(d);
                       }
                     }
                     g_free(file);
                     g_object_unref(dialog);
                     g_object_unref(d);
                   }),
                   download);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void DownloadJob::Report() {
  if (CefRefPtr<CefDownloadHandler> handler = HandlerOf(browser_)) {
    // The client may keep the callback past the download's end.
    std::shared_ptr<WebKitDownload> download(WEBKIT_DOWNLOAD(g_object_ref(download_)), g_object_unref);
    handler->OnDownloadUpdated(browser_, new CefDownloadItem(State()),
                               new CefDownloadItemCallback([download] { webkit_download_cancel(download.get()); }));
  }
}

void DownloadJob::OnReceivedData(WebKitDownload*, guint64, DownloadJob* self) { self->Report(); }

void DownloadJob::OnFailed(WebKitDownload*, GError* error, DownloadJob* self) {
  // Cancelled or broken: either way the download ends without a file.
  self->done_ = true;
  self->canceled_ = true;
  self->interruptReason_ = ReasonOf(error);
  if (error && error->domain == G_TLS_ERROR && self->RetryUnderAddedCa()) return;
  self->Report();
}

// WebKit refused the server's certificate. Pages get one that an added CA
// vouches for allowed as they load, but a download may be the first request
// to its host: the certificate is checked the same way here, and when it
// passes the download starts again, once. Else the failure is reported after
// the check. Only a GET that never got an answer is asked again as it was.
bool DownloadJob::RetryUnderAddedCa() {
  WebKitURIRequest* request = webkit_download_get_request(download_);
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  if (!request || (method && g_strcmp0(method, "GET") != 0) || webkit_download_get_response(download_) ||
      g_object_get_data(G_OBJECT(download_), kRetryKey) || !browser_->View()) {
    return false;
  }
  const std::string url = webkit_uri_request_get_uri(request);
  // Held until the answer, or until the check is dropped unanswered at shutdown.
  std::shared_ptr<WebKitDownload> download(WEBKIT_DOWNLOAD(g_object_ref(download_)), g_object_unref);
  AllowIfAddedCaVouches(url, [download, url](bool allowed) {
    auto* job = static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(download.get()), "cef-download-job"));
    BrowserView* view = job ? job->browser_->View() : nullptr;
    WebKitDownload* again = allowed && view ? webkit_web_view_download_uri(view->WebView(), url.c_str()) : nullptr;
    if (again) {
      g_object_set_data(G_OBJECT(again), kRetryKey, GINT_TO_POINTER(1));
      g_object_unref(again);
    } else if (job) {
      job->Report();
    }
  });
  return true;
}

void DownloadJob::OnFinished(WebKitDownload*, DownloadJob* self) {
  if (self->done_) return;  // "failed" came first and was reported
  self->done_ = true;
  self->Report();
}

}  // namespace cef_internal

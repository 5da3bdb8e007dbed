/*
 * Runs one PDF print. Start builds the GTK print settings and a page set-up from
 * CefPdfPrintSettings, switches the view's print-backgrounds setting for this job, and starts
 * WebKit's print operation with a heap-allocated PdfPrintJob. The operation's "failed" signal only
 * marks the job. Its "finished" signal calls Finish, which restores the setting, drops the view
 * reference and hands the result to Deliver before deleting the job. When a header and footer were
 * asked for, Deliver stamps them onto the written file on the file thread and reports back on
 * TID_UI.
 */
#include "cef/browser/pdf_print_job.h"

#include "cef/cef_task.h"
#include "cef/runtime.h"
#include "cef/task_thread.h"

namespace cef_internal {

namespace {

constexpr double kDefaultMarginMm = 10.0;
constexpr double kMinimumMarginMm = 5.0;

void SetMargins(GtkPageSetup* setup, double top, double right, double bottom, double left) {
  gtk_page_setup_set_top_margin(setup, top, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, right, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, bottom, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, left, GTK_UNIT_MM);
}

// The texts of the header and footer for the settings and the margins of
// `setup`, dated now.
PdfHeaderFooter HeaderFooterOf(const CefPdfPrintSettings& settings, GtkPageSetup* setup) {
  PdfHeaderFooter texts;
  texts.title = settings.header_footer_title.ToString();
  texts.url = settings.header_footer_url.ToString();
  // The date uses %x, the locale's own date form, taken when the job starts rather than when the
  // file is stamped.
  GDateTime* now = g_date_time_new_now_local();
  gchar* date = g_date_time_format(now, "%x");
  texts.date = date ? date : "";
  g_free(date);
  g_date_time_unref(now);
  // The margins are read back in points, the unit StampHeaderFooter draws in, whatever unit they
  // were set in.
  texts.top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
  texts.right = gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS);
  texts.bottom = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS);
  texts.left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
  return texts;
}

}  // namespace

GtkPageSetup* PdfPrintJob::PageSetup(const CefPdfPrintSettings& settings) {
  GtkPageSetup* setup = gtk_page_setup_new();
  // page_width and page_height are divided by 1000 to get millimetres, so 210000 × 297000 makes a
  // 210 × 297 mm page. If either is 0 or less, the page falls back to A4.
  GtkPaperSize* paper = settings.page_width > 0 && settings.page_height > 0
                            ? gtk_paper_size_new_custom("custom", "custom", settings.page_width / 1000.0,
                                                        settings.page_height / 1000.0, GTK_UNIT_MM)
                            : gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup,
                                 settings.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  switch (settings.margin_type) {
    case PDF_PRINT_MARGIN_NONE:
      SetMargins(setup, 0, 0, 0, 0);
      break;
    case PDF_PRINT_MARGIN_MINIMUM:
      SetMargins(setup, kMinimumMarginMm, kMinimumMarginMm, kMinimumMarginMm, kMinimumMarginMm);
      break;
    case PDF_PRINT_MARGIN_CUSTOM:
      SetMargins(setup, settings.margin_top, settings.margin_right, settings.margin_bottom, settings.margin_left);
      break;
    // Any margin type not matched above gets kDefaultMarginMm on all four sides.
    default:
      SetMargins(setup, kDefaultMarginMm, kDefaultMarginMm, kDefaultMarginMm, kDefaultMarginMm);
      break;
  }
  return setup;
}

PdfPrintJob::PdfPrintJob(WebKitWebView* view, std::string path, CefRefPtr<CefPdfPrintCallback> callback,
                         bool backgrounds)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      path_(std::move(path)),
      callback_(std::move(callback)),
      restoreBackgrounds_(backgrounds) {}

void PdfPrintJob::Start(WebKitWebView* view, const std::string& path, const CefPdfPrintSettings& settings,
                        CefRefPtr<CefPdfPrintCallback> callback) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // A path that g_filename_to_uri cannot turn into a URI fails here, before the view's settings
  // are touched, so there is nothing to restore.
  if (!uri) {
    if (callback) callback->OnPdfPrintFinished(path, false);
    return;
  }
  // Backgrounds are a setting of the view; it is changed for this job only.
  WebKitSettings* viewSettings = webkit_web_view_get_settings(view);
  // The earlier value goes into the job so that Finish can put it back once the operation ends.
  const bool hadBackgrounds = webkit_settings_get_print_backgrounds(viewSettings);
  webkit_settings_set_print_backgrounds(viewSettings, settings.backgrounds_enabled != 0);

  GtkPrintSettings* print = gtk_print_settings_new();
  gtk_print_settings_set_printer(print, "Print to File");
  gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  if (settings.selection_only) gtk_print_settings_set_print_pages(print, GTK_PRINT_PAGES_SELECTION);
  GtkPageSetup* setup = PageSetup(settings);

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, print);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(print);

  // The job owns itself: only Finish deletes it. Both signal handlers keep this pointer after
  // Start returns.
  auto* job = new PdfPrintJob(view, path, callback, hadBackgrounds);
  if (settings.header_footer_enabled) job->headerFooter_ = HeaderFooterOf(settings, setup);
  g_object_unref(setup);
  // failed_ only records the failure. The finished handler, which ends the job, reads it.
  g_signal_connect(operation, "failed",
                   G_CALLBACK(+[](WebKitPrintOperation*, GError*, PdfPrintJob* self) { self->failed_ = true; }), job);
  // The handler drops the reference that webkit_print_operation_new gave. It touches only the
  // operation after Finish, because Finish has already deleted the job.
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, PdfPrintJob* self) {
                     self->Finish(!self->failed_);
                     g_object_unref(operation);
                   }),
                   job);
  webkit_print_operation_print(operation);
}

void PdfPrintJob::Finish(bool ok) {
  // The setting is restored through view_ before its reference is dropped on the next line.
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view_), restoreBackgrounds_);
  g_object_unref(view_);
  // Success also needs a regular file at path_, so an operation that reports no failure but wrote
  // no file still counts as failed. Deliver takes its own copies of the members because the job is
  // deleted right after.
  Deliver(path_, ok && g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR), headerFooter_, callback_);
  delete this;
}

void PdfPrintJob::Deliver(std::string path, bool ok, std::optional<PdfHeaderFooter> headerFooter,
                          CefRefPtr<CefPdfPrintCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // After a failed print, or when no header and footer were asked for, the callback runs at the
  // end of this method with ok unchanged.
  if (ok && headerFooter) {
    // Redrawing every page takes a while for a long document: not on TID_UI.
    Runtime* runtime = Runtime::Get();
    // Everything is captured by value, since Deliver returns before the task runs. The result is
    // then sent back to TID_UI for the callback.
    auto stamp = [path, texts = *headerFooter, callback] {
      const bool stamped = StampHeaderFooter(path, texts);
      RunOnUi([path, stamped, callback] {
        if (callback) callback->OnPdfPrintFinished(path, stamped);
      });
    };
    // If there is no Runtime, or the file thread does not take the task, the stamping runs here on
    // TID_UI and its result replaces ok.
    if (runtime && runtime->File().Post(stamp)) return;
    ok = StampHeaderFooter(path, *headerFooter);
  }
  if (callback) callback->OnPdfPrintFinished(path, ok);
}

}  // namespace cef_internal

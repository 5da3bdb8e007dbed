/*
 * Shows a balloon as a popup window in the bottom-right corner of the work area and reports its
 * life through the owner's sink: shown, clicked, timed out or hidden. Close removes the timer and
 * the window without reporting. Hide reports its notice only when a balloon was open, so no notice
 * follows one that never showed.
 */
#include "win32/tray.h"
#include "win32/internal/tray_backend.h"
#include "win32/window.h"

namespace win32::detail {

namespace {
constexpr guint kBalloonSeconds = 10;
constexpr int kMargin = 12;
}  // namespace

TrayBalloon::TrayBalloon(TrayEventSink sink) : sink_(std::move(sink)) {}

TrayBalloon::~TrayBalloon() { Close(); }

void TrayBalloon::Show(const std::string& title, const std::string& text) {
  // A balloon already open is closed without any notice; Apply hides it first when NIN_BALLOONHIDE
  // is wanted.
  Close();
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_set_name(window_, "tray-balloon");
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 10);
  if (!title.empty()) {
    GtkWidget* heading = gtk_label_new(nullptr);
    // Escaped so that characters such as < or & in the title show as text rather than markup.
    gchar* markup = g_markup_printf_escaped("<b>%s</b>", title.c_str());
    gtk_label_set_markup(GTK_LABEL(heading), markup);
    g_free(markup);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_pack_start(GTK_BOX(box), heading, FALSE_, FALSE_, 0);
  }
  GtkWidget* body = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(body), TRUE_);
  gtk_label_set_max_width_chars(GTK_LABEL(body), 48);
  gtk_label_set_xalign(GTK_LABEL(body), 0);
  gtk_box_pack_start(GTK_BOX(box), body, FALSE_, FALSE_, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_add_events(window_, GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* balloon = static_cast<TrayBalloon*>(self);
                     balloon->Close();
                     balloon->sink_(NIN_BALLOONUSERCLICK);
                     return TRUE_;
                   }),
                   this);
  gtk_widget_show_all(window_);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const RECT area = GetWorkArea();
  // Size is read after show_all so the window sits kMargin pixels in from the work area's right
  // and bottom edges.
  gtk_window_move(GTK_WINDOW(window_), area.right - width - kMargin, area.bottom - height - kMargin);
  timeout_ = g_timeout_add_seconds(
      kBalloonSeconds,
      +[](gpointer self) -> gboolean {
        auto* balloon = static_cast<TrayBalloon*>(self);
        // Zeroed before Hide, so Close does not remove the source that is returning
        // G_SOURCE_REMOVE.
        balloon->timeout_ = 0;
        balloon->Hide(NIN_BALLOONTIMEOUT);
        return G_SOURCE_REMOVE;
      },
      this);
  sink_(NIN_BALLOONSHOW);
}

void TrayBalloon::Hide(UINT notice) {
  if (!window_) return;
  Close();
  sink_(notice);
}

void TrayBalloon::Close() {
  if (timeout_) g_source_remove(timeout_);
  timeout_ = 0;
  if (window_) gtk_widget_destroy(window_);
  window_ = nullptr;
}

}  // namespace win32::detail

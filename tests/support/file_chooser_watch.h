#pragma once
// Answers the next GTK file chooser that comes on screen, from the main loop
// its dialog runs in, as a user would: a name typed into a folder and Save,
// or Cancel; remembers what the chooser offered. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// The chooser's own widget: a name it accepted comes to the dialog as its
// "response-requested" (what Enter or the Save button leads to once the
// chooser has checked the name).
inline GtkWidget* ChooserWidget(GtkWidget* widget) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = ChooserWidget(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

// Answers the next file chooser that comes on screen from the main loop the
// dialog runs in; remembers what it offered.
class ChooserWatch {
 public:
  // An empty `folder` cancels. `beforeAnswer` runs while the dialog is up.
  ChooserWatch(std::string folder, std::string name, std::function<void()> beforeAnswer = {})
      : folder_(std::move(folder)), name_(std::move(name)), beforeAnswer_(std::move(beforeAnswer)) {
    source_ = g_timeout_add(20, &ChooserWatch::Look, this);
  }
  ~ChooserWatch() {
    if (source_ != 0) g_source_remove(source_);
  }
  bool answered = false;
  std::string offeredName;
  std::vector<std::string> filters;
  bool modal = false;
  GtkWindow* transientFor = nullptr;
  std::string title;
  GtkWidget* dialog = nullptr;  // while `beforeAnswer` runs

 private:
  static gboolean Look(gpointer data) {
    auto* self = static_cast<ChooserWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (!GTK_IS_FILE_CHOOSER_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      self->offeredName = name ? name : "";
      g_free(name);
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      for (GSList* f = filters; f != nullptr; f = f->next) {
        self->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      }
      g_slist_free(filters);
      self->modal = gtk_window_get_modal(GTK_WINDOW(widget));
      self->transientFor = gtk_window_get_transient_for(GTK_WINDOW(widget));
      self->title = gtk_window_get_title(GTK_WINDOW(widget)) ? gtk_window_get_title(GTK_WINDOW(widget)) : "";
      self->dialog = widget;
      if (self->beforeAnswer_) self->beforeAnswer_();
      if (self->folder_.empty()) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
      } else {
        gtk_file_chooser_set_current_folder(chooser, self->folder_.c_str());
        gtk_file_chooser_set_current_name(chooser, self->name_.c_str());
        g_signal_emit_by_name(ChooserWidget(widget), "response-requested");
      }
      self->dialog = nullptr;
      self->answered = true;
      self->source_ = 0;
      g_list_free(windows);
      return G_SOURCE_REMOVE;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  std::string folder_;
  std::string name_;
  std::function<void()> beforeAnswer_;
  guint source_ = 0;
};

}  // namespace testing_support

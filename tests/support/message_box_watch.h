#pragma once
// Answers the next message box that comes on screen, from the main loop it
// runs in (a box's own loop runs inside the test's pump, so the test cannot
// press OK from its pump). Main thread only.
#include <gtk/gtk.h>

#include <string>

namespace testing_support {

class MessageBoxWatch {
 public:
  struct Seen {
    std::string title;
    std::string text;
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    GtkWindow* transientFor = nullptr;
    bool modal = false;
  };

  MessageBoxWatch() { m_source = g_timeout_add(20, &MessageBoxWatch::Look, this); }
  ~MessageBoxWatch() {
    if (m_source != 0) g_source_remove(m_source);
  }
  MessageBoxWatch(const MessageBoxWatch&) = delete;
  MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

  // The box answered, once one was.
  bool Answered() const { return m_answered; }
  const Seen& Box() const { return m_seen; }

 private:
  static gboolean Look(gpointer self) {
    auto* watch = static_cast<MessageBoxWatch*>(self);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (!GTK_IS_MESSAGE_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
      Seen& seen = watch->m_seen;
      seen.title = gtk_window_get_title(GTK_WINDOW(widget)) ? gtk_window_get_title(GTK_WINDOW(widget)) : "";
      gchar* text = nullptr;
      GtkMessageType kind = GTK_MESSAGE_OTHER;
      g_object_get(widget, "text", &text, "message-type", &kind, nullptr);
      seen.text = text ? text : "";
      g_free(text);
      seen.kind = kind;
      seen.transientFor = gtk_window_get_transient_for(GTK_WINDOW(widget));
      seen.modal = gtk_window_get_modal(GTK_WINDOW(widget));
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
      watch->m_answered = true;
      watch->m_source = 0;
      g_list_free(windows);
      return G_SOURCE_REMOVE;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  guint m_source = 0;
  bool m_answered = false;
  Seen m_seen;
};

}  // namespace testing_support

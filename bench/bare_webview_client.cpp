// The browser benchmarks' reference: plain WebKitGTK with no layer at all.
// Bare WebKitWebViews in WebKit's default context, loading the same page
// into the same window grid as the layer's client (see bench_child.h).
// "matched" turns on the two engine settings of the layer that change the
// cost of a page: software drawing and the web process sandbox, so that
// what remains between the two is the layer itself.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "bench_child.h"

namespace {

struct State {
  int loaded = 0;
  bool failed = false;
  bool stdinClosed = false;
};

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) ++static_cast<State*>(data)->loaded;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::fprintf(stderr, "load error %s for %s\n", error->message, uri);
  static_cast<State*>(data)->failed = true;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ChildArgs args;
  if (!bench::ParseChildArgs(argc, argv, args)) return 2;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "gtk_init failed (no display?)\n");
    return 1;
  }

  GtkWidget* fixed = nullptr;
  GtkWidget* window = bench::MakeBenchWindow(args.views, &fixed, args.width, args.height);
  State state;
  WebKitSettings* settings = webkit_settings_new();
  if (args.matched) {
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  for (int i = 0; i < args.views; ++i) {
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    gtk_widget_set_size_request(view, args.width, args.height);
    gtk_fixed_put(GTK_FIXED(fixed), view, bench::ViewX(i, args.width), bench::ViewY(i, args.height));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &state);
    gtk_widget_show(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), args.url.c_str());
  }
  while (state.loaded < args.views && !state.failed) g_main_context_iteration(nullptr, TRUE);
  if (state.failed) return 1;
  bench::ReportLoaded();

  if (args.hold) {
    bench::OnStdinClosed(
        +[](void* flag) { *static_cast<bool*>(flag) = true; }, &state.stdinClosed);
    while (!state.stdinClosed) g_main_context_iteration(nullptr, TRUE);
  }
  gtk_widget_destroy(window);
  g_object_unref(settings);
  return 0;
}

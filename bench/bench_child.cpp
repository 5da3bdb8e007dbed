/*
 * Shared helpers of the two page clients: command-line parsing, placing views in a two-column
 * grid, the "loaded" report in CLOCK_MONOTONIC nanoseconds, and a stdin watch that calls back once
 * at end of file or error.
 */
#include "bench_child.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace bench {

bool ParseChildArgs(int argc, char** argv, ChildArgs& args) {
  // Three to five arguments after the program name.
  if (argc >= 4 && argc <= 6) {
    args.url = argv[1];
    // atoi gives 0 for text that is not a number, which the range check below rejects.
    args.views = std::atoi(argv[2]);
    const std::string_view mode = argv[3];
    args.hold = mode == "hold";
    args.matched = argc >= 5 && std::string_view(argv[4]) == "matched";
    bool sized = true;
    if (argc == 6) {
      // The trailing %c makes sscanf return 3 when text follows the height: "800x600" passes,
      // "800x600px" fails.
      char end = 0;
      sized = std::sscanf(argv[5], "%dx%d%c", &args.width, &args.height, &end) == 2 && args.width >= 100 &&
              args.width <= 4096 && args.height >= 100 && args.height <= 4096;
    }
    // With five or six arguments, the fourth must be "matched".
    if (args.views >= 1 && args.views <= 16 && (args.hold || mode == "once") && (argc == 4 || args.matched) && sized) {
      return true;
    }
  }
  std::fprintf(stderr, "usage: %s <url> <views 1..16> once|hold [matched [<width>x<height>]]\n",
               argc > 0 ? argv[0] : "client");
  return false;
}

// Index 3 at width 640 and height 480 lands at (640, 480).
int ViewX(int index, int width) { return (index % 2) * width; }
int ViewY(int index, int height) { return (index / 2) * height; }

GtkWidget* MakeBenchWindow(int views, GtkWidget** fixed, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const int columns = views > 1 ? 2 : 1;
  // Three views give 2 columns and 2 rows.
  const int rows = (views + 1) / 2;
  gtk_window_set_default_size(GTK_WINDOW(window), columns * width, rows * height);
  *fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), *fixed);
  gtk_widget_show_all(window);
  return window;
}

void ReportLoaded() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("loaded %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  // Flushed so the harness sees the line while a "hold" client keeps running.
  std::fflush(stdout);
}

void OnStdinClosed(void (*quit)(void*), void* data) {
  struct Watch {
    void (*quit)(void*);
    void* data;
  };
  g_unix_fd_add(
      STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](gint fd, GIOCondition, gpointer raw) -> gboolean {
        char buffer[256];
        // Input is read and thrown away; only end of file or an error calls quit.
        if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
        auto* watch = static_cast<Watch*>(raw);
        watch->quit(watch->data);
        // Freed once, together with the removal of the source.
        delete watch;
        return G_SOURCE_REMOVE;
      },
      new Watch{quit, data});
}

}  // namespace bench

#pragma once
// What the two page clients of the browser benchmarks share: their command
// line, the grid their views sit in, and the report to the harness.
//
//   <program> <url> <views> once|hold [matched]
//
// Each program puts <views> views of the page into one window. When every
// view has finished loading it writes "loaded <CLOCK_MONOTONIC ns>" on
// stdout; with "once" it then closes and exits, with "hold" it keeps the
// pages open until its stdin reaches end of file. "matched" asks the bare
// WebKit client for the layer's drawing and sandbox settings.
#include <gtk/gtk.h>

#include <string>

namespace bench {

struct ChildArgs {
  std::string url;
  int views = 1;
  bool hold = false;
  bool matched = false;
};

// False (with a message on stderr) for a malformed command line.
bool ParseChildArgs(int argc, char** argv, ChildArgs& args);

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
// Where view `index` goes in the window's GtkFixed: two per row.
int ViewX(int index);
int ViewY(int index);
// A shown top-level window holding a GtkFixed large enough for `views`.
GtkWidget* MakeBenchWindow(int views, GtkWidget** fixed);

// Writes "loaded <ns>" and flushes.
void ReportLoaded();
// Runs `quit(data)` from the main loop when stdin reaches end of file.
void OnStdinClosed(void (*quit)(void*), void* data);

}  // namespace bench

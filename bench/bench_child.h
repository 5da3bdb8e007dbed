#pragma once
// What the two page clients of the browser benchmarks share: their command
// line, the grid their views sit in, and the report to the harness.
//
//   <program> <url> <views> once|hold [matched [<width>x<height>]]
//
// Each program puts <views> views of the page into one window. When every
// view has finished loading it writes "loaded <CLOCK_MONOTONIC ns>" on
// stdout; with "once" it then closes and exits, with "hold" it keeps the
// pages open until its stdin reaches end of file. "matched" asks the bare
// WebKit client for the layer's drawing and sandbox settings; a size after
// it gives each view that size instead of kViewWidth x kViewHeight (what a
// view costs grows with its area: its backing store, the X server's image).
#include <gtk/gtk.h>

#include <string>

namespace bench {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;

struct ChildArgs {
  std::string url;
  int views = 1;
  bool hold = false;
  bool matched = false;
  int width = kViewWidth;
  int height = kViewHeight;
};

// False (with a message on stderr) for a malformed command line.
bool ParseChildArgs(int argc, char** argv, ChildArgs& args);

// Where view `index` goes in the window's GtkFixed: two per row.
int ViewX(int index, int width = kViewWidth);
int ViewY(int index, int height = kViewHeight);
// A shown top-level window holding a GtkFixed large enough for `views`.
GtkWidget* MakeBenchWindow(int views, GtkWidget** fixed, int width = kViewWidth, int height = kViewHeight);

// Writes "loaded <ns>" and flushes.
void ReportLoaded();
// Runs `quit(data)` from the main loop when stdin reaches end of file.
void OnStdinClosed(void (*quit)(void*), void* data);

}  // namespace bench

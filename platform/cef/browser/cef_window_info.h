#pragma once
// Where a new browser's window goes.
#include "cef/cef_string.h"
#include "cef/browser/cef_window_handle.h"

class CefWindowInfo {
 public:
  // A child of `parent` at `rect` (parent coordinates).
  void SetAsChild(cef_window_handle_t parent, const CefRect& rect) {
    parent_window = parent;
    x = rect.x;
    y = rect.y;
    width = rect.width;
    height = rect.height;
  }

  cef_window_handle_t parent_window = nullptr;
  unsigned long style = 0;  // a child is always WS_CHILD | WS_VISIBLE
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefString window_name;
};

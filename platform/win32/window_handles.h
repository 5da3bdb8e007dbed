#pragma once
// Handles, parameters and records of the window and message interfaces, kept
// under their Windows names so that callers read the same here.
#include <cstdint>

#include "win32/scalar_types.h"

namespace win32 {

struct HWND__;
using HWND = HWND__*;  // opaque: never reused, so a stale handle is detectable
struct HHOOK__;
using HHOOK = HHOOK__*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  bool operator==(const POINT&) const = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  bool operator==(const RECT&) const = default;
};

// PtInRect: right and bottom edges are outside.
inline bool PtInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

}  // namespace win32

#pragma once
// Icons: an HICON is a GdkPixbuf. "ICON" resources hold image bytes in any
// format gdk-pixbuf reads (ICO and PNG among them).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "win32/resource.h"
#include "win32/window_handles.h"

namespace win32 {

struct HICON__;
using HICON = HICON__*;

// The "ICON" resource `id`; null when it is missing or no image.
HICON LoadIconW(const ResourceId& id);
// Takes a reference of `pixbuf`.
HICON CreateIconFromPixbuf(GdkPixbuf* pixbuf);
BOOL DestroyIcon(HICON icon);
// The image of an icon (no reference is taken); null for a null icon.
inline GdkPixbuf* IconPixbuf(HICON icon) { return reinterpret_cast<GdkPixbuf*>(icon); }

}  // namespace win32

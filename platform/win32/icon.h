#pragma once
// Icons: an HICON is a GdkPixbuf. "ICON" resources hold image bytes in any
// format gdk-pixbuf reads (ICO and PNG among them).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "win32/resource.h"
#include "win32/window_handles.h"

namespace win32 {

struct HICON__;
using HICON = HICON__*;

// Image bytes decoded (a new reference), null when they are no image. PNG,
// JPEG, GIF, BMP and ICO are known by their leading bytes and go straight to
// their reader; anything else (or what that reader refuses) is sniffed,
// which maps the shared MIME database into the process for good (most of
// 150 KiB, for a test the signature answers already).
GdkPixbuf* DecodeImage(const unsigned char* data, std::size_t size);
// The "ICON" resource `id`; null when it is missing or no image.
HICON LoadIconW(const ResourceId& id);
// Takes a reference of `pixbuf`.
HICON CreateIconFromPixbuf(GdkPixbuf* pixbuf);
BOOL DestroyIcon(HICON icon);
// The image of an icon (no reference is taken); null for a null icon.
inline GdkPixbuf* IconPixbuf(HICON icon) { return reinterpret_cast<GdkPixbuf*>(icon); }

}  // namespace win32

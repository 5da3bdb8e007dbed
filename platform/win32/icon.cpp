#include "win32/icon.h"

namespace win32 {

HICON LoadIconW(const ResourceId& id) {
  const auto bytes = FindResource(id, L"ICON");
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  HICON icon = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr);
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icon = CreateIconFromPixbuf(pixbuf);
  }
  g_object_unref(loader);
  return icon;
}

HICON CreateIconFromPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  return reinterpret_cast<HICON>(g_object_ref(pixbuf));
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE_;
  g_object_unref(IconPixbuf(icon));
  return TRUE_;
}

}  // namespace win32

#include "win32/icon.h"

#include <cstring>
#include <string_view>

namespace win32 {

namespace {

// The gdk-pixbuf reader of an image known by its first bytes; null for
// any other.
const char* ReaderOf(const unsigned char* data, std::size_t size) {
  struct Signature {
    std::string_view bytes;
    const char* reader;
  };
  static constexpr Signature kSignatures[] = {
      {{"\x89PNG\r\n\x1a\n", 8}, "png"},
      {{"\xff\xd8\xff", 3}, "jpeg"},
      {{"GIF87a", 6}, "gif"},
      {{"GIF89a", 6}, "gif"},
      {{"BM", 2}, "bmp"},
      {{"\0\0\1\0", 4}, "ico"},
      {{"<svg", 4}, "svg"},
  };
  for (const Signature& signature : kSignatures) {
    if (size >= signature.bytes.size() && std::memcmp(data, signature.bytes.data(), signature.bytes.size()) == 0) {
      return signature.reader;
    }
  }
  return nullptr;
}

GdkPixbuf* Decode(GdkPixbufLoader* loader, const unsigned char* data, std::size_t size) {
  GdkPixbuf* image = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader)) image = GDK_PIXBUF(g_object_ref(decoded));
  }
  g_object_unref(loader);
  return image;
}

}  // namespace

GdkPixbuf* DecodeImage(const unsigned char* data, std::size_t size) {
  if (!data || size == 0) return nullptr;
  if (const char* reader = ReaderOf(data, size)) {
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(reader, nullptr)) {
      if (GdkPixbuf* image = Decode(loader, data, size)) return image;
    }
  }
  // Any other format, a system without that reader, or bytes that only
  // began like one: sniffed, as every image used to be.
  return Decode(gdk_pixbuf_loader_new(), data, size);
}

HICON LoadIconW(const ResourceId& id) {
  const auto bytes = FindResource(id, L"ICON");
  if (!bytes) return nullptr;
  GdkPixbuf* pixbuf = DecodeImage(bytes->data(), bytes->size());
  HICON icon = CreateIconFromPixbuf(pixbuf);
  if (pixbuf) g_object_unref(pixbuf);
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

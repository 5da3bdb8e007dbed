/* Draws the error pages' pictures and writes them, base64, as the C++ source
 * browser/error_page_pictures.cpp. Run by hand when a picture changes:
 *   cc tools/make_error_page_pictures.c $(pkg-config --cflags --libs gdk-3.0) -o /tmp/pics
 *   /tmp/pics > browser/error_page_pictures.cpp
 * The backgrounds are plain gradients so that they stay a few kilobytes. */
#include <cairo.h>
#include <gdk/gdk.h>
#include <stdio.h>
#include <string.h>

static void Gradient(cairo_t* cr, int w, int h, double r0, double g0, double b0, double r1, double g1, double b1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, r0, g0, b0);
  cairo_pattern_add_color_stop_rgb(p, 1, r1, g1, b1);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

static GdkPixbuf* ToPixbuf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  return gdk_pixbuf_get_from_surface(s, 0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
}

static void Emit(const char* name, const char* type, GdkPixbuf* pixbuf, const char* option, const char* value) {
  gchar* bytes = NULL;
  gsize size = 0;
  GError* error = NULL;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, type, &error, option, value, NULL)) {
    fprintf(stderr, "%s: %s\n", name, error->message);
    return;
  }
  gchar* text = g_base64_encode((const guchar*)bytes, size);
  printf("\nconst std::string_view %s =\n", name);
  const size_t length = strlen(text);
  for (size_t i = 0; i < length; i += 100)
    printf("    \"%.*s\"\n", (int)(length - i < 100 ? length - i : 100), text + i);
  printf("    \"\";\n");
  g_free(text);
  g_free(bytes);
}

int main(void) {
  printf(
      "// Made by tools/make_error_page_pictures.c; do not edit.\n"
      "#include \"browser/error_page_pictures.h\"\n\nnamespace error_page_pictures {\n");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1180, 800);
  cairo_t* cr = cairo_create(s);
  Gradient(cr, 1180, 800, 0.07, 0.13, 0.27, 0.02, 0.04, 0.10);
  GdkPixbuf* pixbuf = ToPixbuf(s);
  Emit("kNetworkBackgroundPng", "png", pixbuf, "compression", "9");
  g_object_unref(pixbuf);
  cairo_destroy(cr);
  cairo_surface_destroy(s);

  s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 680);
  cr = cairo_create(s);
  Gradient(cr, 1200, 680, 0.22, 0.07, 0.09, 0.05, 0.02, 0.04);
  pixbuf = ToPixbuf(s);
  Emit("kCertificateBackgroundJpeg", "jpeg", pixbuf, "quality", "60");
  g_object_unref(pixbuf);
  cairo_destroy(cr);
  cairo_surface_destroy(s);

  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 221, 41);
  cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 20, 20, 16, 0, 6.2832);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, 46, 29);
  cairo_show_text(cr, "RIdor Client");
  pixbuf = ToPixbuf(s);
  Emit("kLogoPng", "png", pixbuf, "compression", "9");
  g_object_unref(pixbuf);
  cairo_destroy(cr);
  cairo_surface_destroy(s);

  for (int close = 0; close < 2; ++close) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    if (close) {
      cairo_move_to(cr, 3, 3), cairo_line_to(cr, 13, 13);
      cairo_move_to(cr, 13, 3), cairo_line_to(cr, 3, 13);
    } else {
      cairo_move_to(cr, 3, 8), cairo_line_to(cr, 13, 8);
    }
    cairo_stroke(cr);
    pixbuf = ToPixbuf(s);
    Emit(close ? "kCloseIconPng" : "kMinimizeIconPng", "png", pixbuf, "compression", "9");
    g_object_unref(pixbuf);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  printf("\n}  // namespace error_page_pictures\n");
  return 0;
}

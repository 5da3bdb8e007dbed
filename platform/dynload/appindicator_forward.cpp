// The application indicator library's functions the program calls, opened
// when a tray icon is made on a desktop whose tray is a
// StatusNotifierWatcher.
#include <libayatana-appindicator/app-indicator.h>

#include "dynload/lazy_library.h"

namespace {
constinit dynload::LazyLibrary g_appIndicator{RIDOR_SONAME_APPINDICATOR};
}  // namespace

// The library marks its calls deprecated; the program still makes them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

extern "C" {

AppIndicator* app_indicator_new_with_path(const gchar* id, const gchar* iconName, AppIndicatorCategory category,
                                          const gchar* iconThemePath) {
  return DYNLOAD_REAL(g_appIndicator, app_indicator_new_with_path)(id, iconName, category, iconThemePath);
}

void app_indicator_set_status(AppIndicator* self, AppIndicatorStatus status) {
  DYNLOAD_REAL(g_appIndicator, app_indicator_set_status)(self, status);
}

void app_indicator_set_menu(AppIndicator* self, GtkMenu* menu) {
  DYNLOAD_REAL(g_appIndicator, app_indicator_set_menu)(self, menu);
}

void app_indicator_set_icon_full(AppIndicator* self, const gchar* iconName, const gchar* iconDescription) {
  DYNLOAD_REAL(g_appIndicator, app_indicator_set_icon_full)(self, iconName, iconDescription);
}

void app_indicator_set_title(AppIndicator* self, const gchar* title) {
  DYNLOAD_REAL(g_appIndicator, app_indicator_set_title)(self, title);
}

}  // extern "C"

G_GNUC_END_IGNORE_DEPRECATIONS

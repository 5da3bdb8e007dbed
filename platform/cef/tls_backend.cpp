#include "cef/tls_backend.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace cef_internal {

namespace {

// The folders GIO takes its modules from: GIO_MODULE_DIR instead of the
// built-in folder, and those of GIO_EXTRA_MODULES besides.
std::vector<std::string> ModuleFolders() {
  std::vector<std::string> folders;
  const char* replaced = std::getenv("GIO_MODULE_DIR");
  folders.push_back(replaced && *replaced ? replaced : RIDOR_GIO_MODULE_DIR);
  if (const char* extra = std::getenv("GIO_EXTRA_MODULES")) {
    gchar** parts = g_strsplit(extra, G_SEARCHPATH_SEPARATOR_S, 0);
    for (gchar** part = parts; *part; ++part) {
      if (**part) folders.emplace_back(*part);
    }
    g_strfreev(parts);
  }
  return folders;
}

// The module files that GIO's cache of a folder lists for the TLS back-end
// extension point ("file: point,point" lines). Without a cache GIO loads
// every module of the folder at its scan anyway, and nothing is held here.
std::vector<std::string> TlsModules() {
  std::vector<std::string> files;
  for (const std::string& folder : ModuleFolders()) {
    std::ifstream cache(folder + "/giomodule.cache");
    std::string line;
    while (std::getline(cache, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string points = "," + line.substr(colon + 1) + ",";
      std::string spaced;
      for (char c : points) {
        if (c != ' ' && c != '\t') spaced += c;
      }
      if (spaced.find("," G_TLS_BACKEND_EXTENSION_POINT_NAME ",") == std::string::npos) continue;
      files.push_back(folder + "/" + line.substr(0, colon));
    }
  }
  return files;
}

}  // namespace

GTlsBackend* TlsBackendLoadedOnce() {
  static GTlsBackend* const backend = [] {
    // Held across GIO's look at the modules, so that its close does not
    // unmap them and its open for the default back end maps nothing anew.
    std::vector<void*> held;
    for (const std::string& file : TlsModules()) {
      if (void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL)) held.push_back(handle);
    }
    GTlsBackend* chosen = g_tls_backend_get_default();
    for (void* handle : held) dlclose(handle);
    return chosen;
  }();
  return backend;
}

}  // namespace cef_internal

#include "cef/tls_backend.h"

#include <dirent.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cef/proxy/proxy_certificate.h"
#include "support/mapped_library.h"

namespace {

using cef_internal::TlsBackendLoadedOnce;
using testing_support::Mapped;

// How many shared objects this process has unmapped so far.
unsigned long long Unloads() {
  unsigned long long subs = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* out) {
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
          *static_cast<unsigned long long*>(out) = info->dlpi_subs;
        }
        return 1;
      },
      &subs);
  return subs;
}

// What the layer does with the back end: certificates of its hosts, made
// and dropped, and a file of trusted authorities. 0 when all went well.
int UseTheBackend() {
  cef_internal::KeyHandle key = cef_internal::MakeProxyKey();
  if (!key) return 10;
  for (const char* host : {"front.example.test", "other.example.test"}) {
    const std::optional<cef_internal::HostCertificate> cert = cef_internal::MakeHostCertificate(key.get(), host);
    if (!cert) return 11;
    GTlsCertificate* made = g_tls_certificate_new_from_pem(cert->pem.c_str(), -1, nullptr);
    if (!made) return 12;
    g_object_unref(made);
  }
  return 0;
}

// A folder of the test's own that holds the system's GIO modules (links to
// them) and their cache as the package tools leave it, written after them.
// GIO trusts a cache only for modules whose inode changed before it was
// written; anything that touches the system's module files later (a link
// made to them, as perf's build-id cache does) has GIO load every module to
// learn its extension points again and unload those it does not use, which
// is GIO's own doing and not what this test looks at. False when the folder
// could not be made.
bool LinkSystemModules(const char* folder) {
  const std::string system = RIDOR_GIO_MODULE_DIR;
  DIR* dir = opendir(system.c_str());
  if (!dir) return false;
  bool made = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "giomodule.cache") continue;
    made = made && symlink((system + "/" + name).c_str(), (std::string(folder) + "/" + name).c_str()) == 0;
  }
  closedir(dir);
  std::ifstream in(system + "/giomodule.cache", std::ios::binary);
  std::ofstream out(std::string(folder) + "/giomodule.cache", std::ios::binary);
  out << in.rdbuf();
  return made && in && out.good();
}

// Each case runs in a child process of its own: the back end is loaded once
// per process, and this test program must not have loaded it before.
struct Case {
  const char* name;
  bool emptyModuleFolder;  // GIO_MODULE_DIR names a folder without modules
};

class TlsBackendTest : public ::testing::TestWithParam<Case> {};

TEST_P(TlsBackendTest, LoadedOnceAndNothingUnmapped) {
  const Case& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        char folder[] = "/tmp/tls-backend-test-XXXXXX";
        if (!mkdtemp(folder)) std::_Exit(2);
        if (!c.emptyModuleFolder && !LinkSystemModules(folder)) std::_Exit(6);
        setenv("GIO_MODULE_DIR", folder, 1);
        const unsigned long long before = Unloads();
        GTlsBackend* backend = TlsBackendLoadedOnce();
        if (!backend) std::_Exit(3);
        if (TlsBackendLoadedOnce() != backend || g_tls_backend_get_default() != backend) std::_Exit(4);
        if (!c.emptyModuleFolder) {
          // The module GIO chose is mapped and stays, with GnuTLS behind it.
          if (!g_tls_backend_supports_tls(backend) || !Mapped(folder)) std::_Exit(5);
          if (const int failed = UseTheBackend()) std::_Exit(failed);
        }
        const unsigned long long after = Unloads();
        std::filesystem::remove_all(folder);
        std::fprintf(stderr, "unloads %llu\n", after - before);
        std::_Exit(after == before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "unloads 0");
}

INSTANTIATE_TEST_SUITE_P(Folders, TlsBackendTest,
                         ::testing::Values(Case{"SystemModules", false}, Case{"NoModules", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

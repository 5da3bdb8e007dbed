// The libraries the client's executable loads at its start: those used only
// for later work (printing, downloads, packages, the tray) are opened when
// first used (platform/dynload), so neither they nor what they pull in may
// come back into the start through a direct link. The same for GnuTLS and
// OpenSSL, which the first decrypted connection, signature or sealed field
// opens, and p11-kit, which the first USB-key operation opens.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Opened on first use, with the libraries only they bring.
constexpr const char* kLoadedOnFirstUse[] = {
    "libcurl.so",          "libcups.so",    "libpoppler-glib.so",
    "libpoppler.so",       "libarchive.so", "libayatana-appindicator3.so",
    "libdbusmenu-gtk3.so", "libnss3.so",    "libldap",
    "libXtst.so",          "libssl.so",     "libcrypto.so",
    "libgnutls.so",        "libp11-kit.so",
};

template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T* out, std::size_t count = 1) {
  file.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count)));
}

// The DT_NEEDED entries of a 64-bit ELF file's dynamic section.
std::vector<std::string> NeededLibraries(const char* path) {
  std::vector<std::string> needed;
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!ReadAt(file, 0, &header) || header.e_ident[EI_CLASS] != ELFCLASS64) return needed;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(file, header.e_shoff, sections.data(), sections.size())) return needed;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    std::string text(strings.sh_size, '\0');
    std::vector<Elf64_Dyn> entries(section.sh_size / sizeof(Elf64_Dyn));
    if (!ReadAt(file, strings.sh_offset, text.data(), text.size()) ||
        !ReadAt(file, section.sh_offset, entries.data(), entries.size())) {
      return needed;
    }
    for (const Elf64_Dyn& entry : entries) {
      if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < text.size())
        needed.emplace_back(text.c_str() + entry.d_un.d_val);
    }
  }
  return needed;
}

// Every library the dynamic loader would load at the program's start (it
// lists them and ends without running the program).
std::string LoaderList(const char* path) {
  std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + path + "' 2>&1";
  std::string list;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) list.append(buffer, n);
    pclose(pipe);
  }
  return list;
}

TEST(ClientLibrariesTest, ExecutableNeedsNoneOfTheLibrariesOpenedOnFirstUse) {
  const std::vector<std::string> needed = NeededLibraries(RIDOR_CLIENT_PATH);
  ASSERT_FALSE(needed.empty()) << "no dynamic section read from " << RIDOR_CLIENT_PATH;
  for (const std::string& name : needed) {
    for (const char* later : kLoadedOnFirstUse) {
      EXPECT_EQ(name.find(later), std::string::npos) << RIDOR_CLIENT_PATH << " needs " << name;
    }
  }
}

TEST(ClientLibrariesTest, StartLoadsNoneOfThemThroughOtherLibraries) {
  const std::string list = LoaderList(RIDOR_CLIENT_PATH);
  ASSERT_NE(list.find("libgtk-3.so"), std::string::npos) << list;
  for (const char* later : kLoadedOnFirstUse) {
    EXPECT_EQ(list.find(later), std::string::npos) << later << " loaded at the start:\n" << list;
  }
}

// The web process's extension: libcrypto is opened when a protected field
// first seals (platform/dynload's forwarding objects), so a linked call that
// has no forwarding function, and brings the library back into every web
// process's start, shows here.
TEST(ClientLibrariesTest, RenderExtensionNeedsNoCryptoLibrary) {
  const std::vector<std::string> needed = NeededLibraries(RIDOR_RENDER_EXTENSION_PATH);
  ASSERT_FALSE(needed.empty()) << "no dynamic section read from " << RIDOR_RENDER_EXTENSION_PATH;
  for (const std::string& name : needed) {
    EXPECT_EQ(name.find("libcrypto.so"), std::string::npos) << RIDOR_RENDER_EXTENSION_PATH << " needs " << name;
    EXPECT_EQ(name.find("libssl.so"), std::string::npos) << RIDOR_RENDER_EXTENSION_PATH << " needs " << name;
  }
}

}  // namespace

/*
 * Reads a skin and the images it names from the source that SkinLocation::type selects: a file on
 * disk, a numbered resource, or an entry of a resource archive. LoadSkinFile reports a failure
 * through its error text. LoadSkinImage just answers nothing. Both return the whole content as a
 * byte vector.
 */
#include "dui/skin_location.h"

#include <fstream>
#include <iterator>

#include "dui/control_ui.h"
#include "dui/ui_text.h"
#include "win32/resource.h"

namespace dui {
namespace {

std::optional<std::vector<unsigned char>> FromResource(const win32::ResourceId& id, std::wstring_view type) {
  auto bytes = win32::FindResource(id, type);
  if (!bytes) return std::nullopt;
  return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

std::optional<std::vector<unsigned char>> FromFile(const std::wstring& path) {
  std::ifstream in(ToUtf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Builds the archive entry's resource name. For example, id 3, folder "skin/" and name "main.xml"
// give "3/skin/main.xml". The folder is joined without a separator, so it must end in its own
// slash.
std::wstring ArchiveEntry(const SkinLocation& where, const std::wstring& name) {
  return std::to_wstring(where.resourceId) + L"/" + where.folder + name;
}

}  // namespace

std::optional<std::vector<unsigned char>> LoadSkinFile(const SkinLocation& where, std::wstring* error) {
  std::optional<std::vector<unsigned char>> bytes;
  switch (where.type) {
    case UILIB_FILE:
      bytes = FromFile(where.folder + where.file);
      break;
    case UILIB_RESOURCE: {
      int number = 0;
      // The file name must be a positive number. "101" loads XML resource 101, while "0" or
      // "main.xml" leaves bytes empty and so is reported as not found.
      if (ParseInt(where.file, &number) && number > 0) bytes = FromResource(number, L"XML");
      break;
    }
    case UILIB_ZIPRESOURCE:
      bytes = FromResource(ArchiveEntry(where, where.file), L"ZIPRES");
      break;
    case UILIB_ZIP:
      break;
  }
  if (!bytes && error) {
    *error = L"skin \"" + where.folder + where.file + L"\" (source " + std::to_wstring(where.type) + L", resource " +
             std::to_wstring(where.resourceId) + L") not found";
  }
  return bytes;
}

std::optional<std::vector<unsigned char>> LoadSkinImage(const SkinLocation& where, const std::wstring& name) {
  switch (where.type) {
    case UILIB_FILE:
      return FromFile(where.folder + name);
    case UILIB_RESOURCE:
      return FromResource(name, L"PNG");
    case UILIB_ZIPRESOURCE:
      return FromResource(ArchiveEntry(where, name), L"ZIPRES");
    case UILIB_ZIP:
      break;
  }
  return std::nullopt;
}

}  // namespace dui

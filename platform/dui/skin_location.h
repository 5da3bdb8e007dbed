#pragma once
// Where a window's skin and its images come from, as the window's skin
// operations (type, resource identifier, folder, file) describe it:
//   UILIB_FILE         folder + file on disk;
//   UILIB_RESOURCE     the skin is resource "XML" <number in file>; its images
//                      are "PNG" resources named by file name;
//   UILIB_ZIPRESOURCE  the skin archive <resource id>: its entries are
//                      resources of type "ZIPRES" named "<id>/<folder><file>".
// (UILIB_ZIP, an archive on disk, is not used by the program.)
#include <optional>
#include <string>
#include <vector>

namespace dui {

enum UILIB_RESOURCETYPE { UILIB_FILE = 1, UILIB_ZIP = 2, UILIB_RESOURCE = 3, UILIB_ZIPRESOURCE = 4 };

struct SkinLocation {
  UILIB_RESOURCETYPE type = UILIB_ZIPRESOURCE;
  int resourceId = 0;
  std::wstring folder;
  std::wstring file;
};

// The bytes of the skin itself; nothing (and the reason in `error`) when it
// cannot be found.
std::optional<std::vector<unsigned char>> LoadSkinFile(const SkinLocation& where, std::wstring* error);
// The bytes of an image that the skin names.
std::optional<std::vector<unsigned char>> LoadSkinImage(const SkinLocation& where, const std::wstring& name);

}  // namespace dui

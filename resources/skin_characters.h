#pragma once

namespace resources {

// The characters beyond ASCII of the skins, language tables and menus, each
// once, in UTF-8: what the skinned windows' font cut holds.
extern const char kSkinCharacters[];

}  // namespace resources

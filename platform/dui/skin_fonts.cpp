#include "dui/skin_fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <hb-subset.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>
#include <sys/stat.h>

#include <cassert>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "win32/window.h"

namespace dui {
namespace {

// Below this a font's pages cost less than a cut's file would.
constexpr long long kWorthCutting = 1 << 20;
// Changes when the way cuts are made changes, so old ones are made again.
constexpr char kCutFormat[] = "1";

std::string g_families;

struct FontFile {
  std::string path;
  int index = 0;
  auto operator<=>(const FontFile&) const = default;
};

struct Choice {
  FontFile font;
  bool hinted = true;
};

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using OwnedObject = std::unique_ptr<T, ObjectUnref>;

// Which font each character of `text` is drawn with, as pango itemizes it
// for `family` in `weight`: the font map is one of its own, so the default
// map of the calling thread caches nothing of this.
// Characters no font draws, or drawn from a font that is not a file, are
// left out: they stay with whatever draws them now.
void ChooseFonts(PangoFontMap* map, std::string_view text, std::string_view family, PangoWeight weight,
                 std::map<gunichar, Choice>& out) {
  OwnedObject<PangoContext> context(pango_font_map_create_context(map));
  Owned<PangoFontDescription, pango_font_description_free> description(pango_font_description_new());
  pango_font_description_set_family(description.get(), std::string(family).c_str());
  pango_font_description_set_weight(description.get(), weight);
  pango_font_description_set_absolute_size(description.get(), 14 * PANGO_SCALE);
  pango_context_set_font_description(context.get(), description.get());
  Owned<PangoAttrList, pango_attr_list_unref> attributes(pango_attr_list_new());
  GList* items = pango_itemize(context.get(), text.data(), 0, static_cast<int>(text.size()), attributes.get(), nullptr);
  for (GList* link = items; link; link = link->next) {
    auto* item = static_cast<PangoItem*>(link->data);
    PangoFont* font = item->analysis.font;
    FcPattern* pattern = font && PANGO_IS_FC_FONT(font) ? pango_fc_font_get_pattern(PANGO_FC_FONT(font)) : nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcBool hinting = FcTrue;
    if (pattern && FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
      FcPatternGetBool(pattern, FC_HINTING, 0, &hinting);
      const Choice choice{{reinterpret_cast<const char*>(file), index}, hinting != FcFalse};
      const char* end = text.data() + item->offset + item->length;
      for (const char* p = text.data() + item->offset; p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        // A character the two weights draw from different fonts stays with
        // the fonts: the cut, named first, would take it for both.
        auto [it, added] = out.emplace(c, choice);
        if (!added && it->second.font != choice.font) it->second.font.path.clear();
        if (!added) it->second.hinted = it->second.hinted || choice.hinted;
      }
    }
    pango_item_free(item);
  }
  g_list_free(items);
}

bool HasTable(hb_face_t* face, const char* tag) {
  Owned<hb_blob_t, hb_blob_destroy> table(hb_face_reference_table(face, hb_tag_from_string(tag, 4)));
  return hb_blob_get_length(table.get()) > 0;
}

// The cut of `font` holding `characters`, written to `path` through a file
// renamed into place, so a file found there is whole.
bool WriteCut(const FontFile& font, const std::set<gunichar>& characters, const std::string& path) {
  Owned<hb_blob_t, hb_blob_destroy> blob(hb_blob_create_from_file_or_fail(font.path.c_str()));
  if (!blob) return false;
  Owned<hb_face_t, hb_face_destroy> face(hb_face_create(blob.get(), static_cast<unsigned>(font.index)));
  // Bitmaps would be drawn instead of outlines at some sizes, and a variable
  // font's instances are chosen by fontconfig: neither is worth the doubt.
  for (const char* tag : {"EBLC", "CBLC", "sbix", "bloc", "fvar"}) {
    if (HasTable(face.get(), tag)) return false;
  }
  Owned<hb_subset_input_t, hb_subset_input_destroy> input(hb_subset_input_create_or_fail());
  if (!input) return false;
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (gunichar c : characters) hb_set_add(unicodes, c);
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  Owned<hb_face_t, hb_face_destroy> cut(hb_subset_or_fail(face.get(), input.get()));
  if (!cut) return false;
  Owned<hb_blob_t, hb_blob_destroy> bytes(hb_face_reference_blob(cut.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(bytes.get(), &length);
  return length > 0 && g_file_set_contents(path.c_str(), data, length, nullptr);
}

// The file name of the cut of `font` for `characters`: it changes with the
// font file and with the text, so a cut found under it is the right one.
std::string CutName(const FontFile& font, const struct stat& info, const std::set<gunichar>& characters) {
  std::string key = std::string(kCutFormat) + '\n' + font.path + '\n' + std::to_string(font.index) + '\n' +
                    std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
                    std::to_string(info.st_mtim.tv_nsec) + '\n';
  for (gunichar c : characters) {
    char utf8[8];
    key.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
  }
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.data(), static_cast<gssize>(key.size()));
  std::string name = std::string(digest, 32) + ".ttf";
  g_free(digest);
  return name;
}

// Removes what `folder` holds besides `keep`: the cuts of a font or a text
// the program no longer has, and what a write cut short left.
void RemoveOtherCuts(const std::string& folder, const std::string& keep) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir)) {
    if (keep != name) g_unlink((folder + "/" + name).c_str());
  }
  g_dir_close(dir);
}

std::string CssString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FcMarkup(std::string_view text) {
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

}  // namespace

SkinFontCut MakeSkinFontCut(std::string_view text, std::string_view family, const std::string& folder) try {
  if (text.empty() || family.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return {};
  }
  OwnedObject<PangoFontMap> map(pango_cairo_font_map_new());
  std::map<gunichar, Choice> regular, bold;
  ChooseFonts(map.get(), text, family, PANGO_WEIGHT_NORMAL, regular);
  ChooseFonts(map.get(), text, family, PANGO_WEIGHT_BOLD, bold);
  // The characters of each font drawn without hinting in both weights.
  std::map<FontFile, std::set<gunichar>> byFont;
  for (const auto& [c, choice] : regular) {
    auto other = bold.find(c);
    if (choice.font.path.empty() || choice.hinted || c < 0x80 || other == bold.end() ||
        other->second.font != choice.font || other->second.hinted) {
      continue;
    }
    byFont[choice.font].insert(c);
  }
  // One cut: two under one family name would leave the choice between them
  // to fontconfig's weights.
  const FontFile* target = nullptr;
  struct stat info {};
  for (const auto& [font, characters] : byFont) {
    struct stat candidate {};
    if (g_stat(font.path.c_str(), &candidate) != 0 || candidate.st_size < kWorthCutting) continue;
    if (target) return {};
    target = &font;
    info = candidate;
  }
  if (!target) return {};
  const std::set<gunichar>& characters = byFont[*target];
  const std::string name = CutName(*target, info, characters);
  const std::string path = folder + "/" + name;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return {};
  RemoveOtherCuts(folder, name);
  struct stat existing {};
  const bool found = g_stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0;
  if (!found && !WriteCut(*target, characters, path)) return {};
  return {path, std::string(family)};
} catch (const std::exception&) {
  return {};
}

bool UseSkinFontCut(const SkinFontCut& cut, std::string_view defaultFamily) {
  assert(win32::IsMainThread());
  if (cut.path.empty() || cut.family != defaultFamily) return false;
  FcConfig* config = FcConfigGetCurrent();
  // The cut keeps the font's family names, so the rules that fontconfig's
  // configuration has for the font (its hinting) apply to it as well; the
  // family of its own goes first, for the skinned windows to name.
  const std::string rule = "<fontconfig><match target=\"scan\"><test name=\"file\"><string>" + FcMarkup(cut.path) +
                           "</string></test><edit name=\"family\" mode=\"prepend\"><string>" + kSkinCutFamily +
                           "</string></edit></match></fontconfig>";
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse)) return false;
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(cut.path.c_str()))) {
    g_unlink(cut.path.c_str());
    return false;
  }
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
  g_families = CssString(kSkinCutFamily) + ", " + CssString(defaultFamily);
  return true;
}

std::string DefaultFontFamily() {
  assert(win32::IsMainThread());
  gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string family;
  if (name) {
    PangoFontDescription* description = pango_font_description_from_string(name);
    if (const char* value = pango_font_description_get_family(description)) family = value;
    pango_font_description_free(description);
    g_free(name);
  }
  return family;
}

const std::string& SkinFontFamilies() { return g_families; }

}  // namespace dui

// The skinned windows' font cut against the system's font it is cut from:
// the same pixels in both weights, the font still drawing what the cut
// lacks, the cut kept for the next start and made again when it must be.
#include "dui/skin_fonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "win32/window.h"

namespace {

// The loading window's texts, and punctuation of the tables.
constexpr char kText[] = "Talvern企业网银 正在安全启动，请稍候……「確定」";

struct Pixels {
  std::vector<unsigned char> bytes;
  int width = 0;
  bool operator==(const Pixels&) const = default;
};

// `text` drawn black on white as a skinned label draws it: `families` (a
// CSS family list becomes this comma list for pango), `px` pixels, bold or not.
Pixels Draw(const std::string& text, const std::string& families, bool bold, int px) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 2 * px);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, families.c_str());
  pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(description, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  Pixels pixels;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  pixels.bytes.assign(data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  pixels.width = width;
  pango_font_description_free(description);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pixels;
}

// The font files pango draws `text` from.
std::set<std::string> FilesDrawing(const std::string& text, const std::string& families) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoFontDescription* description = pango_font_description_from_string((families + " 14px").c_str());
  pango_context_set_font_description(context, description);
  PangoAttrList* attributes = pango_attr_list_new();
  GList* items = pango_itemize(context, text.c_str(), 0, static_cast<int>(text.size()), attributes, nullptr);
  std::set<std::string> files;
  for (GList* link = items; link; link = link->next) {
    auto* item = static_cast<PangoItem*>(link->data);
    FcChar8* file = nullptr;
    if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(item->analysis.font)), FC_FILE, 0, &file) ==
        FcResultMatch) {
      files.insert(reinterpret_cast<const char*>(file));
    }
    pango_item_free(item);
  }
  g_list_free(items);
  pango_attr_list_unref(attributes);
  pango_font_description_free(description);
  g_object_unref(context);
  return files;
}

struct stat Stat(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

class SkinFontsTest : public testing::Test {
 protected:
  void SetUp() override { win32::InitMainThread(); }
  testing_support::TempDir folder_;
};

TEST_F(SkinFontsTest, TheCutDrawsWhatItsFontDrew) {
  // tools/deps installs WenQuanYi Micro Hei, which fontconfig's rules for it
  // draw without hinting.
  const dui::SkinFontCut cut = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_FALSE(cut.path.empty());
  EXPECT_EQ(cut.family, "Sans");
  EXPECT_LT(Stat(cut.path).st_size, 200 * 1024);
  const std::string outside = "银行龘";  // the last one is not in the cut
  const Pixels regular = Draw(kText, "Sans", false, 14);
  const Pixels bold = Draw(kText, "Sans", true, 28);
  const Pixels mixed = Draw(outside, "Sans", false, 20);
  const std::set<std::string> fontFiles = FilesDrawing(kText, "Sans");

  ASSERT_TRUE(dui::UseSkinFontCut(cut, "Sans"));
  EXPECT_EQ(dui::SkinFontFamilies(), "\"Ridor Skin Text\", \"Sans\"");
  const std::string families = "Ridor Skin Text,Sans";
  EXPECT_EQ(Draw(kText, families, false, 14), regular);
  EXPECT_EQ(Draw(kText, families, true, 28), bold);
  EXPECT_EQ(Draw(outside, families, false, 20), mixed);

  // The Chinese from the cut, the Latin letters from the font they came from.
  std::set<std::string> drawing = FilesDrawing(kText, families);
  EXPECT_TRUE(drawing.count(cut.path));
  for (const auto& file : drawing) EXPECT_TRUE(file == cut.path || fontFiles.count(file)) << file;
  // What the cut lacks still comes from the font.
  drawing = FilesDrawing(outside, families);
  EXPECT_TRUE(drawing.count(cut.path));
  EXPECT_EQ(drawing.size(), 2u);
}

TEST_F(SkinFontsTest, ACutIsKeptAndMadeAgainForAnotherText) {
  const dui::SkinFontCut first = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_FALSE(first.path.empty());
  const struct stat made = Stat(first.path);
  // Left by a write cut short, or by an earlier font.
  testing_support::WriteFile(folder_.File("0123.ttf.4XZ1QA"), "part");
  testing_support::WriteFile(folder_.File("old.ttf"), "old");

  const dui::SkinFontCut again = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  EXPECT_EQ(again.path, first.path);
  const struct stat found = Stat(again.path);
  EXPECT_EQ(found.st_ino, made.st_ino);
  EXPECT_EQ(found.st_mtim.tv_nsec, made.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("0123.ttf.4XZ1QA")));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("old.ttf")));

  const dui::SkinFontCut other = dui::MakeSkinFontCut("正在启动", "Sans", folder_.path());
  ASSERT_FALSE(other.path.empty());
  EXPECT_NE(other.path, first.path);
  EXPECT_FALSE(std::filesystem::exists(first.path));
}

TEST_F(SkinFontsTest, NoCutWhereItCouldDrawOtherwise) {
  struct Case {
    const char* what;
    std::string text;
    std::string folder;
  };
  const Case cases[] = {
      {"Latin only: a small font, drawn with hinting", "Talvern Corporate Banking", folder_.path()},
      {"no text", "", folder_.path()},
      {"not UTF-8", "\xe4\xbc\x81\xff", folder_.path()},
      {"a file where the folder goes", kText, folder_.File("file") + "/sub"},
  };
  testing_support::WriteFile(folder_.File("file"), "x");
  for (const Case& c : cases) {
    EXPECT_TRUE(dui::MakeSkinFontCut(c.text, "Sans", c.folder).path.empty()) << c.what;
  }

  // A cut made for another family than GTK's is not used.
  const dui::SkinFontCut cut = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_FALSE(cut.path.empty());
  EXPECT_FALSE(dui::UseSkinFontCut(cut, "Cantarell"));
  EXPECT_TRUE(dui::SkinFontFamilies().empty());
  EXPECT_TRUE(std::filesystem::exists(cut.path));
}

TEST_F(SkinFontsTest, ACutFontconfigCannotReadIsMadeAgain) {
  const dui::SkinFontCut cut = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_FALSE(cut.path.empty());
  testing_support::WriteFile(cut.path, "not a font");

  const dui::SkinFontCut found = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_EQ(found.path, cut.path);
  EXPECT_FALSE(dui::UseSkinFontCut(found, "Sans"));
  EXPECT_TRUE(dui::SkinFontFamilies().empty());
  EXPECT_FALSE(std::filesystem::exists(cut.path));

  const dui::SkinFontCut made = dui::MakeSkinFontCut(kText, "Sans", folder_.path());
  ASSERT_EQ(made.path, cut.path);
  EXPECT_TRUE(dui::UseSkinFontCut(made, "Sans"));
}

}  // namespace

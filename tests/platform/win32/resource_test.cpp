/*
 * Tests the resource registry. Lookups match a numeric identifier or a name together with a type,
 * and both type and name are compared without regard to case. A table registered later hides an
 * equal entry in an earlier one, and truncation drops tables back to a given count.
 */
#include "win32/resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char kOne[] = {1, 2, 3};
const unsigned char kTwo[] = {9};
const unsigned char kNamed[] = {'x', 'm', 'l'};

TEST(ResourceTest, FindsByTypeAndIdentifierAndLaterTablesWin) {
  // Tables from other tests may already be registered, so truncation goes back to this count and
  // not to zero.
  const std::size_t before = win32::ResourceTableCount();
  const win32::ResourceEntry base[] = {
      {L"LANG", 135, L"", kOne, sizeof kOne},
      {L"ZIPRES", 0, L"Skin.XML", kNamed, sizeof kNamed},
  };
  const win32::ResourceEntry overlay[] = {{L"LANG", 135, L"", kTwo, sizeof kTwo}};
  win32::RegisterResources(base);

  // The type is written "lang" but matches "LANG".
  auto found = win32::FindResource(135, L"lang");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 3u);
  EXPECT_FALSE(win32::FindResource(136, L"LANG").has_value());
  EXPECT_FALSE(win32::FindResource(135, L"UKEY").has_value());
  // The name matches "Skin.XML" in any case.
  auto named = win32::FindResource(L"skin.xml", L"ZIPRES");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(std::string(named->begin(), named->end()), "xml");
  EXPECT_FALSE(win32::FindResource(0, L"ZIPRES").has_value()) << "numbers never match names";

  win32::RegisterResources(overlay);
  EXPECT_EQ(win32::FindResource(135, L"LANG")->size(), 1u);
  // Keeping before + 1 tables drops only the overlay, so the 3-byte base entry shows again.
  win32::TruncateResourceTables(before + 1);
  EXPECT_EQ(win32::FindResource(135, L"LANG")->size(), 3u);
  win32::TruncateResourceTables(before);
}

}  // namespace

// Device paths made from what a device reports: the fixed-width fields cut,
// trimmed and joined as the keys' vendors' system writes them.
#include "usbkey/device_interface_path.h"

#include <gtest/gtest.h>

namespace {

using usbkey::DeviceIdentity;
using usbkey::DeviceInterfacePath;
using usbkey::InterfaceClass;

// Suffixes appended to the path for the CD-ROM and the smart-card reader interface classes.
constexpr wchar_t kCdRom[] = L"#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr wchar_t kReader[] = L"#{50dd5230-ba8a-11d1-bf5d-0000f805f530}";

// One device's reported fields, the class asked for, and the whole path expected.
struct Case {
  const char* name;
  InterfaceClass interfaceClass;
  DeviceIdentity identity;
  std::wstring expected;
};

// Vendor, product and revision are cut to 8, 16 and 4 characters, then trailing blanks are
// trimmed, other blanks and unsafe bytes become "_", and all is lower-cased; serial and logical
// unit follow the "#".
TEST(DeviceInterfacePathTest, FieldsAreCutTrimmedJoinedAndLowerCase) {
  // The reader case still has "cdrom" in the middle; only the suffix follows the class. An empty
  // serial becomes "0", and the two bytes of "\xC3\xA9" give two underscores.
  const Case cases[] = {
      {"padded inquiry texts",
       InterfaceClass::kCdRom,
       {"FT      ", "IS3KKEYE76515F0 ", "1.00", "A1B2", 0},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_1.00#a1b2&0") + kCdRom},
      {"inner blanks become underscores",
       InterfaceClass::kCdRom,
       {"JANSH", "ET OKEY157CD443", "1.00", "7", 1},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_jansh&prod_et_okey157cd443&rev_1.00#7&1") + kCdRom},
      {"longer texts are cut to 8, 16 and 4",
       InterfaceClass::kCdRom,
       {"VENDORNAMELONG", "PRODUCT NAME THAT IS LONG", "1.0045", "S", 0},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_vendorna&prod_product_name_tha&rev_1.00#s&0") + kCdRom},
      {"a blank cut off at the width is trimmed",
       InterfaceClass::kCdRom,
       {"USBDISK X", "COMPOSITE TOKEN", "1.00", "", 0},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_usbdisk&prod_composite_token&rev_1.00#0&0") + kCdRom},
      {"the reader's class",
       InterfaceClass::kSmartCardReader,
       {"FT", "IS3KKEYE76515F0", "1.00", "9", 0},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_1.00#9&0") + kReader},
      {"separators and control bytes from a device become underscores",
       InterfaceClass::kCdRom,
       {"A#B\\C", "M\x01N\xC3\xA9", "1.00", "x#y", 0},
       std::wstring(L"\\\\?\\usbstor#cdrom&ven_a_b_c&prod_m_n__&rev_1.00#x_y&0") + kCdRom},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceInterfacePath(c.interfaceClass, c.identity), c.expected) << c.name;
  }
}

// DecodeUdevText turns each "\x" with two hex digits into its byte; a short or non-hex escape
// stays as written.
TEST(DeviceInterfacePathTest, UdevEscapesAreDecoded) {
  EXPECT_EQ(usbkey::DecodeUdevText("FT\\x20\\x20"), "FT  ");
  EXPECT_EQ(usbkey::DecodeUdevText("a\\x2fb"), "a/b");
  EXPECT_EQ(usbkey::DecodeUdevText("broken\\x2"), "broken\\x2");
  EXPECT_EQ(usbkey::DecodeUdevText("not\\xzz"), "not\\xzz");
}

}  // namespace

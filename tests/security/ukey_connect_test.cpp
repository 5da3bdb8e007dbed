// USB-key presence against fake keys of umockdev: each type's prefix, the
// comparison of the first prefix-length characters (case-sensitive), the
// last match winning, and the order in which the types are asked.
#include "security/ukey_connect.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fake_usb_keys.h"

namespace {

using testing_support::FakeKeyTexts;
using testing_support::FakeUsbKeys;

// Texts padded to 8 and 16 characters; kOther matches none of the prefixes.
const FakeKeyTexts kFt{"FT      ", "IS3KKEYE76515F0 ", "1.00", "F1"};
const FakeKeyTexts kJs{"JANSH   ", "ET OKEY157CD443 ", "1.00", "J1"};
const FakeKeyTexts kWdc{"USBDISK ", "COMPOSITE TOKEN ", "1.00", "W1"};
const FakeKeyTexts kOther{"Generic ", "USB CD-ROM      ", "1.00", "G1"};
// Interface-class suffixes that end a found path, telling a CD-ROM match from a reader match
// below.
constexpr wchar_t kCdRomClass[] = L"#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr wchar_t kReaderClass[] = L"#{50dd5230-ba8a-11d1-bf5d-0000f805f530}";

class UkeyConnectTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FakeUsbKeys::Available()) GTEST_SKIP() << "not under umockdev-wrapper";
    // The fake keys are created only after the umockdev check passes, which is why keys_ is
    // optional.
    keys_.emplace();
  }
  std::optional<FakeUsbKeys> keys_;
};

TEST_F(UkeyConnectTest, EachTypesDriveMatchesItsPrefixOnly) {
  const FakeKeyTexts* texts[] = {&kFt, &kJs, &kWdc};
  // Each key type is plugged alone and every prefix is asked about it. Only the matching prefix
  // returns 1 and fills found with its path. The others return 0 and reset found from stale to
  // empty.
  for (std::size_t plugged = 0; plugged < kUkeyPrefixes.size(); ++plugged) {
    const std::string drive = keys_->PlugCdRom(*texts[plugged]);
    for (std::size_t asked = 0; asked < kUkeyPrefixes.size(); ++asked) {
      std::wstring found = L"stale";
      const int result = CUkeyConnect::CheckUkeyDevice(found, kUkeyPrefixes[asked].prefix);
      EXPECT_EQ(result, plugged == asked ? 1 : 0) << plugged << " asked " << asked;
      if (plugged == asked) {
        EXPECT_EQ(found.substr(0, std::wstring(kUkeyPrefixes[asked].prefix).size()), kUkeyPrefixes[asked].prefix);
        EXPECT_TRUE(found.ends_with(kCdRomClass));
      } else {
        EXPECT_EQ(found, L"");
      }
    }
    EXPECT_TRUE(CUkeyConnect::AnyUkeyPresent());
    keys_->Unplug(drive);
  }
  // Once each drive has been unplugged again, no key is present.
  EXPECT_FALSE(CUkeyConnect::AnyUkeyPresent());
}

TEST_F(UkeyConnectTest, PrefixComparison) {
  keys_->PlugCdRom(kFt);
  struct Case {
    const char* name;
    std::wstring prefix;
    int expected;
  };
  const std::wstring ft = kUkeyPrefixes[0].prefix;
  // The comparison is case-sensitive, and a 20-character prefix still matches. A text longer than
  // the path fails, as does another revision, and an empty prefix matches any path.
  const Case cases[] = {
      {"the whole prefix", ft, 1},
      {"a shorter prefix", ft.substr(0, 20), 1},
      {"upper case", L"\\\\?\\USBSTOR#CDROM&VEN_FT", 0},
      {"a longer text than the path", ft + L"#f1&0" + kCdRomClass + L"#more", 0},
      {"another revision", L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_2.00", 0},
      {"an empty prefix matches any path", L"", 1},
  };
  for (const Case& c : cases) {
    std::wstring found;
    EXPECT_EQ(CUkeyConnect::CheckUkeyDevice(found, c.prefix), c.expected) << c.name;
  }
}

TEST_F(UkeyConnectTest, TheReaderAskedLastWins) {
  keys_->PlugReader({"FT", "IS3KKEYE76515F0", "0100", "R9"});
  keys_->PlugCdRom(kFt);
  std::wstring found;
  ASSERT_EQ(CUkeyConnect::CheckUkeyDevice(found, kUkeyPrefixes[0].prefix), 1);
  // Both FT devices match, and found ends up holding the reader's path, with its serial lowercased
  // to r9.
  EXPECT_EQ(found, std::wstring(kUkeyPrefixes[0].prefix) + L"#r9&0" + kReaderClass);
}

TEST_F(UkeyConnectTest, AnotherDriveIsNoKey) {
  keys_->PlugCdRom(kOther);
  // A generic CD-ROM and a disk carrying FT's texts together still count as no key.
  keys_->PlugDisk({"FT      ", "IS3KKEYE76515F0 ", "1.00", "D1"});
  EXPECT_FALSE(CUkeyConnect::AnyUkeyPresent());
}

}  // namespace

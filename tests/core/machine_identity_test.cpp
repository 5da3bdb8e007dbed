// The fingerprint and the network card's address from a sysfs fixture of two
// Ethernet cards, a virtual adapter, the loopback device and a SATA disk.
#include "core/machine_identity.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "core/finger_mark.h"
#include "core/os_info.h"
#include "core/win_os_version.h"
#include "support/temp_dir.h"
#include "win32/disk_identify.h"
#include "win32/network_adapters.h"
#include "win32/os_version.h"

using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// Hashes the bytes of text with SHA-1 and spells the 20-byte digest as 40 upper-case hex digits,
// the form the fingerprint is compared in.
std::string Sha1Upper(const std::string& text) {
  unsigned char digest[20];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  char hex[41];
  // Each call writes two digits and a terminator at 2*i. The next pair overwrites that terminator,
  // and the last one lands in hex[40], so the buffer ends NUL-terminated.
  for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
  return hex;
}

// Builds a sysfs-like tree in a temporary folder and points the network and disk readers at it. It
// also gives enp3s0 and lo their IPv4 lists. The destructor clears both sources and the kept
// fingerprint, so no test sees another's machine.
class MachineFixture {
 public:
  MachineFixture() {
    win32::SetNetworkSourceForTesting(dir_.path() + "/sys/class/net",
                                      {{"enp3s0", {"192.168.7.20", "10.0.0.2"}}, {"lo", {"127.0.0.1"}}});
    win32::SetDiskRootForTesting(dir_.path());
    // Cleared only after the sources point at this tree, so a fingerprint kept from an earlier
    // test is not reused.
    ResetMachineFingerprintForTesting();
    fs::create_directories(dir_.path() + "/sys/class/net");
    fs::create_directories(dir_.path() + "/sys/block");
  }
  ~MachineFixture() {
    win32::SetNetworkSourceForTesting("");
    win32::SetDiskRootForTesting("");
    ResetMachineFingerprintForTesting();
  }

  // An adapter whose class/net entry links to `device` (relative to sys/).
  void AddAdapter(const std::string& name, int index, int arpType, const std::string& mac, const std::string& device) {
    const std::string folder = dir_.path() + "/sys/" + device + "/net/" + name;
    fs::create_directories(folder);
    WriteFile(folder + "/type", std::to_string(arpType) + "\n");
    WriteFile(folder + "/ifindex", std::to_string(index) + "\n");
    WriteFile(folder + "/address", mac + "\n");
    // Only non-virtual adapters get a device link. From sys/<device>/net/<name>/device, "../.."
    // resolves to sys/<device>, the card's own folder.
    if (device.rfind("devices/virtual", 0) != 0) fs::create_symlink("../..", folder + "/device");
    // From sys/class/net, "../../" climbs back to sys/, so the entry resolves to
    // sys/<device>/net/<name> wherever the temporary folder lies.
    fs::create_symlink("../../" + device + "/net/" + name, dir_.path() + "/sys/class/net/" + name);
  }
  void AddPciDevice(const std::string& device, const std::string& vendor, const std::string& id) {
    const std::string folder = dir_.path() + "/sys/" + device;
    fs::create_directories(dir_.path() + "/sys/bus/pci");
    fs::create_directories(folder);
    WriteFile(folder + "/vendor", vendor + "\n");
    WriteFile(folder + "/device", id + "\n");
    // The subsystem link is made relative, as in real sysfs, so it names sys/bus/pci from inside
    // the device folder.
    fs::create_symlink(fs::relative(dir_.path() + "/sys/bus/pci", folder), folder + "/subsystem");
  }
  void AddDisk(const std::string& name, const std::string& device) {
    fs::create_directories(dir_.path() + "/sys/" + device + "/block/" + name + "/device");
    // From sys/block, "../" reaches sys/, so sys/block/<name> resolves to the disk's folder under
    // its device path.
    fs::create_symlink("../" + device + "/block/" + name, dir_.path() + "/sys/block/" + name);
  }
  std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }

 private:
  TempDir dir_;
};

// 256 IDENTIFY words as libata prints them, with the serial field (words
// 10-19) holding "  WD-WX1 2AB34" blank-padded, each word's bytes swapped.
std::string IdentifyText(const std::string& serialField) {
  // The serial field is padded or cut to exactly 20 characters, which is 10 words.
  std::string field = serialField;
  field.resize(20, ' ');
  std::string text;
  for (int i = 0; i < 256; ++i) {
    // Words outside the serial field get 0x0040 plus their index, e.g. word 0 is "0040" and word 9
    // is "0049", so none of them is zero.
    unsigned word = 0x0040 + static_cast<unsigned>(i);
    if (i >= 10 && i < 20) {
      // The even character goes in the high byte. For "  WD-WX1 2AB34", word 10 is the two blanks,
      // 0x2020, and word 11 is 'W','D', 0x5744.
      word = static_cast<unsigned char>(field[2 * (i - 10)]) << 8 | static_cast<unsigned char>(field[2 * (i - 10) + 1]);
    }
    char hex[6];
    std::snprintf(hex, sizeof hex, "%04x", word);
    text += hex;
    // Eight words per line, separated by blanks, with a newline after every eighth.
    text += (i % 8 == 7) ? "\n" : " ";
  }
  return text;
}

// lo and docker0 hang off devices/virtual, and eno1 (ifindex 2) and enp3s0 (ifindex 4) off PCI
// cards. sda sits under an ata3 host path, and the IDENTIFY text goes in class/ata_device/dev3.0.
// loop0 is virtual.
void BuildMachine(MachineFixture& m) {
  const std::string pci1 = "devices/pci0000:00/0000:00:1f.6";
  const std::string pci2 = "devices/pci0000:00/0000:03:00.0";
  m.AddPciDevice(pci1, "0x8086", "0x15b8");
  m.AddPciDevice(pci2, "0x10ec", "0x8168");
  m.AddAdapter("lo", 1, 772, "00:00:00:00:00:00", "devices/virtual");
  m.AddAdapter("eno1", 2, 1, "a4:bb:6d:01:02:03", pci1);
  m.AddAdapter("docker0", 3, 1, "02:42:ac:11:00:02", "devices/virtual");
  m.AddAdapter("enp3s0", 4, 1, "00:e0:4c:68:0a:0b", pci2);
  const std::string ata = "devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0";
  m.AddDisk("sda", ata);
  m.AddDisk("loop0", "devices/virtual");
  fs::create_directories(m.Path("sys/class/ata_device/dev3.0"));
  WriteFile(m.Path("sys/class/ata_device/dev3.0/id"), IdentifyText("  WD-WX1 2AB34"));
}

TEST(MachineIdentityTest, FingerprintFromEthernetCardsAndDiskSerial) {
  MachineFixture m;
  BuildMachine(m);
  CFingerMark mark;
  // Only the two PCI-backed cards appear, in ifindex order, upper-cased without colons and joined
  // by a comma.
  EXPECT_EQ(mark.GetMacAddress(), L"A4BB6D010203,00E04C680A0B");
  EXPECT_EQ(mark.GetDiskSerial(), L"WD-WX12AB34");
  // Traced: the address list, a dash, then the serial with its blanks removed, hashed.
  const std::string expected = Sha1Upper("A4BB6D010203,00E04C680A0B-WD-WX12AB34");
  EXPECT_EQ(GetMachineFingerprint(), std::wstring(expected.begin(), expected.end()));
}

TEST(MachineIdentityTest, FingerprintIsKeptForTheProcess) {
  MachineFixture m;
  BuildMachine(m);
  const std::wstring first = GetMachineFingerprint();
  // The entry is removed after the first call, and the unchanged answer shows the value is kept
  // until ResetMachineFingerprintForTesting.
  fs::remove(m.Path("sys/class/net/eno1"));
  EXPECT_EQ(GetMachineFingerprint(), first);
}

// Worked out ahead on a thread of its own, while the caller asks for it too:
// both give the same fingerprint, and the kept one is it.
TEST(MachineIdentityTest, APreparedFingerprintIsTheSameAsOneAskedFor) {
  MachineFixture m;
  BuildMachine(m);
  // Starts the work ahead of time; the GetMachineFingerprint call right after it may overlap that
  // work.
  PrepareMachineFingerprint();
  const std::string expected = Sha1Upper("A4BB6D010203,00E04C680A0B-WD-WX12AB34");
  EXPECT_EQ(GetMachineFingerprint(), std::wstring(expected.begin(), expected.end()));
  // The thread is done long before this (a millisecond), before the next test resets it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(GetMachineFingerprint(), std::wstring(expected.begin(), expected.end()));
}

TEST(MachineIdentityTest, SerialAttributeServesWhenLibataHasNoBlock) {
  MachineFixture m;
  m.AddDisk("nvme0n1", "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0");
  // The interior blank and the trailing blanks and newline are all dropped from the serial
  // attribute.
  WriteFile(m.Path("sys/block/nvme0n1/device/serial"), "S4EWNX0N 123456     \n");
  EXPECT_EQ(CFingerMark().GetDiskSerial(), L"S4EWNX0N123456");
  // No adapters, no disk IDENTIFY: the SHA-1 of the serial after a dash.
  const std::string expected = Sha1Upper("-S4EWNX0N123456");
  EXPECT_EQ(GetMachineFingerprint(), std::wstring(expected.begin(), expected.end()));
}

TEST(MachineIdentityTest, NoSourcesGiveTheHashOfADash) {
  MachineFixture m;
  // With no adapters and no disk, both parts are empty and only the joining dash is hashed.
  const std::string expected = Sha1Upper("-");
  EXPECT_EQ(GetMachineFingerprint(), std::wstring(expected.begin(), expected.end()));
}

TEST(MachineIdentityTest, OnlyEightAddressesCount) {
  MachineFixture m;
  const std::string pci = "devices/pci0000:00/0000:00:1c.0";
  // Nine adapters eth0 to eth8, each on its own device folder, with addresses ending 00 to 08.
  for (int i = 0; i < 9; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:22:33:44:%02x", i);
    m.AddAdapter("eth" + std::to_string(i), 10 + i, 1, mac, pci + "/eth" + std::to_string(i));
  }
  const std::wstring text = CFingerMark().GetMacAddress();
  // Eight addresses of 12 digits plus seven commas make 103 characters. The last one kept ends in
  // 07, so eth8's address is left out.
  EXPECT_EQ(text.size(), 8u * 12 + 7);
  EXPECT_EQ(text.substr(text.size() - 12), L"001122334407");
}

TEST(MachineIdentityTest, IpMacJsonNamesTheFirstPciCard) {
  MachineFixture m;
  BuildMachine(m);
  // eno1 has no IPv4 address; Windows shows 0.0.0.0 for it.
  EXPECT_EQ(GetIpMacJson(), L"{\"IP\":\"0.0.0.0\",\"MAC\":\"A4-BB-6D-01-02-03\"}");
  // With eno1's entry gone, enp3s0 is the first PCI card. Its IP is the first of the two addresses
  // the fixture gave it, and its MAC is written with dashes.
  fs::remove(m.Path("sys/class/net/eno1"));
  EXPECT_EQ(GetIpMacJson(), L"{\"IP\":\"192.168.7.20\",\"MAC\":\"00-E0-4C-68-0A-0B\"}");
}

// A virtual machine's network card: the interface belongs to a virtio device
// whose parent is the PCI card, and Windows sees that PCI card.
TEST(MachineIdentityTest, IpMacJsonNamesAVirtualMachinesVirtioCard) {
  MachineFixture m;
  const std::string pci = "devices/pci0000:00/0000:00:03.0";
  m.AddPciDevice(pci, "0x1af4", "0x1000");
  fs::create_directories(m.Path("sys/bus/virtio"));
  fs::create_directories(m.Path("sys/" + pci + "/virtio0"));
  // From sys/<pci>/virtio0, four "../" steps reach sys/, so subsystem names sys/bus/virtio.
  fs::create_symlink("../../../../bus/virtio", m.Path("sys/" + pci + "/virtio0/subsystem"));
  m.AddAdapter("lo", 1, 772, "00:00:00:00:00:00", "devices/virtual");
  // The adapter's device folder is virtio0, whose parent folder is the PCI device made above.
  m.AddAdapter("enp3s0", 2, 1, "52:54:00:12:34:56", pci + "/virtio0");
  EXPECT_EQ(GetIpMacJson(), L"{\"IP\":\"192.168.7.20\",\"MAC\":\"52-54-00-12-34-56\"}");
  EXPECT_EQ(CFingerMark().GetMacAddress(), L"525400123456");
}

TEST(MachineIdentityTest, IpMacJsonWithoutPciCardIsEmpty) {
  MachineFixture m;
  m.AddAdapter("veth1", 5, 1, "02:00:00:00:00:01", "devices/virtual");
  // Only a virtual adapter exists, so no card qualifies and both fields are empty strings.
  EXPECT_EQ(GetIpMacJson(), L"{\"IP\":\"\",\"MAC\":\"\"}");
}

TEST(OsInfoTest, CompatibilityProfile) {
  // A key already present is left as it is, while an empty map gets "1" for is64bit.
  std::map<std::string, std::string> info{{"is64bit", "kept"}};
  GetOSInfo(info);
  EXPECT_EQ(info["OSVerNum"], "10.0.19045");
  EXPECT_EQ(info["is64bit"], "kept");
  EXPECT_EQ(info["OSVerInfo"], "Windows 10");
  std::map<std::string, std::string> fresh;
  GetOSInfo(fresh);
  EXPECT_EQ(fresh["is64bit"], "1");
  EXPECT_TRUE(IsOSVersion(10, 0, 0));
  EXPECT_TRUE(IsOSVersion(0x1000A, 0, 0));  // 16-bit comparison
  EXPECT_FALSE(IsOSVersion(6, 1, 1));
  CWinOSVersion version;
  version.GetOSVersion();
  EXPECT_EQ(version.m_osCode, CWinOSVersion::Win10);
  EXPECT_TRUE(CWinOSVersion::IsWow64());
}

TEST(OsInfoTest, FsRedirectionIsPerThread) {
  // Turning redirection off affects the calling thread only, so a fresh thread still sees it on.
  // Passing 1 turns it back on so later tests on this thread are unaffected.
  EXPECT_TRUE(CWinOSVersion::EnableFsRedirection(0));
  EXPECT_FALSE(win32::IsWow64FsRedirectionEnabled());
  std::thread([] { EXPECT_TRUE(win32::IsWow64FsRedirectionEnabled()); }).join();
  CWinOSVersion::EnableFsRedirection(1);
  EXPECT_TRUE(win32::IsWow64FsRedirectionEnabled());
}

}  // namespace

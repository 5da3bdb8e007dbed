// The adapters as a fake sysfs describes them: which are PCI cards to
// Windows, and with which PnP instance id.
#include "win32/network_adapters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

class FakeSysfs {
 public:
  FakeSysfs() {
    for (const char* bus : {"pci", "virtio", "usb", "platform"}) fs::create_directories(Sys("bus/") + bus);
    fs::create_directories(Sys("class/net"));
    win32::SetNetworkSourceForTesting(Sys("class/net"), {{"ens3", {"10.0.2.15"}}});
  }
  ~FakeSysfs() { win32::SetNetworkSourceForTesting(""); }

  // A device folder (relative to sys/) on `bus`, with the given attribute files.
  void AddDevice(const std::string& device, const std::string& bus,
                 std::initializer_list<std::pair<const char*, const char*>> files = {}) {
    const std::string folder = Sys(device);
    fs::create_directories(folder);
    fs::create_symlink(fs::relative(Sys("bus/" + bus), folder), folder + "/subsystem");
    for (const auto& [name, text] : files) WriteFile(folder + "/" + name, std::string(text) + "\n");
  }
  // An Ethernet interface of `device` (relative to sys/), linked from class/net.
  void AddEthernet(const std::string& name, int index, const std::string& device) {
    const std::string folder = Sys(device + "/net/" + name);
    fs::create_directories(folder);
    WriteFile(folder + "/type", "1\n");
    WriteFile(folder + "/ifindex", std::to_string(index) + "\n");
    WriteFile(folder + "/address", "52:54:00:12:34:5" + std::to_string(index) + "\n");
    if (device.rfind("devices/virtual", 0) != 0) fs::create_symlink("../..", folder + "/device");
    fs::create_symlink(fs::relative(folder, Sys("class/net")), Sys("class/net/" + name));
  }

 private:
  std::string Sys(const std::string& relative) const { return dir_.path() + "/sys/" + relative; }
  TempDir dir_;
};

TEST(NetworkAdaptersTest, PciCardsAndTheirFunctionsHaveAPciInstanceId) {
  FakeSysfs sys;
  // A card that tells its subsystem and revision, as the kernel does.
  sys.AddDevice("devices/pci0000:00/0000:00:1f.6", "pci",
                {{"vendor", "0x8086"},
                 {"device", "0x15b8"},
                 {"subsystem_vendor", "0x1043"},
                 {"subsystem_device", "0x8672"},
                 {"revision", "0x00"}});
  sys.AddEthernet("eno1", 2, "devices/pci0000:00/0000:00:1f.6");
  // The virtio network card of a virtual machine: the interface belongs to
  // the virtio device, which is a function of the PCI card above it.
  sys.AddDevice("devices/pci0000:00/0000:00:03.0", "pci",
                {{"vendor", "0x1af4"},
                 {"device", "0x1000"},
                 {"subsystem_vendor", "0x1af4"},
                 {"subsystem_device", "0x0001"},
                 {"revision", "0x00"}});
  sys.AddDevice("devices/pci0000:00/0000:00:03.0/virtio0", "virtio");
  sys.AddEthernet("ens3", 3, "devices/pci0000:00/0000:00:03.0/virtio0");
  // A card whose kernel tells only vendor and device.
  sys.AddDevice("devices/pci0000:00/0000:03:00.0", "pci", {{"vendor", "0x10ec"}, {"device", "0x8168"}});
  sys.AddEthernet("enp3s0", 4, "devices/pci0000:00/0000:03:00.0");
  // virtio over memory-mapped I/O: no PCI card anywhere.
  sys.AddDevice("devices/platform/a003e00.virtio_mmio", "platform");
  sys.AddDevice("devices/platform/a003e00.virtio_mmio/virtio1", "virtio");
  sys.AddEthernet("eth1", 5, "devices/platform/a003e00.virtio_mmio/virtio1");
  // A USB adapter sits below a PCI controller too, but is a USB device.
  sys.AddDevice("devices/pci0000:00/0000:00:14.0", "pci", {{"vendor", "0x8086"}, {"device", "0xa36d"}});
  sys.AddDevice("devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb");
  sys.AddEthernet("enx00e04c", 6, "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");
  sys.AddEthernet("docker0", 7, "devices/virtual");

  struct Case {
    const char* name;
    const char* pnpId;
  } cases[] = {
      {"eno1", "PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00\\0000:00:1f.6"},
      {"ens3", "PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4&REV_00\\0000:00:03.0"},
      {"enp3s0", "PCI\\VEN_10EC&DEV_8168\\0000:03:00.0"},
      {"eth1", ""},
      {"enx00e04c", ""},
      {"docker0", ""},
  };
  std::vector<win32::IP_ADAPTER_INFO> adapters;
  ASSERT_EQ(win32::GetAdaptersInfo(adapters), win32::ERROR_SUCCESS_);
  ASSERT_EQ(adapters.size(), std::size(cases));
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    EXPECT_EQ(adapters[i].AdapterName, cases[i].name);
    EXPECT_EQ(adapters[i].PnpInstanceId, cases[i].pnpId) << cases[i].name;
    EXPECT_EQ(adapters[i].Type, win32::MIB_IF_TYPE_ETHERNET) << cases[i].name;
  }
  EXPECT_EQ(adapters[1].IpAddressList, std::vector<std::string>{"10.0.2.15"});
  EXPECT_EQ(adapters[1].Description, "Ethernet Adapter (ens3)");
}

}  // namespace

/*
 * Builds the Windows adapter list from sysfs. GetAdaptersInfo copies the data source under the
 * mutex: either the machine's /sys/class/net with getifaddrs, or the test folder with the test's
 * addresses. ReadAdapter then turns each interface folder into an IP_ADAPTER_INFO with a type, a
 * description and, for devices outside /sys/devices/virtual, a PCI PnP id. IPv4 addresses are
 * joined by interface name, and the list is ordered by the kernel's ifindex.
 */
#include "win32/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace win32 {
namespace {

namespace fs = std::filesystem;

// Guards the two test sources below; GetAdaptersInfo copies them under it and reads sysfs after
// releasing it.
std::mutex g_sourceMutex;
std::string g_classNetFolder;  // empty: the machine's
// Per interface name, the IPv4 addresses used instead of getifaddrs while a test folder is set.
std::map<std::string, std::vector<std::string>> g_testIpv4;

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Takes two hex digits every three characters, so "00:1a:2b" (size 8) is read at 0, 3 and 6 into
// {0x00, 0x1A, 0x2B}; an empty text gives no bytes.
std::vector<unsigned char> ParseMac(const std::string& text) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<unsigned char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

// Every IPv4 address of each interface, in getifaddrs order; entries with no address or another
// family are skipped, and a failing getifaddrs gives an empty map, so every adapter then reports
// 0.0.0.0.
std::map<std::string, std::vector<std::string>> MachineIpv4() {
  std::map<std::string, std::vector<std::string>> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    result[it->ifa_name].push_back(text);
  }
  freeifaddrs(list);
  return result;
}

// The subsystem link ends in the bus name (.../bus/pci gives "pci"); a missing link yields an
// empty path and so false.
bool OnBus(const fs::path& device, const char* bus) {
  std::error_code ec;
  return fs::read_symlink(device / "subsystem", ec).filename() == bus;
}

// "0x8086" as Windows writes the number in an id: upper-case hex, no prefix.
std::string HexField(const fs::path& device, const char* file) {
  std::string text = ReadFirstLine(device / file);
  if (text.rfind("0x", 0) == 0) text.erase(0, 2);
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

// Buses whose devices are a function of the PCI card above them: Windows
// sees the PCI card itself (a virtual machine's virtio network card is a PCI
// card there, with its PCI id).
constexpr const char* kPciTransports[] = {"virtio"};

// The PCI card that is the adapter: the device itself, or the parent of a
// transport's device. A USB adapter, though below a PCI controller too, is a
// USB device and has none.
std::optional<fs::path> PciCardOf(const fs::path& link) {
  std::error_code ec;
  // Resolves the class/net device link to its real folder, whose parent is the card for a
  // transport device; a link that cannot be resolved has no card.
  const fs::path device = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  if (OnBus(device, "pci")) return device;
  for (const char* transport : kPciTransports) {
    if (OnBus(device, transport) && OnBus(device.parent_path(), "pci")) return device.parent_path();
  }
  return std::nullopt;
}

std::string PnpInstanceIdOf(const fs::path& device) {
  const std::optional<fs::path> card = PciCardOf(device);
  if (!card) return "";
  std::string id = "PCI\\VEN_" + HexField(*card, "vendor") + "&DEV_" + HexField(*card, "device");
  const std::string subVendor = HexField(*card, "subsystem_vendor");
  const std::string subDevice = HexField(*card, "subsystem_device");
  const std::string revision = HexField(*card, "revision");
  // Windows puts the subsystem device id before its vendor: subsystem_device 0x0001 and
  // subsystem_vendor 0x1af4 give SUBSYS_00011AF4.
  if (!subVendor.empty() && !subDevice.empty()) id += "&SUBSYS_" + subDevice + subVendor;
  if (!revision.empty()) id += "&REV_" + revision;
  return id + "\\" + card->filename().string();
}

bool ReadAdapter(const fs::path& entry, IP_ADAPTER_INFO& adapter, int& index) {
  std::error_code ec;
  const std::string name = entry.filename().string();
  const std::string type = ReadFirstLine(entry / "type");
  const std::string address = ReadFirstLine(entry / "address");
  // A folder without a readable type file is not taken as an interface.
  if (type.empty()) return false;
  // A missing ifindex reads as 0 and sorts first.
  index = std::atoi(ReadFirstLine(entry / "ifindex").c_str());
  const std::string real = fs::canonical(entry, ec).string();
  // An interface the kernel places under /devices/virtual/ gets the "Virtual " prefix and no PnP
  // id.
  const bool isVirtual = real.find("/devices/virtual/") != std::string::npos;
  adapter.AdapterName = name;
  adapter.Address = ParseMac(address);
  const int arpType = std::atoi(type.c_str());
  if (arpType == ARPHRD_LOOPBACK) {
    adapter.Type = MIB_IF_TYPE_LOOPBACK;
    adapter.Description = "Software Loopback Interface 1";
  } else if (arpType == ARPHRD_ETHER) {
    const bool wireless = fs::exists(entry / "wireless", ec) || fs::exists(entry / "phy80211", ec);
    adapter.Type = wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
    adapter.Description = std::string(isVirtual ? "Virtual " : "") +
                          (wireless ? "Wireless Network Adapter (" : "Ethernet Adapter (") + name + ")";
  } else {
    adapter.Type = MIB_IF_TYPE_OTHER;
    adapter.Description = std::string(isVirtual ? "Virtual " : "") + "Network Adapter (" + name + ")";
  }
  if (!isVirtual) adapter.PnpInstanceId = PnpInstanceIdOf(entry / "device");
  return true;
}

}  // namespace

DWORD GetAdaptersInfo(std::vector<IP_ADAPTER_INFO>& adapters) {
  std::string folder;
  std::map<std::string, std::vector<std::string>> ipv4;
  {
    std::lock_guard lock(g_sourceMutex);
    folder = g_classNetFolder.empty() ? "/sys/class/net" : g_classNetFolder;
    // A test folder always comes with the test's addresses, even an empty map, never with the
    // machine's.
    ipv4 = g_classNetFolder.empty() ? MachineIpv4() : g_testIpv4;
  }
  std::vector<std::pair<int, IP_ADAPTER_INFO>> found;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields no entries, so the call answers
  // ERROR_NO_DATA_.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    IP_ADAPTER_INFO adapter;
    int index = 0;
    if (!ReadAdapter(entry.path(), adapter, index)) continue;
    adapter.IpAddressList = ipv4[adapter.AdapterName];
    if (adapter.IpAddressList.empty()) adapter.IpAddressList.push_back("0.0.0.0");
    found.emplace_back(index, std::move(adapter));
  }
  // Equal indexes keep directory order, for example two folders whose ifindex both read as 0.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  adapters.clear();
  for (auto& [index, adapter] : found) adapters.push_back(std::move(adapter));
  return adapters.empty() ? ERROR_NO_DATA_ : ERROR_SUCCESS_;
}

void SetNetworkSourceForTesting(const std::string& classNetFolder,
                                std::map<std::string, std::vector<std::string>> ipv4) {
  std::lock_guard lock(g_sourceMutex);
  g_classNetFolder = classNetFolder;
  g_testIpv4 = std::move(ipv4);
}

}  // namespace win32

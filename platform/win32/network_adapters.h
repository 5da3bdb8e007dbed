#pragma once
// GetAdaptersInfo: the machine's network adapters, read from the kernel's
// sysfs (class/net) in interface-index order, with their IPv4 addresses.
// Windows facts are derived from what the kernel says: an ARPHRD_ETHER device
// is an Ethernet adapter unless it is wireless; a device under
// devices/virtual is described as "Virtual ..."; the loopback device is
// "Software Loopback Interface"; a PCI card has a PnP instance id that
// starts with "PCI\", and so has an adapter on a bus that is a function of
// the PCI card above it (virtio: the network card of a virtual machine).
#include <map>
#include <string>
#include <vector>

#include "win32/scalar_types.h"

namespace win32 {

inline constexpr UINT MIB_IF_TYPE_OTHER = 1;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
inline constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
inline constexpr UINT IF_TYPE_IEEE80211 = 71;

inline constexpr DWORD ERROR_SUCCESS_ = 0;
inline constexpr DWORD ERROR_NO_DATA_ = 232;

struct IP_ADAPTER_INFO {
  std::string AdapterName;  // the interface name
  std::string Description;
  std::vector<unsigned char> Address;
  UINT Type = MIB_IF_TYPE_OTHER;
  std::vector<std::string> IpAddressList;  // dotted quads; "0.0.0.0" when none
  // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx&REV_xx\<PCI address>" (SUBSYS and
  // REV when the kernel tells them) or "".
  std::string PnpInstanceId;
};

// The adapters in the system's order; ERROR_NO_DATA_ when there is none.
DWORD GetAdaptersInfo(std::vector<IP_ADAPTER_INFO>& adapters);

// Reads the adapters from `classNetFolder` (a copy of /sys/class/net) with the
// given IPv4 addresses per interface instead of the machine's own. An empty
// folder restores the machine's.
void SetNetworkSourceForTesting(const std::string& classNetFolder,
                                std::map<std::string, std::vector<std::string>> ipv4 = {});

}  // namespace win32

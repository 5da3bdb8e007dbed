/*
 * Builds and caches the machine fingerprint, and reports the address of the first PCI network
 * card. GetMachineFingerprint reads the cache under the mutex and returns it when set. Otherwise
 * it hashes the card and disk texts without holding the lock, then stores the hex text under the
 * lock. PrepareMachineFingerprint fills the cache early from a thread, and the reset empties it so
 * the next call computes again.
 */
#include "core/machine_identity.h"

#include <mutex>
#include <thread>
#include <vector>

#include "core/finger_mark.h"
#include "core/sha1.h"
#include "core/string_convert.h"
#include "win32/code_page.h"
#include "win32/format.h"
#include "win32/network_adapters.h"

namespace {
std::mutex g_fingerprintMutex;
std::wstring g_strMachineFingerprint;
}  // namespace

std::wstring GetMachineFingerprint() {
  {
    std::lock_guard lock(g_fingerprintMutex);
    // An empty text means the fingerprint is not yet computed.
    if (!g_strMachineFingerprint.empty()) return g_strMachineFingerprint;
  }
  CFingerMark mark;
  const std::wstring text = win32::FormatW(L"%s-%s", mark.GetMacAddress().c_str(), mark.GetDiskSerial().c_str());
  const std::string utf8 = CStringToUtf8(text);
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, utf8.data(), utf8.size());
  Sha1Final(context);
  std::lock_guard lock(g_fingerprintMutex);
  g_strMachineFingerprint = Sha1HexText(context);
  return g_strMachineFingerprint;
}

void PrepareMachineFingerprint() {
  // Made after the fingerprint's own statics, so destroyed (joined) before them.
  static std::jthread worker([] { GetMachineFingerprint(); });
}

void ResetMachineFingerprintForTesting() {
  std::lock_guard lock(g_fingerprintMutex);
  g_strMachineFingerprint.clear();
}

std::wstring GetIpMacJson() {
  std::vector<win32::IP_ADAPTER_INFO> adapters;
  std::string ip;
  std::string mac;
  if (win32::GetAdaptersInfo(adapters) == win32::ERROR_SUCCESS_) {
    for (const auto& adapter : adapters) {
      // A prefix test: only adapters whose PnpInstanceId starts with "PCI" count.
      if (adapter.PnpInstanceId.rfind("PCI", 0) != 0) continue;
      ip = adapter.IpAddressList.empty() ? "" : adapter.IpAddressList.front();
      for (std::size_t i = 0; i < adapter.Address.size(); ++i) {
        // Only the first byte has no dash before it, so bytes 0A and 1B give "0A-1B".
        mac += win32::WideToAnsi(win32::FormatW(i == 0 ? L"%02X" : L"-%02X", adapter.Address[i]));
      }
      break;
    }
  }
  return win32::FormatW(L"{\"IP\":\"%S\",\"MAC\":\"%S\"}", ip.c_str(), mac.c_str());
}

#pragma once
// The HTTP(S) session settings of the program's own transfers (downloads, the
// update service): time-outs and connection tries from the caller, trusted
// certificate authorities from the shipped Set.ini.
//
// [Network]
// CaBundle=<PEM file of certificate authorities trusted besides the system
//           store, for servers under the bank's own CA; a relative path is
//           taken from the executable's folder; empty or absent: none>
// MaxDownloadMb=<the most bytes, in MiB, a download may bring before it is
//           given up and its partial file deleted; absent or not positive:
//           512>
#include <cstdint>
#include <string>

#include "net/session_options.h"

// Time-outs of timeoutMs for connecting, sending and receiving (60 s when not
// positive), connectRetries tries, and the CA bundle setting, read afresh.
net::SessionOptions MakeSessionOptions(int timeoutMs, int connectRetries);

// The CA bundle file named by the shipped Set.ini as a file-system path, or "".
std::string GetCaBundleFile();

// The download cap of the shipped Set.ini in bytes, read afresh.
std::uint64_t GetMaxDownloadBytes();

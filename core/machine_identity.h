#pragma once
// The machine's identity for the bank: the fingerprint (client serial number
// and terminal identity) and the address of its physical network card.
#include <string>

// 40 upper-case hex digits: the SHA-1 of the UTF-8 text "<MAC text>-<disk
// serial>". Computed once per process.
std::wstring GetMachineFingerprint();
// Forgets the computed fingerprint (tests that change the machine's sources).
void ResetMachineFingerprintForTesting();

// {"IP":"...","MAC":"..."} of the first PCI network card (MAC as AA-BB-...);
// both "" when there is none.
std::wstring GetIpMacJson();

#pragma once
// The machine's identity for the bank: the fingerprint (client serial number
// and terminal identity) and the address of its physical network card.
#include <string>

// 40 upper-case hex digits: the SHA-1 of the UTF-8 text "<MAC text>-<disk
// serial>". Computed once per process.
std::wstring GetMachineFingerprint();
// Starts working the fingerprint out on a thread of its own, for a process
// that will ask for it soon (about a millisecond of reading sysfs). Once per
// process; a call meanwhile works it out itself. The thread is joined at exit.
void PrepareMachineFingerprint();
// Forgets the computed fingerprint (tests that change the machine's sources).
void ResetMachineFingerprintForTesting();

// {"IP":"...","MAC":"..."} of the first PCI network card (MAC as AA-BB-...);
// both "" when there is none.
std::wstring GetIpMacJson();

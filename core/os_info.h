#pragma once
// The Windows version facts the pages and the update service are told.
#include <cstdint>
#include <map>
#include <string>

// True when the system's major, minor and service-pack major numbers equal
// the arguments (each compared as a 16-bit number).
bool IsOSVersion(unsigned major, unsigned minor, unsigned servicePackMajor);
bool GetOSVersionSp(std::uint16_t& servicePackMajor, std::uint16_t& major, std::uint16_t& minor);
bool GetOSVersionBuild(std::uint32_t& build, std::uint32_t& major, std::uint32_t& minor);

// Inserts "OSVerNum" ("major.minor.build"), "is64bit" ("1" for a 32-bit
// process on 64-bit Windows) and "OSVerInfo" (the version's name or
// "Unknown"); keys already in the map keep their values.
void GetOSInfo(std::map<std::string, std::string>& info);

#pragma once
// The few Windows scalar types that the program's interfaces keep, so that
// code written against them reads the same here.
#include <cstdint>

namespace win32 {

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using INT = int;

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;

}  // namespace win32

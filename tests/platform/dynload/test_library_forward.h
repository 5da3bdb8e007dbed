#pragma once
#include "dynload/lazy_library.h"

namespace dynload_test {

// The tests' library as its forwarding functions open it.
extern dynload::LazyLibrary g_testLibrary;

}  // namespace dynload_test

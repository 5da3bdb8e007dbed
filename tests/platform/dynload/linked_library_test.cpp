// A program that links a library itself and also holds forwarding functions
// of it (a test calling CUPS or poppler while the layer under test opens
// them lazily): its forwarding functions take the library's names over, and
// must still reach the library's own definitions, not themselves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "test_library.h"
#include "test_library_forward.h"

namespace {

TEST(LinkedLibraryTest, ForwardingFunctionsReachTheLinkedLibrarysDefinitions) {
  ASSERT_EQ(dynload_test_linked_only(), 7);
  // The program's definition is the one the library's own call binds to.
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "dynload_test_add"), reinterpret_cast<void*>(&dynload_test_add));
  EXPECT_EQ(dynload_test_add(2, 3), 5);
  // The library's own call of dynload_test_add comes to the program's
  // forwarding function, which goes back to the library: no loop.
  EXPECT_EQ(dynload_test_add_twice(2, 3), 8);
  EXPECT_EQ(dynload_test_multiply(6, 7), 42);
}

}  // namespace

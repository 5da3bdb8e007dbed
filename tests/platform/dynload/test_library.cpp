/*
 * Definitions of the test library's functions; one calls another through its own reference.
 */
#include "test_library.h"

extern "C" {

int dynload_test_add(int a, int b) { return a + b; }

int dynload_test_multiply(int a, int b) { return a * b; }

int dynload_test_linked_only(void) { return 7; }

int dynload_test_add_twice(int a, int b) { return dynload_test_add(dynload_test_add(a, b), b); }

}  // extern "C"

#pragma once
// The functions of the tests' own library: opened lazily through the
// forwarding functions of test_library_forward.cpp, as the program opens
// its libraries.
#ifdef __cplusplus
extern "C" {
#endif

int dynload_test_add(int a, int b);
int dynload_test_multiply(int a, int b);
// Calls dynload_test_add through the library's own reference to it, which a
// program defining the same name takes over.
int dynload_test_add_twice(int a, int b);
// No forwarding function: a program calling it links the library itself.
int dynload_test_linked_only(void);
// Declared here, never defined by the library: a forwarding function whose
// symbol is missing.
int dynload_test_missing(void);

#ifdef __cplusplus
}
#endif

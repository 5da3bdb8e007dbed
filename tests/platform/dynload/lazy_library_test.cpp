// The lazily opened library: opened at the first call of one of its
// functions, each symbol looked up once whatever the threads, and a library
// or symbol that is missing named before the process ends.
#include "dynload/lazy_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "test_library.h"
#include "test_library_forward.h"

namespace {

using dynload_test::g_testLibrary;

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded and never loads
// it. The handle is closed again so the check itself leaves no extra reference.
bool IsLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(LazyLibraryTest, OpensTheLibraryAtTheFirstCallAndForwardsToIt) {
  // This holds only if no earlier test in the process has called a forwarding function of
  // g_testLibrary.
  ASSERT_FALSE(IsLoaded(DYNLOAD_TEST_LIBRARY)) << "opened before any call";
  EXPECT_EQ(dynload_test_add(2, 3), 5);
  EXPECT_TRUE(IsLoaded(DYNLOAD_TEST_LIBRARY));
  EXPECT_EQ(dynload_test_add(-7, 3), -4);
}

TEST(LazyLibraryTest, LooksEachSymbolUpOnceWhateverTheNumberOfCalls) {
  ASSERT_EQ(dynload_test_add(1, 1), 2);  // the first call of this function
  // lookups() is read after the first call, so the one lookup that call needs is already counted
  // in before.
  const int before = g_testLibrary.lookups();
  // Each of the 1000 further calls must reuse the address found the first time, leaving the count
  // unchanged.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(dynload_test_add(i, 1), i + 1);
  EXPECT_EQ(g_testLibrary.lookups(), before);
}

TEST(LazyLibraryTest, FirstCallsOnSeveralThreadsLookTheSymbolUpOnce) {
  // No other test calls dynload_test_multiply: this is its first call.
  const int before = g_testLibrary.lookups();
  constexpr int kThreads = 8;
  // The latch releases all eight threads together, so their first calls really race.
  std::latch start(kThreads);
  // Each thread writes only its own slot, so the vector needs no lock. Mismatches are checked on
  // the main thread after join.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        if (dynload_test_multiply(t, i) != t * i) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Exactly one more lookup, even though eight threads made the first call at the same time.
  EXPECT_EQ(g_testLibrary.lookups(), before + 1);
}

TEST(LazyLibraryTest, SeveralThreadsOpeningAtOnceGetOneHandle) {
  // This LazyLibrary is separate from g_testLibrary and has not been opened yet, so its opening
  // happens inside the race.
  dynload::LazyLibrary library(DYNLOAD_TEST_LIBRARY);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<void*> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Handle opens the library on its first call; every thread must receive the same handle.
      handles[t] = library.Handle();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(handles[0], nullptr);
  for (void* handle : handles) EXPECT_EQ(handle, handles[0]);
}

TEST(LazyLibraryTest, FindsTheLibrarysDefinitionNotTheProgramsForwardingFunction) {
  dynload::LazyLibrary library(DYNLOAD_TEST_LIBRARY);
  // The program also defines dynload_test_add as a forwarding function. FindSymbol must return the
  // library's own definition, not the program's.
  void* found = library.FindSymbol("dynload_test_add");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, reinterpret_cast<void*>(&dynload_test_add));
  // Calling the found address returns 9 directly from the library, without passing through the
  // forwarding function.
  EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(found)(4, 5), 9);
}

TEST(LazyLibraryTest, MissingLibraryOrSymbolIsReportedWithTheReason) {
  struct Case {
    const char* library;
    const char* symbol;
    const char* reasonContains;
  } cases[] = {
      {"libridor-no-such-library.so.7", "anything", "libridor-no-such-library.so.7"},
      {"/nonexistent/folder/libx.so", "anything", "/nonexistent/folder/libx.so"},
      {DYNLOAD_TEST_LIBRARY, "dynload_test_missing", "symbol not found"},
  };
  // The first two cases fail to open and the reason must name the library; the third opens but
  // lacks the symbol.
  for (const Case& c : cases) {
    dynload::LazyLibrary library(c.library);
    const char* reason = nullptr;
    EXPECT_EQ(library.FindSymbol(c.symbol, &reason), nullptr) << c.library;
    ASSERT_NE(reason, nullptr) << c.library;
    EXPECT_NE(std::string(reason).find(c.reasonContains), std::string::npos) << reason;
    // A library that could not be opened stays so, with the same reason.
    if (library.Handle() == nullptr) {
      const char* again = nullptr;
      // Handle takes an optional out-parameter for the reason.
      EXPECT_EQ(library.Handle(&again), nullptr);
      EXPECT_STREQ(again, reason);
    }
  }
}

TEST(LazyLibraryDeathTest, RequiredSymbolThatIsMissingEndsTheProcessNamingLibraryAndSymbol) {
  // The threadsafe style re-executes the test binary for each death test, which keeps the threads
  // started by earlier tests out of the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* library;
    const char* symbol;
    const char* message;
  } cases[] = {
      {"libridor-no-such-library.so.7", "some_function",
       "error while loading libridor-no-such-library.so.7 \\(for some_function\\): .*cannot open"},
      {DYNLOAD_TEST_LIBRARY, "dynload_test_missing", "\\(for dynload_test_missing\\): symbol not found"},
  };
  for (const Case& c : cases) {
    dynload::LazyLibrary library(c.library);
    // The process must exit with code 127 and a message matching the regex. The parentheses are
    // escaped because the message is a regular expression.
    EXPECT_EXIT(library.RequireSymbol(c.symbol), testing::ExitedWithCode(127), c.message) << c.library;
  }
}

TEST(LazyLibraryDeathTest, ForwardingFunctionWithoutItsSymbolEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The same ending reached through a forwarding function whose symbol the library lacks.
  EXPECT_EXIT(dynload_test_missing(), testing::ExitedWithCode(127),
              "error while loading .*dynload_test_library.* \\(for dynload_test_missing\\): symbol not found");
}

}  // namespace

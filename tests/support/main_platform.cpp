// Test main of the platform layers: the sandbox, then the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/sandbox.h"

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  testing_support::LeaveSandbox();
  return rc;
}

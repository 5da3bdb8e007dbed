// Test main of the system's folders: the sandbox, the embedded resources as
// start-up installs them, then the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "resources/embedded.h"
#include "support/sandbox.h"

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  resources::InstallEmbedded();
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  testing_support::LeaveSandbox();
  return rc;
}

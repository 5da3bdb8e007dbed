// The registry of loaded PKCS#11 modules: one initialisation per process and
// path, the p11-kit proxy by its name, results described in words.
#include "isign/pkcs11_module.h"

#include <gtest/gtest.h>

#include "isign/failure.h"
#include "softhsm_token.h"

namespace {

using isign::Pkcs11Module;
using isign_test::kSoftHsmModule;
using isign_test::SoftHsmToken;

TEST(Pkcs11ModuleTest, OnePathIsOneModuleInitialisedOnce) {
  SoftHsmToken token;
  const auto first = Pkcs11Module::Acquire(kSoftHsmModule);
  const auto second = Pkcs11Module::Acquire(kSoftHsmModule);
  EXPECT_EQ(first, second);
  // Initialised already, by the first Acquire.
  EXPECT_EQ(first->f()->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
  ASSERT_EQ(first->Tokens(token.label()).size(), 1u);
}

TEST(Pkcs11ModuleTest, ModuleComesBackAfterItsLastHolderLetItGo) {
  // Each token's store is read when the module initialises: a new store is
  // seen only if the module was finalised in between.
  for (const char* label : {"first-store", "second-store"}) {
    SoftHsmToken token;
    token.AddToken(label, "1234");
    const auto module = Pkcs11Module::Acquire(kSoftHsmModule);
    EXPECT_EQ(module->Tokens(label).size(), 1u) << label;
    EXPECT_EQ(module->Tokens("first-store").size(), std::string(label) == "first-store" ? 1u : 0u) << label;
  }
}

TEST(Pkcs11ModuleTest, TheDefaultNameIsTheProxy) {
  const auto proxy = Pkcs11Module::Acquire(isign::kDefaultModulePath);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(Pkcs11Module::Acquire(isign::kDefaultModulePath), proxy);
  CK_INFO info{};
  ASSERT_EQ(proxy->f()->C_GetInfo(&info), CKR_OK);
  EXPECT_EQ(isign::PaddedText(info.manufacturerID, sizeof info.manufacturerID), "PKCS#11 Kit");
}

TEST(Pkcs11ModuleTest, PathsThatAreNoModuleFail) {
  for (const char* path : {"/nonexistent/module.so", "/etc/hostname"}) {
    try {
      Pkcs11Module::Acquire(path);
      ADD_FAILURE() << path;
    } catch (const isign::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("cannot be loaded"), std::string::npos) << failure.what();
    }
  }
}

TEST(Pkcs11ModuleTest, ResultsAreDescribedInWordsWithTheirNumber) {
  const struct {
    CK_RV rv;
    const char* expected;
  } cases[] = {
      {CKR_PIN_INCORRECT, "signing failed (The password or PIN is incorrect, 0xA0)"},
      {CKR_TOKEN_NOT_PRESENT, "signing failed (The device is not present or unplugged, 0xE0)"},
      {0x80000001UL, "signing failed (Unknown error, 0x80000001)"},
  };
  for (const auto& c : cases) EXPECT_EQ(isign::DescribeResult("signing failed", c.rv), c.expected);
}

}  // namespace

// The enrollment object's argument rules: what each page value becomes, and
// which calls are argument errors that never reach the library.
#include "bridge/qnicfca_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using V = CfcaPageValue;

// Builds the seven page values in the order createP10ReqData takes them: type, digest, subtype,
// key length, CSP name, subject DN and sign flags. The "too few arguments" case lists its six
// values by hand so that it can leave one out.
std::vector<V> P10(V certType, V digest, V subType, V keyLength, V cspName, V subjectDn, V signFlags) {
  return {certType, digest, subType, keyLength, cspName, subjectDn, signFlags};
}

// Holds the expected result in the same order, with the subtype and key length already numbers.
// The result is compared as a whole, so a wrong value in any field fails the case.
P10RequestArgs Request(std::string type, std::string digest, int subType, int keyLength, std::string csp,
                       std::string dn, int flags) {
  return {std::move(type), std::move(digest), subType, keyLength, std::move(csp), std::move(dn), flags};
}

// Read together, the cases give the request rules. Words are lower-cased. "single" and "double"
// become 1 and 2 whatever their case, and anything else becomes 0. A key length may be an integer
// or bare decimal text. RSA takes 1024, 2048 or 4096; 3072, " 2048" and a missing length all fall
// back to 1024. SM2 is forced to 256. Flags count only as an integer, so V::String("5") becomes 0.
TEST(QniCfcaArgumentsTest, RequestArgumentsAreNormalised) {
  const V dn = V::String("CN=Li Si,O=Example Bank,C=CN");
  const V csp = V::String("isign-test");
  // Each case holds a label for failure messages, the page's arguments and the one normalised
  // request they must give.
  const struct {
    const char* what;
    std::vector<V> page;
    P10RequestArgs expected;
  } cases[] = {
      {"words lower-cased, the key length as a number",
       P10(V::String("RSA"), V::String("SHA256"), V::String("Single"), V::Int(2048), csp, dn, V::Int(0)),
       Request("rsa", "sha256", 1, 2048, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"the key length as decimal text",
       P10(V::String("rsa"), V::String("sha1"), V::String("DOUBLE"), V::String("4096"), csp, dn, V::Int(7)),
       Request("rsa", "sha1", 2, 4096, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 7)},
      {"1024 as text",
       P10(V::String("rsa"), V::String("sha1"), V::String("single"), V::String("1024"), csp, dn, V::Other()),
       Request("rsa", "sha1", 1, 1024, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"an RSA length not offered keeps 1024",
       P10(V::String("rsa"), V::String("sha256"), V::String("single"), V::Int(3072), csp, dn, V::Int(0)),
       Request("rsa", "sha256", 1, 1024, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"a length text with blanks is no length",
       P10(V::String("rsa"), V::String("sha256"), V::String("single"), V::String(" 2048"), csp, dn, V::Int(0)),
       Request("rsa", "sha256", 1, 1024, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"a fractional or missing length keeps 1024",
       P10(V::String("rsa"), V::String("sha256"), V::String("single"), V::Other(), csp, dn, V::Int(0)),
       Request("rsa", "sha256", 1, 1024, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"SM2 is always 256 bits",
       P10(V::String("Sm2"), V::String("SM3"), V::String("single"), V::Int(2048), csp, dn, V::Int(0)),
       Request("sm2", "sm3", 1, 256, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"another type keeps 1024, for the library to refuse",
       P10(V::String("DSA"), V::String("sha256"), V::String("single"), V::Int(2048), csp, dn, V::Int(0)),
       Request("dsa", "sha256", 1, 1024, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"an unknown or non-text subtype is 0",
       P10(V::String("rsa"), V::String("sha256"), V::String("triple"), V::Int(2048), csp, dn, V::Int(0)),
       Request("rsa", "sha256", 0, 2048, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"a subtype number is 0",
       P10(V::String("rsa"), V::String("sha256"), V::Int(1), V::Int(2048), csp, dn, V::String("5")),
       Request("rsa", "sha256", 0, 2048, "isign-test", "CN=Li Si,O=Example Bank,C=CN", 0)},
      {"the CSP name lower-cased in ASCII only, the subject DN as given",
       P10(V::String("rsa"), V::String("sha256"), V::String("single"), V::Int(2048), V::String("Treasury 钥匙 KEY"),
           V::String("cn=Wang,C=cn"), V::Int(-1)),
       Request("rsa", "sha256", 1, 2048, "treasury 钥匙 key", "cn=Wang,C=cn", -1)},
  };
  // Every case must give a request. None of these inputs is an argument error, even the odd type
  // "dsa", which is passed on for the library to turn down.
  for (const auto& c : cases) {
    const std::optional<P10RequestArgs> made = NormaliseP10Request(c.page);
    // This is an ASSERT because dereferencing an empty optional on the next line would be
    // undefined; it stops the test at the first case that gives nothing.
    ASSERT_TRUE(made.has_value()) << c.what;
    EXPECT_EQ(*made, c.expected) << c.what;
  }
}

// The type, digest, CSP name and subject DN must be non-empty text, and seven values must be
// given. An empty string, a number or V::Other() in any of those places makes the call an argument
// error.
TEST(QniCfcaArgumentsTest, RequestWithoutItsTextsIsAnArgumentError) {
  const V type = V::String("rsa");
  const V digest = V::String("sha256");
  const V csp = V::String("isign-test");
  const V dn = V::String("CN=x");
  const struct {
    const char* what;
    std::vector<V> page;
  } cases[] = {
      {"no type", P10(V::String(""), digest, V::String("single"), V::Int(2048), csp, dn, V::Int(0))},
      {"type not text", P10(V::Int(1), digest, V::String("single"), V::Int(2048), csp, dn, V::Int(0))},
      {"no digest", P10(type, V::Other(), V::String("single"), V::Int(2048), csp, dn, V::Int(0))},
      {"no CSP name", P10(type, digest, V::String("single"), V::Int(2048), V::String(""), dn, V::Int(0))},
      {"CSP name not text", P10(type, digest, V::String("single"), V::Int(2048), V::Int(3), dn, V::Int(0))},
      {"no subject DN", P10(type, digest, V::String("single"), V::Int(2048), csp, V::Other(), V::Int(0))},
      {"too few arguments", {type, digest, V::String("single"), V::Int(2048), csp, dn}},
  };
  // Each case must give no value at all, which is what keeps the call from reaching the library.
  for (const auto& c : cases) EXPECT_FALSE(NormaliseP10Request(c.page).has_value()) << c.what;
  // The subtype and key length are never argument errors.
  EXPECT_TRUE(NormaliseP10Request(P10(type, digest, V::Other(), V::Other(), csp, dn, V::Other())).has_value());
}

// The import rules differ from the request. The subtype word must match "single" or "double"
// exactly, or it is 0. Only subtype 2 keeps the envelope and encryption certificate, and then both
// must be non-empty text. Flags count only as an integer. The call takes exactly five values.
TEST(QniCfcaArgumentsTest, ImportArgumentsAreNormalised) {
  const V cert = V::String("MIIBcert");
  const V key = V::String("MIIBenvelope");
  const V enc = V::String("MIIBenc");
  const struct {
    const char* what;
    std::vector<V> page;
    std::optional<SignCertImportArgs> expected;  // nothing: an argument error
  } cases[] = {
      {"single",
       {V::String("single"), cert, V::Other(), V::Other(), V::Int(0)},
       SignCertImportArgs{1, "MIIBcert", "", "", 0}},
      {"a single one drops the encryption parts",
       {V::String("single"), cert, key, enc, V::Int(4)},
       SignCertImportArgs{1, "MIIBcert", "", "", 4}},
      {"double",
       {V::String("double"), cert, key, enc, V::Int(0)},
       SignCertImportArgs{2, "MIIBcert", "MIIBenvelope", "MIIBenc", 0}},
      // The import compares its word exactly, unlike the request.
      {"Double is no double",
       {V::String("Double"), cert, key, enc, V::Int(0)},
       SignCertImportArgs{0, "MIIBcert", "", "", 0}},
      {"SINGLE is no single",
       {V::String("SINGLE"), cert, V::Other(), V::Other(), V::Int(0)},
       SignCertImportArgs{0, "MIIBcert", "", "", 0}},
      {"a subtype number is 0", {V::Int(2), cert, key, enc, V::Int(0)}, SignCertImportArgs{0, "MIIBcert", "", "", 0}},
      {"flags only as an integer",
       {V::String("single"), cert, V::Other(), V::Other(), V::String("9")},
       SignCertImportArgs{1, "MIIBcert", "", "", 0}},
      {"no signing certificate", {V::String("single"), V::String(""), V::Other(), V::Other(), V::Int(0)}, std::nullopt},
      {"a signing certificate that is no text",
       {V::String("single"), V::Int(5), V::Other(), V::Other(), V::Int(0)},
       std::nullopt},
      {"double without its envelope", {V::String("double"), cert, V::String(""), enc, V::Int(0)}, std::nullopt},
      {"double without its encryption certificate",
       {V::String("double"), cert, key, V::Other(), V::Int(0)},
       std::nullopt},
      {"too many arguments", {V::String("single"), cert, key, enc, V::Int(0), V::Int(0)}, std::nullopt},
  };
  // EXPECT_EQ on two optionals checks that both are empty, or that both hold equal values, so a
  // nullopt case also fails if an argument error comes back as a result.
  for (const auto& c : cases) EXPECT_EQ(NormaliseSignCertImport(c.page), c.expected) << c.what;
}

}  // namespace

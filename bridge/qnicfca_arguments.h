#pragma once
// What the enrollment object QniCFCA makes of a page's values before any
// library call: words lower-cased or compared exactly, the subType and
// key-length numbers, flags, and the argument errors that answer "E:1000"
// with a fixed text and call nothing. Script values are reduced to
// CfcaPageValue first, so the rules hold without a page.
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The fixed texts of the two argument errors.
inline constexpr std::string_view kP10ArgumentError = "createP10ReqData The parameter(s) is invalid!";
inline constexpr std::string_view kImportArgumentError = "importSignCert The parameter(s) is invalid!";

// One of the page's arguments as the rules read it: a string, an integer, or
// anything else (undefined, an object, a fractional number...).
struct CfcaPageValue {
  enum class Kind { kString, kInt, kOther };
  Kind kind = Kind::kOther;
  std::string text;  // a string's UTF-8 text
  int number = 0;    // an integer's value

  static CfcaPageValue String(std::string text) { return {Kind::kString, std::move(text), 0}; }
  static CfcaPageValue Int(int number) { return {Kind::kInt, {}, number}; }
  static CfcaPageValue Other() { return {}; }
};

// The library's arguments of a request.
struct P10RequestArgs {
  std::string certType;  // lower case
  std::string digest;    // lower case
  int subType = 0;       // 1 single, 2 double, 0 anything else
  int keyLength = 1024;
  std::string cspName;    // lower case
  std::string subjectDn;  // as the page gave it
  int signFlags = 0;
  bool operator==(const P10RequestArgs&) const = default;
};

// The library's arguments of an import.
struct SignCertImportArgs {
  int subType = 0;  // 2 "double", 1 "single" (exactly), 0 anything else
  std::string signCert;
  std::string encPrivateKey;  // only for a double certificate
  std::string encPublicKey;   // only for a double certificate
  int signFlags = 0;
  bool operator==(const SignCertImportArgs&) const = default;
};

// createP10ReqData's seven arguments (certtype, digest, subtype, keylength,
// cspname, subjectdn, signflags); nothing when they are an argument error
// (certtype, digest, cspname or subjectdn empty). Another count is no call
// of this function at all: the caller checks it first.
std::optional<P10RequestArgs> NormaliseP10Request(std::span<const CfcaPageValue> args);

// importSignCert's five arguments (subtype, signcertdata,
// encryptprivatekey, encryptpublickey, signflags); nothing when they are an
// argument error (no signing certificate, or a double one without both
// encryption parts).
std::optional<SignCertImportArgs> NormaliseSignCertImport(std::span<const CfcaPageValue> args);

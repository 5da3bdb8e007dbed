#pragma once
// The error codes this library reports, and how a failure reaches the
// caller: a code by reference and a message written into the caller's
// zero-filled buffer of kMessageBufferSize bytes. Messages never carry a
// field's content or a key.
#include <cstddef>
#include <string_view>

namespace iprotect {

inline constexpr std::size_t kMessageBufferSize = 256;

enum ErrorCode : int {
  kNoError = 0,
  kNotImplemented = 10,        // ERROR_NO_IMPLEMENT
  kParameterInvalid = 12,      // ERROR_PARAMTER_INVALID
  kKeyFormatInvalid = 101,     // ERROR_PK_REGEXP_FAIL
  kKeyTooBig = 102,            // ERROR_PK_BITS_TOO_BIG
  kKeyModulusInvalid = 104,    // ERROR_PK_MODULUS_TO_BLOB_FAIL
  kKeyDerInvalid = 105,        // ERROR_PK_DER_DECODE_FAIL
  kKeyUnusable = 106,          // ERROR_PK_FROM_BLOB_FAIL
  kKeyDigestMismatch = 107,    // ERROR_PK_HMAC_ERROR
  kUnknownAlgorithm = 201,     // ERROR_GV_UNKNOWN_ALG
  kPublicKeyNotReady = 202,    // ERROR_GV_PUBLICKEY_NOTREADY
  kFactorNotReady = 203,       // ERROR_GV_ANTIREPLAY_FACTOR_NOTREADY
  kEncryptFailed = 204,        // ERROR_GV_ENCRYPT_FAIL
  kFactorTooLong = 205,        // ERROR_GV_ANTIREPLAY_FACTOR_TOO_LONG
  kContentTooLong = 206,       // ERROR_GV_CONTENT_TOO_LONG
  kConvertTypeInvalid = 207,   // ERROR_GV_PLAINTEXT_CONVERT_TYPE_INVALID
  kContentEmpty = 301,         // ERROR_CV_EMPTY
  kContentTooShort = 302,      // ERROR_CV_TOO_SHORT
  kContentNotAccepted = 303,   // ERROR_CV_NOT_ACCEPT
  kContentSimple = 304,        // ERROR_CV_SIMPLE_PASSWORD
  kContentInDictionary = 305,  // ERROR_CV_DICTIONARY_PASSWORD
  kContentTypeMismatch = 306,  // ERROR_CV_TYPE_NO_MATCH
  kContentRuleUnknown = 310,   // ERROR_CV_UNKNOWN
};

struct Failure {
  ErrorCode code;
  std::string_view message;
};

// Writes `failure` into the caller's error pair; `message` points at the
// caller's buffer (or is null, or points at null: then only the code is set).
void Report(const Failure& failure, int& code, char** message);

}  // namespace iprotect

/*
 * Parses a double certificate's key envelope from Base64 DER into its two octet strings. On the
 * way it checks the shape: exactly five fields, version 1, rsaEncryption, and AES-256 wrap with
 * padding. Every deviation throws isign::Failure with a message that begins "the encryption key's
 * envelope"; nothing is decrypted here.
 */
#include "certenroll/key_envelope.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

#include "isign/failure.h"

namespace certenroll {
namespace {

constexpr long kVersion = 1;
constexpr int kFields = 5;

// Deleter that frees every ASN1_TYPE element together with the stack.
struct SequenceFree {
  void operator()(ASN1_SEQUENCE_ANY* sequence) const { sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free); }
};

[[noreturn]] void Refuse(const std::string& why) { throw isign::Failure("the encryption key's envelope " + why); }

// The algorithm field must name `nid`, with no parameters or NULL ones.
void ExpectAlgorithm(const ASN1_TYPE* field, int nid, const char* what) {
  if (field->type != V_ASN1_SEQUENCE) Refuse(std::string("has no ") + what + " algorithm");
  const unsigned char* p = field->value.sequence->data;
  const long size = field->value.sequence->length;
  // The identifier is decoded from the field's own DER bytes; whole rejects any trailing bytes
  // after it.
  X509_ALGOR* algorithm = d2i_X509_ALGOR(nullptr, &p, size);
  const bool whole = algorithm != nullptr && p == field->value.sequence->data + size;
  int parameterType = V_ASN1_UNDEF;
  const ASN1_OBJECT* object = nullptr;
  if (whole) X509_ALGOR_get0(&object, &parameterType, nullptr, algorithm);
  const bool named =
      whole && OBJ_obj2nid(object) == nid && (parameterType == V_ASN1_UNDEF || parameterType == V_ASN1_NULL);
  // Freed before Refuse can throw, so a refused identifier does not leak; X509_ALGOR_free accepts
  // null.
  X509_ALGOR_free(algorithm);
  if (!named) Refuse(std::string("names another ") + what + " algorithm than " + OBJ_nid2sn(nid));
}

isign::Bytes Octets(const ASN1_TYPE* field, const char* what) {
  // Empty octet strings are refused as well, so both envelope parts always carry bytes.
  if (field->type != V_ASN1_OCTET_STRING || field->value.octet_string->length <= 0) {
    Refuse(std::string("has no ") + what);
  }
  const ASN1_OCTET_STRING* octets = field->value.octet_string;
  return isign::Bytes(octets->data, octets->data + octets->length);
}

}  // namespace

KeyEnvelope ParseKeyEnvelope(std::string_view base64) {
  isign::Bytes der;
  if (!isign::FromBase64(base64, der)) Refuse("is not Base64");
  if (der.empty()) Refuse("is missing");
  const unsigned char* p = der.data();
  std::unique_ptr<ASN1_SEQUENCE_ANY, SequenceFree> fields(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())));
  // p must end exactly at the buffer's end, so any data after the sequence is refused.
  if (!fields || p != der.data() + der.size()) Refuse("is not a DER sequence");
  if (sk_ASN1_TYPE_num(fields.get()) != kFields)
    Refuse("has " + std::to_string(sk_ASN1_TYPE_num(fields.get())) + " fields, not 5");

  const ASN1_TYPE* version = sk_ASN1_TYPE_value(fields.get(), 0);
  if (version->type != V_ASN1_INTEGER || ASN1_INTEGER_get(version->value.integer) != kVersion) {
    Refuse("is of an unknown version");
  }
  ExpectAlgorithm(sk_ASN1_TYPE_value(fields.get(), 1), NID_rsaEncryption, "key encryption");
  KeyEnvelope envelope;
  envelope.encryptedKey = Octets(sk_ASN1_TYPE_value(fields.get(), 2), "encrypted key");
  ExpectAlgorithm(sk_ASN1_TYPE_value(fields.get(), 3), NID_id_aes256_wrap_pad, "key wrap");
  envelope.wrappedKey = Octets(sk_ASN1_TYPE_value(fields.get(), 4), "wrapped key");
  return envelope;
}

}  // namespace certenroll

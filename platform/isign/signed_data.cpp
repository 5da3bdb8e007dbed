/*
 * Builds CMS SignedData and PKCS#10 requests whose signature comes from a caller-supplied
 * MessageSigner instead of a key OpenSSL holds. OpenSSL lays out each structure around the
 * certificate or public key. The code then takes the exact bytes the signature must cover (the
 * content, the DER of the signed attributes, or the request's to-be-signed part) and hands them to
 * the signer. It writes the answer back into the structure before encoding it. Each OpenSSL
 * failure becomes a thrown Failure.
 */
#include "isign/signed_data.h"

#include <openssl/objects.h>

#include <algorithm>

#include "isign/failure.h"

namespace isign {
namespace {

// Appends a DER length: below 0x80 a single byte, otherwise 0x80 ORed with the count of big-endian
// length bytes followed by those bytes, so 300 (0x12C) gives 82 01 2C and 127 gives 7F.
void AppendDerLength(Bytes& out, std::size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<unsigned char>(length));
    return;
  }
  Bytes digits;
  // Each low byte is inserted at the front, so the digits end up most significant first.
  for (; length > 0; length >>= 8) digits.insert(digits.begin(), static_cast<unsigned char>(length & 0xFF));
  out.push_back(static_cast<unsigned char>(0x80 | digits.size()));
  out.insert(out.end(), digits.begin(), digits.end());
}

// The DER SET OF the signer's signed attributes: what the signature covers
// (RFC 5652, section 5.4). Elements are ordered by their encodings, as DER
// requires and as OpenSSL writes them into the structure.
Bytes SignedAttributesDer(CMS_SignerInfo* signer) {
  std::vector<Bytes> encoded;
  for (int i = 0; i < CMS_signed_get_attr_count(signer); ++i) {
    unsigned char* der = nullptr;
    const int size = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(signer, i), &der);
    if (size <= 0) throw Failure("the signed attributes cannot be encoded");
    encoded.emplace_back(der, der + size);
    OPENSSL_free(der);
  }
  // Encodings are compared as byte strings, lexicographically, so the set is written in ascending
  // order of its elements' DER.
  std::sort(encoded.begin(), encoded.end());
  std::size_t total = 0;
  for (const Bytes& e : encoded) total += e.size();
  // 0x31 is the SET OF tag; its length is the sum of all element encodings, written by
  // AppendDerLength.
  Bytes out{0x31};
  AppendDerLength(out, total);
  for (const Bytes& e : encoded) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// Adds content type (always data), signing time (now, in UTC) and the digest of `content` under
// `hash`; a failed add, a time that cannot be made or an empty digest throws.
void AddSignedAttributes(CMS_SignerInfo* signer, const HashAlgorithm& hash, const Bytes& content) {
  const Bytes digest = Digest(hash, content);
  // With a null target X509_gmtime_adj allocates a new time, which is freed below whether or not
  // the adds succeeded.
  ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
  const bool added =
      now != nullptr &&
      CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data), -1) &&
      CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, now->type, now, -1) &&
      CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest.data(),
                                  static_cast<int>(digest.size()));
  ASN1_TIME_free(now);
  if (!added || digest.empty()) throw Failure("the signed attributes cannot be made");
}

}  // namespace

Bytes BuildSignedData(X509* cert, KeyKind kind, const HashAlgorithm& hash, const Bytes& content,
                      SignedAttributes attributes, const MessageSigner& sign) {
  // With no certificate or key, CMS_PARTIAL makes CMS_sign return an unfinished, empty SignedData
  // to be filled in by hand; CMS_BINARY keeps the content bytes unconverted.
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_BINARY));
  // Detached set to 0 means the content is carried inside the structure, not beside it.
  if (!cms || CMS_set_detached(cms.get(), 0) != 1) throw Failure("the signed data cannot be made");
  // The content OCTET STRING exists once the structure is attached; the text is copied into it.
  ASN1_OCTET_STRING** carried = CMS_get0_content(cms.get());
  if (carried == nullptr || *carried == nullptr ||
      ASN1_OCTET_STRING_set(*carried, content.data(), static_cast<int>(content.size())) != 1) {
    throw Failure("the signed data cannot carry the text");
  }
  // The signer entry takes the certificate's public key: it only names the
  // algorithms, and the private half never leaves the token.
  unsigned int flags = CMS_PARTIAL | CMS_BINARY | CMS_NOSMIMECAP;
  // CMS_NOATTR leaves the signer without signed attributes, so the signature is over the content
  // bytes themselves.
  if (attributes == SignedAttributes::None) flags |= CMS_NOATTR;
  CMS_SignerInfo* signer = CMS_add1_signer(cms.get(), cert, X509_get0_pubkey(cert), hash.md(), flags);
  if (signer == nullptr) throw Failure("the certificate cannot sign this kind of data");
  // For SM2 the signer's signature algorithm is overwritten with SM2-with-SM3 and absent
  // parameters, whatever OpenSSL picked from the public key.
  if (kind == KeyKind::Sm2) {
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, nullptr, &algorithm);
    if (algorithm == nullptr || X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_SM2_with_SM3), V_ASN1_UNDEF, nullptr) != 1) {
      throw Failure("the signed data cannot name the SM2 algorithm");
    }
  }

  Bytes signature;
  if (attributes == SignedAttributes::None) {
    signature = sign(content);
  } else {
    // The attributes must exist before their DER is taken, because with attributes the signature
    // covers that SET OF encoding rather than the content.
    AddSignedAttributes(signer, hash, content);
    signature = sign(SignedAttributesDer(signer));
  }
  // The signer's answer is copied as is into the signer's signature field; its form must already
  // be what CMS carries.
  if (ASN1_STRING_set(CMS_SignerInfo_get0_signature(signer), signature.data(), static_cast<int>(signature.size())) !=
      1) {
    throw Failure("the signature cannot be stored");
  }
  unsigned char* der = nullptr;
  const int size = i2d_CMS_ContentInfo(cms.get(), &der);
  if (size <= 0) throw Failure("the signed data cannot be encoded");
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

X509NamePtr CommonNameSubject(const std::string& commonName) {
  X509NamePtr subject(X509_NAME_new());
  // Length -1 makes OpenSSL measure the text up to its NUL; location -1 appends the entry to the
  // empty name.
  if (!subject ||
      X509_NAME_add_entry_by_NID(subject.get(), NID_commonName, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1) {
    throw Failure("the certificate request cannot be made for this subject");
  }
  return subject;
}

Bytes BuildRequest(EVP_PKEY* publicKey, KeyKind kind, const std::string& commonName, const HashAlgorithm& hash,
                   const MessageSigner& sign) {
  // The temporary name lives until the end of this full expression, so the pointer stays valid
  // throughout the inner call.
  return BuildRequest(publicKey, kind, CommonNameSubject(commonName).get(), hash, sign);
}

Bytes BuildRequest(EVP_PKEY* publicKey, KeyKind kind, const X509_NAME* subject, const HashAlgorithm& hash,
                   const MessageSigner& sign) {
  X509ReqPtr request(X509_REQ_new());
  // Version 0 encodes PKCS#10's only version, v1.
  const bool made = request && X509_REQ_set_version(request.get(), 0) == 1 &&
                    X509_REQ_set_subject_name(request.get(), subject) == 1 &&
                    X509_REQ_set_pubkey(request.get(), publicKey) == 1;
  if (!made) throw Failure("the certificate request cannot be made for this subject");

  // Any kind other than RSA is signed as SM2 with SM3 and absent parameters; RSA looks up the
  // signature algorithm for the hash with NULL parameters, for example SHA-256 gives
  // sha256WithRSAEncryption.
  int algorithmNid = NID_SM2_with_SM3;
  int parameterType = V_ASN1_UNDEF;
  if (kind == KeyKind::Rsa) {
    parameterType = V_ASN1_NULL;
    if (OBJ_find_sigid_by_algs(&algorithmNid, EVP_MD_get_type(hash.md()), EVP_PKEY_RSA) != 1) {
      throw Failure("no RSA signature algorithm for this hash");
    }
  }
  unsigned char* tbs = nullptr;
  // The request info (version, subject, public key, attributes) is re-encoded here, giving the
  // exact bytes a verifier hashes, and those are what the signer sees.
  const int tbsSize = i2d_re_X509_REQ_tbs(request.get(), &tbs);
  if (tbsSize <= 0) throw Failure("the certificate request cannot be encoded");
  const Bytes covered(tbs, tbs + tbsSize);
  OPENSSL_free(tbs);
  const Bytes signature = sign(covered);

  X509_ALGOR* algorithm = X509_ALGOR_new();
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  bool stored =
      algorithm != nullptr && bits != nullptr &&
      X509_ALGOR_set0(algorithm, OBJ_nid2obj(algorithmNid), parameterType, nullptr) == 1 &&
      X509_REQ_set1_signature_algo(request.get(), algorithm) == 1 &&
      ASN1_BIT_STRING_set(bits, const_cast<unsigned char*>(signature.data()), static_cast<int>(signature.size())) == 1;
  // set1 copies the algorithm into the request, so the local one is freed on both paths.
  X509_ALGOR_free(algorithm);
  if (stored) {
    // The low three flag bits hold the unused-bit count; with BITS_LEFT set and a count of zero
    // the encoder writes zero unused bits instead of deriving them from trailing zero bits of the
    // signature.
    bits->flags &= ~(ASN1_STRING_FLAG_BITS_LEFT | 0x07);
    bits->flags |= ASN1_STRING_FLAG_BITS_LEFT;  // no unused bits
    // set0 hands `bits` to the request, which frees it from then on; on the failure branch it is
    // freed here instead.
    X509_REQ_set0_signature(request.get(), bits);
  } else {
    ASN1_BIT_STRING_free(bits);
    throw Failure("the certificate request cannot hold its signature");
  }
  unsigned char* der = nullptr;
  const int size = i2d_X509_REQ(request.get(), &der);
  if (size <= 0) throw Failure("the certificate request cannot be encoded");
  Bytes out(der, der + size);
  OPENSSL_free(der);
  return out;
}

}  // namespace isign

/*
 * Lists the X.509 certificates on a module's tokens and describes each as one line of JSON for the
 * pages. `ListCertificates` holds the module lock for the whole walk. For each token it reads each
 * certificate object's value, id and label, and skips values that do not parse as DER.
 * `CertificateJson` then formats one entry using the field texts from certificate.h.
 */
#include "isign/certificate_store.h"

#include <json/json.h>

#include <algorithm>
#include <tuple>

#include "isign/failure.h"
#include "isign/token_objects.h"

namespace isign {

std::vector<TokenCertificate> ListCertificates(Pkcs11Module& module, const std::string& tokenLabel) {
  auto lock = module.Lock();
  std::vector<TokenCertificate> out;
  for (const Token& token : module.Tokens(tokenLabel)) {
    // `first` marks where this token's entries begin, so they can be sorted or dropped without
    // touching earlier tokens' entries.
    const std::size_t first = out.size();
    try {
      const TokenObjects objects(module.f(), module.Session(token));
      const CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
      const CK_CERTIFICATE_TYPE x509 = CKC_X_509;
      for (const CK_OBJECT_HANDLE object :
           objects.Find({Attr(CKA_CLASS, certClass), Attr(CKA_CERTIFICATE_TYPE, x509)})) {
        TokenCertificate entry;
        entry.token = token;
        entry.der = objects.Read(object, CKA_VALUE);
        entry.cert = ParseCertificateDer(entry.der);
        if (!entry.cert) continue;  // not a certificate we can read
        entry.id = objects.Read(object, CKA_ID);
        const Bytes label = objects.Read(object, CKA_LABEL);
        entry.label.assign(label.begin(), label.end());
        entry.kind = KindOf(X509_get0_pubkey(entry.cert.get()));
        entry.spec = SpecOf(entry.cert.get());
        out.push_back(std::move(entry));
      }
      // Tokens keep objects in no particular order; pages get a stable one.
      std::sort(out.begin() + static_cast<long>(first), out.end(),
                [](const TokenCertificate& a, const TokenCertificate& b) {
                  // Sorts by label, then by DER bytes, so two certificates with the same label
                  // still get a fixed order.
                  return std::tie(a.label, a.der) < std::tie(b.label, b.der);
                });
    } catch (const Failure&) {
      // A token that went away while listing has no certificates to offer.
      out.resize(first);
    }
  }
  return out;
}

std::string CertificateJson(const TokenCertificate& entry, bool detailed) {
  X509* cert = entry.cert.get();
  Json::Value item(Json::objectValue);
  item["type"] = KindName(entry.kind);
  item["subject-dn"] = DistinguishedName(X509_get_subject_name(cert));
  item["issuer-dn"] = DistinguishedName(X509_get_issuer_name(cert));
  item["serial-number"] = SerialText(cert);
  item["subject-cn"] = CommonName(X509_get_subject_name(cert));
  item["not-before"] = TimeText(X509_get0_notBefore(cert));
  item["not-after"] = TimeText(X509_get0_notAfter(cert));
  item["csp-name"] = entry.token.label;
  item["csp-container-name"] = entry.label;
  item["csp-container-key-spec"] = SpecName(entry.spec);
  if (detailed) {
    // The detailed form adds the key size in bits, the token's serial and the certificate's SHA-1
    // fingerprint as upper-case hex.
    item["key-length"] = EVP_PKEY_get_bits(X509_get0_pubkey(cert));
    item["token-serial"] = entry.token.serial;
    unsigned char sha1[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(cert, EVP_sha1(), sha1, &size);
    item["sha1-fingerprint"] = Hex(Bytes(sha1, sha1 + size));
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, item);
}

}  // namespace isign

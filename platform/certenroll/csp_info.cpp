/*
 * Describes each present token as a JSON object: its label and serial, plus the manufacturer and
 * model from its token info, and the key types and RSA lengths it can generate, judged from the
 * slot's mechanism list. The whole walk runs under the module lock, and the array is written
 * compact, in UTF-8.
 */
#include "certenroll/csp_info.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <vector>

namespace certenroll {
namespace {

// The RSA lengths a request may ask for.
constexpr std::array kRsaBits{1024, 2048, 4096};

// Uses the two-call PKCS#11 pattern: a null buffer gets the count, then the second call fills the
// buffer and may lower the count, hence the resize. Any failure gives an empty list, so the token
// offers no key types.
std::vector<CK_MECHANISM_TYPE> Mechanisms(CK_FUNCTION_LIST* f, CK_SLOT_ID slot) {
  CK_ULONG count = 0;
  if (f->C_GetMechanismList(slot, nullptr, &count) != CKR_OK) return {};
  std::vector<CK_MECHANISM_TYPE> mechanisms(count);
  if (count > 0 && f->C_GetMechanismList(slot, mechanisms.data(), &count) != CKR_OK) return {};
  mechanisms.resize(count);
  return mechanisms;
}

bool Has(const std::vector<CK_MECHANISM_TYPE>& mechanisms, CK_MECHANISM_TYPE wanted) {
  return std::find(mechanisms.begin(), mechanisms.end(), wanted) != mechanisms.end();
}

}  // namespace

std::string CspInfoJson(isign::Pkcs11Module& module, const isign::Settings& settings) {
  auto lock = module.Lock();
  CK_FUNCTION_LIST* f = module.f();
  Json::Value list(Json::arrayValue);
  for (const isign::Token& token : module.Tokens("")) {
    CK_TOKEN_INFO info{};
    // A token whose info cannot be read, such as one pulled out during the walk, is skipped.
    if (f->C_GetTokenInfo(token.slot, &info) != CKR_OK) continue;
    Json::Value item(Json::objectValue);
    item["csp-name"] = token.label;
    item["token-serial"] = token.serial;
    item["manufacturer"] = isign::PaddedText(info.manufacturerID, sizeof info.manufacturerID);
    item["model"] = isign::PaddedText(info.model, sizeof info.model);

    const std::vector<CK_MECHANISM_TYPE> mechanisms = Mechanisms(f, token.slot);
    Json::Value types(Json::arrayValue);
    Json::Value rsaBits(Json::arrayValue);
    CK_MECHANISM_INFO rsa{};
    if (Has(mechanisms, CKM_RSA_PKCS_KEY_PAIR_GEN) &&
        f->C_GetMechanismInfo(token.slot, CKM_RSA_PKCS_KEY_PAIR_GEN, &rsa) == CKR_OK) {
      // Only lengths inside the token's range are offered. For example, min 1024 and max 2048 give
      // [1024, 2048], and "RSA" is listed only when at least one length fits.
      for (const int bits : kRsaBits) {
        if (static_cast<CK_ULONG>(bits) >= rsa.ulMinKeySize && static_cast<CK_ULONG>(bits) <= rsa.ulMaxKeySize) {
          rsaBits.append(bits);
        }
      }
      if (!rsaBits.empty()) types.append("RSA");
    }
    // SM2 needs the token's own signing mechanism, which only a setting names.
    if (Has(mechanisms, CKM_EC_KEY_PAIR_GEN) && settings.sm2SignMechanism &&
        Has(mechanisms, *settings.sm2SignMechanism)) {
      types.append("SM2");
    }
    item["key-types"] = types;
    item["rsa-key-lengths"] = rsaBits;
    list.append(item);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, list);
}

}  // namespace certenroll

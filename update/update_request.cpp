/*
 * Builds the JSON body posted to the update service from the machine fingerprint, a fixed channel
 * and version, and the update URL's query pairs. It also keeps the cookie header that later
 * requests send, behind a mutex, so any thread may read it while the start-up report sets it.
 */
#include "update/update_request.h"

#include <json/writer.h>

#include <memory>
#include <mutex>

#include "core/config_info.h"
#include "core/front_end_urls.h"
#include "core/machine_identity.h"
#include "core/string_convert.h"

namespace {

std::mutex g_cookieLock;
std::wstring g_strUpdateCookie;

}  // namespace

std::wstring MakeRequestJsonFor(const std::wstring& updateUrl) {
  Json::Value request(Json::objectValue);
  request["terminalID"] = CStringToAnsi(GetMachineFingerprint());
  request["channel"] = "RIRE";
  request["version"] = "1.0.0";
  const std::size_t question = updateUrl.find(L'?');
  if (question != std::wstring::npos) {
    // Names and values go in as they stand: the service reads them undecoded.
    std::wstring_view query(updateUrl);
    query.remove_prefix(question + 1);
    // Example: "?channel=X&k" sets channel to "X" and skips "k", which has no "="; an empty piece
    // after a trailing "&" is skipped the same way.
    for (;;) {
      const std::size_t amp = query.find(L'&');
      const std::wstring_view piece = query.substr(0, amp);
      const std::size_t eq = piece.find(L'=');
      if (eq != std::wstring_view::npos) {
        // Query members are set after the fixed ones, so a query name such as "version" replaces
        // the fixed value.
        request[CStringToAnsi(std::wstring(piece.substr(0, eq)))] = CStringToAnsi(std::wstring(piece.substr(eq + 1)));
      }
      if (amp == std::wstring_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  // The compact writer's form: members sorted by name, no blanks, a final
  // line feed.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return AnsiToCString(Json::writeString(builder, request) + "\n");
}

int MakeRequestJson(std::wstring& out) {
  g_programConfig->Load();
  out = MakeRequestJsonFor(EffectiveUpdateSiteUrl(*g_programConfig).url);
  return 1;
}

void SetUpdateCookie(const std::wstring& cookieHeader) {
  std::lock_guard lock(g_cookieLock);
  g_strUpdateCookie = cookieHeader;
}

std::wstring GetUpdateCookie() {
  std::lock_guard lock(g_cookieLock);
  // Returns a copy, so a caller's value stays whole even if the cookie is set again meanwhile.
  return g_strUpdateCookie;
}

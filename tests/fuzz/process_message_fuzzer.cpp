// A process message's parameters as a web process sends them (serialised
// GVariant, checked as untrusted data, as the receiving side gets it):
// decoded, every argument read with every getter the relay uses, then
// encoded again, which must give the same value back.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cef/cef_dictionary_value.h"
#include "cef/cef_list_value.h"
#include "cef/cef_process_message.h"
#include "cef/process_message_codec.h"

namespace {

void ReadAll(const CefListValue& list) {
  for (std::size_t i = 0; i <= list.GetSize(); ++i) {
    (void)list.GetType(i);
    (void)list.GetBool(i);
    (void)list.GetInt(i);
    (void)list.GetDouble(i);
    (void)list.GetString(i).ToWString();
    if (CefRefPtr<CefListValue> inner = list.GetList(i)) ReadAll(*inner);
    (void)list.GetDictionary(i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  g_bytes_unref(bytes);
  CefRefPtr<CefProcessMessage> message = cef_internal::DecodeMessage("QnApp", parameters);
  if (!message) std::abort();  // an "av" always decodes
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  ReadAll(*arguments);
  GVariant* again = g_variant_ref_sink(cef_internal::EncodeArguments(*arguments));
  CefRefPtr<CefProcessMessage> second = cef_internal::DecodeMessage("QnApp", again);
  GVariant* third = g_variant_ref_sink(cef_internal::EncodeArguments(*second->GetArgumentList()));
  if (!g_variant_equal(again, third)) std::abort();
  g_variant_unref(third);
  g_variant_unref(again);
  g_variant_unref(parameters);
  return 0;
}

#include "cef/render/extension_registry.h"

#include <cstdio>
#include <regex>

#include "cef/render/cef_register_extension.h"
#include "cef/cef_task.h"
#include "cef/render/native_function.h"
#include "cef/render/v8_context_state.h"

namespace cef_internal {

namespace {

// Where the natives wait for the block that takes them; only set while the
// extension's own code starts.
constexpr const char kTableSlot[] = "__cefExtensionNatives";

struct Extension {
  std::string name;
  RewrittenExtension rewritten;
  CefRefPtr<CefV8Handler> handler;
};

std::vector<Extension>& Extensions() {
  static auto* extensions = new std::vector<Extension>();
  return *extensions;
}

}  // namespace

RewrittenExtension RewriteExtension(const std::string& code) {
  static const std::regex kNative(R"(native\s+function\s+([A-Za-z_$][\w$]*)\s*\(([^)]*)\)\s*;?)");
  RewrittenExtension result;
  std::string body;
  auto last = code.cbegin();
  for (std::sregex_iterator it(code.begin(), code.end(), kNative), end; it != end; ++it) {
    const std::string name = (*it)[1];
    body.append(last, code.cbegin() + it->position());
    // A function declaration, as the native one: hoisted in its scope.
    body += "function " + name + "(){return __cefNatives." + name + "(this,...arguments);}";
    last = code.cbegin() + it->position() + it->length();
    result.natives.push_back(name);
  }
  body.append(last, code.cend());
  result.code = std::string("{const __cefNatives=globalThis.") + kTableSlot + ";delete globalThis." + kTableSlot +
                ";\n" + body + "\n}";
  return result;
}

bool ExtensionRegistry::Register(const std::string& name, const std::string& code, CefRefPtr<CefV8Handler> handler) {
  if (!CefCurrentlyOn(TID_RENDERER) || name.empty() || !handler) return false;
  for (const Extension& extension : Extensions()) {
    if (extension.name == name) return false;
  }
  Extensions().push_back({name, RewriteExtension(code), std::move(handler)});
  return true;
}

void ExtensionRegistry::InstallInto(const std::shared_ptr<ContextState>& context) {
  JSCContext* js = context->Js();
  if (!js) return;
  JSCValue* global = jsc_context_get_global_object(js);
  for (const Extension& extension : Extensions()) {
    JSCValue* table = jsc_value_new_object(js, nullptr, nullptr);
    for (const std::string& native : extension.rewritten.natives) {
      JSCValue* function = NewNativeFunction(context, native, extension.handler);
      jsc_value_object_set_property(table, native.c_str(), function);
      g_object_unref(function);
    }
    jsc_value_object_set_property(global, kTableSlot, table);
    g_object_unref(table);
    const std::string& code = extension.rewritten.code;
    JSCValue* result = jsc_context_evaluate_with_source_uri(js, code.c_str(), static_cast<gssize>(code.size()),
                                                            extension.name.c_str(), 1);
    g_clear_object(&result);
    jsc_value_object_delete_property(global, kTableSlot);
    const std::string error = TakeException(js);
    if (!error.empty()) std::fprintf(stderr, "extension %s: %s\n", extension.name.c_str(), error.c_str());
  }
  g_object_unref(global);
}

}  // namespace cef_internal

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  return cef_internal::ExtensionRegistry::Register(extension_name.ToString(), javascript_code.ToString(),
                                                   std::move(handler));
}

/*
 * Registers script extensions whose source declares native functions, then installs them in each
 * new script context. RewriteExtension turns each native declaration into a script function that
 * calls a table entry, and wraps the code in a block that takes the table from a global slot and
 * deletes the slot. InstallInto builds one table of native functions per extension, puts it in the
 * slot, evaluates the rewritten code, removes the slot again and prints any exception. Extensions
 * are installed in the order they were registered.
 */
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
  // Allocated once and never deleted, so no static destructor runs for it at process exit.
  static auto* extensions = new std::vector<Extension>();
  return *extensions;
}

}  // namespace

RewrittenExtension RewriteExtension(const std::string& code) {
  // The parameter list is matched but dropped; the generated function declares no parameters.
  static const std::regex kNative(R"(native\s+function\s+([A-Za-z_$][\w$]*)\s*\(([^)]*)\)\s*;?)");
  RewrittenExtension result;
  std::string body;
  auto last = code.cbegin();
  // Worked case: `native function Add(a, b);` becomes a function Add whose call Add(1, 2) runs
  // __cefNatives.Add(this, 1, 2), and natives becomes ["Add"].
  for (std::sregex_iterator it(code.begin(), code.end(), kNative), end; it != end; ++it) {
    const std::string name = (*it)[1];
    body.append(last, code.cbegin() + it->position());
    // A function declaration, as the native one: hoisted in its scope. The
    // usual argument counts are passed by index, which the engine compiles
    // without making the arguments object or an array to spread (a tenth of
    // a call's time); more arguments are spread.
    body += "function " + name + "(){var n=__cefNatives." + name +
            ";switch(arguments.length){case 0:return n(this);case 1:return n(this,arguments[0]);"
            "case 2:return n(this,arguments[0],arguments[1]);"
            "case 3:return n(this,arguments[0],arguments[1],arguments[2]);"
            "case 4:return n(this,arguments[0],arguments[1],arguments[2],arguments[3]);"
            "default:return n(this,...arguments);}}";
    last = code.cbegin() + it->position() + it->length();
    result.natives.push_back(name);
  }
  body.append(last, code.cend());
  // The const keeps the table inside the block, and the delete removes the slot before any
  // extension code runs.
  result.code = std::string("{const __cefNatives=globalThis.") + kTableSlot + ";delete globalThis." + kTableSlot +
                ";\n" + body + "\n}";
  return result;
}

bool ExtensionRegistry::Register(const std::string& name, const std::string& code, CefRefPtr<CefV8Handler> handler) {
  // Only on the renderer, with a non-empty name and a handler; a name already registered is
  // refused, not replaced.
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
  JSContextRef ctx = context->Ctx();
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSStringRef slot = JSStringCreateWithUTF8CString(kTableSlot);
  for (const Extension& extension : Extensions()) {
    JSObjectRef table = JSObjectMake(ctx, nullptr, nullptr);
    for (const std::string& native : extension.rewritten.natives) {
      JSStringRef name = JSStringCreateWithUTF8CString(native.c_str());
      JSObjectSetProperty(ctx, table, name, NewNativeFunction(context, native, extension.handler),
                          kJSPropertyAttributeNone, nullptr);
      JSStringRelease(name);
    }
    // A fresh table per extension, so each block takes only its own natives.
    JSObjectSetProperty(ctx, global, slot, table, kJSPropertyAttributeNone, nullptr);
    const std::string& code = extension.rewritten.code;
    JSCValue* result = jsc_context_evaluate_with_source_uri(js, code.c_str(), static_cast<gssize>(code.size()),
                                                            extension.name.c_str(), 1);
    g_clear_object(&result);
    // Deleted again in case the block never ran, such as on a syntax error, so the table never
    // stays visible to page scripts.
    JSObjectDeleteProperty(ctx, global, slot, nullptr);
    // The source URI is the extension's name, so the printed error points at the extension that
    // threw.
    const std::string error = TakeException(js);
    if (!error.empty()) std::fprintf(stderr, "extension %s: %s\n", extension.name.c_str(), error.c_str());
  }
  JSStringRelease(slot);
}

}  // namespace cef_internal

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  return cef_internal::ExtensionRegistry::Register(extension_name.ToString(), javascript_code.ToString(),
                                                   std::move(handler));
}

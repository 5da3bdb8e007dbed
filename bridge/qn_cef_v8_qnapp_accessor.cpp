/*
 * Serves one property, id. Get answers it with the stored id string, and Set reports writes to id
 * as handled while storing nothing; any other name stays unhandled.
 */
#include "bridge/qn_cef_v8_qnapp_accessor.h"

#include "cef/render/cef_v8_value.h"

namespace {
constexpr wchar_t kId[] = L"id";
}

bool QnCefV8QnAppAccessor::Get(const CefString& name, const CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval,
                               CefString&) {
  if (name.ToWString() != kId) return false;
  retval = CefV8Value::CreateString(m_id);
  return true;
}

bool QnCefV8QnAppAccessor::Set(const CefString& name, const CefRefPtr<CefV8Value>, const CefRefPtr<CefV8Value>,
                               CefString&) {
  return name.ToWString() == kId;
}

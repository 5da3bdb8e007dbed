#pragma once
// The read-only `id` of a util object: reads give the id it was made with,
// writes are accepted and change nothing.
#include "cef/render/cef_v8_accessor.h"

class QnCefV8QnAppAccessor : public CefV8Accessor {
 public:
  explicit QnCefV8QnAppAccessor(CefString id) : m_id(std::move(id)) {}

  // CefV8Accessor:
  bool Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, const CefRefPtr<CefV8Value> object, const CefRefPtr<CefV8Value> value,
           CefString& exception) override;

 private:
  const CefString m_id;
  IMPLEMENT_REFCOUNTING(QnCefV8QnAppAccessor);
};

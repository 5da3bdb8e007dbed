#pragma once
// The handler of a page object whose native services this build does not
// carry yet (VuzIdez, QniProtect, QniCFCA until their handlers come): the
// object exists, so pages that test for it load as they should, and every
// call answers undefined.
#include <string>

#include "cef/render/cef_v8_handler.h"

class PendingObjectHandler : public CefV8Handler {
 public:
  explicit PendingObjectHandler(std::wstring objectName) : m_objectName(std::move(objectName)) {}

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  const std::wstring m_objectName;
  IMPLEMENT_REFCOUNTING(PendingObjectHandler);
};

/*
 * Builds the plain result objects of a call. Both overloads set errorcode and errormsg as strings
 * and differ only in retval, which is either a string or a script value made beforehand.
 */
#include "bridge/js_result_object.h"

CefRefPtr<CefV8Value> MakeResultObject(CefRefPtr<CefV8Value> retval, const JsCallResult& codes) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  // When no object can be made, callers get nullptr and must test for it.
  if (!object) return nullptr;
  object->SetValue("retval", retval, V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetString("errorcode", codes.errorcode);
  object->SetString("errormsg", codes.errormsg);
  return object;
}

CefRefPtr<CefV8Value> MakeResultObject(const JsCallResult& result) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  if (!object) return nullptr;
  object->SetString("retval", result.retval);
  object->SetString("errorcode", result.errorcode);
  object->SetString("errormsg", result.errormsg);
  return object;
}

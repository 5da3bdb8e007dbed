#pragma once
// The script object of a JsCallResult: a plain object with `retval`,
// `errorcode` and `errormsg` set in that order. Made in the current context
// (inside a native call, or after entering the context of a reply).
#include "protocol/js_call_result.h"
#include "cef/render/cef_v8_value.h"

CefRefPtr<CefV8Value> MakeResultObject(const JsCallResult& result);
// The same with an object as `retval` (the OS information).
CefRefPtr<CefV8Value> MakeResultObject(CefRefPtr<CefV8Value> retval, const JsCallResult& codes);

/*
 * Logs each call's function name under the object's name and declines it, so the page sees
 * undefined.
 */
#include "bridge/pending_object_handler.h"

#include "core/logger.h"

bool PendingObjectHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                   CefRefPtr<CefV8Value>&, CefString&) {
  WriteLog(m_objectName + L"::Execute", L"not available in this build: " + name.ToWString());
  return false;
}

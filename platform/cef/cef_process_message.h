#pragma once
// A message between the browser side and the web process: a name and an
// argument list. Built by the sender, sent once, read by the receiver.
#include <glib.h>

#include "cef/cef_dictionary_value.h"
#include "cef/cef_list_value.h"

class CefProcessMessage;
namespace cef_internal {
CefRefPtr<CefProcessMessage> DecodeMessage(const char* name, GVariant* parameters);
}

class CefProcessMessage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name) {
    return new CefProcessMessage(name, CefListValue::Create());
  }

  bool IsValid() const { return true; }
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
  CefRefPtr<CefProcessMessage> Copy() const { return new CefProcessMessage(name_, arguments_->Copy()); }

 private:
  friend CefRefPtr<CefProcessMessage> cef_internal::DecodeMessage(const char*, GVariant*);
  CefProcessMessage(const CefString& name, CefRefPtr<CefListValue> arguments)
      : name_(name), arguments_(std::move(arguments)) {}

  const CefString name_;
  const CefRefPtr<CefListValue> arguments_;
  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};

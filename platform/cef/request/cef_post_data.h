#pragma once
// The body of a request: a list of elements, here always bytes.
#include <string>
#include <vector>

#include "cef/cef_ref_ptr.h"

class CefPostDataElement : public CefBaseRefCounted {
 public:
  enum Type { PDE_TYPE_EMPTY, PDE_TYPE_BYTES };

  static CefRefPtr<CefPostDataElement> Create() { return new CefPostDataElement(); }
  Type GetType() const { return bytes_.empty() ? PDE_TYPE_EMPTY : PDE_TYPE_BYTES; }
  void SetToBytes(size_t size, const void* bytes) { bytes_.assign(static_cast<const char*>(bytes), size); }
  size_t GetBytesCount() const { return bytes_.size(); }
  // Copies up to `size` bytes; the number copied.
  size_t GetBytes(size_t size, void* bytes) const;

 private:
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(CefPostDataElement);
};

class CefPostData : public CefBaseRefCounted {
 public:
  using ElementVector = std::vector<CefRefPtr<CefPostDataElement>>;

  static CefRefPtr<CefPostData> Create() { return new CefPostData(); }
  bool AddElement(CefRefPtr<CefPostDataElement> element);
  // All elements' bytes one after the other.
  std::string ToBytes() const;

 private:
  ElementVector elements_;
  IMPLEMENT_REFCOUNTING(CefPostData);
};

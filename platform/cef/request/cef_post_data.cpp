/*
 * Copies an element's bytes out, and joins a body's elements, in order, into one byte string.
 */
#include "cef/request/cef_post_data.h"

#include <algorithm>
#include <cstring>

size_t CefPostDataElement::GetBytes(size_t size, void* bytes) const {
  // Never more than the element holds: asking for 10 bytes of a 4-byte element copies 4.
  const size_t count = std::min(size, bytes_.size());
  std::memcpy(bytes, bytes_.data(), count);
  return count;
}

bool CefPostData::AddElement(CefRefPtr<CefPostDataElement> element) {
  if (!element) return false;
  elements_.push_back(std::move(element));
  return true;
}

std::string CefPostData::ToBytes() const {
  std::string out;
  for (const auto& element : elements_) {
    const size_t start = out.size();
    // Grown by exactly this element's size, then filled in place after the bytes before it.
    out.resize(start + element->GetBytesCount());
    element->GetBytes(element->GetBytesCount(), out.data() + start);
  }
  return out;
}

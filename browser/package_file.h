#pragma once
// A file of the offline package held in memory, shared by every answer
// that sends it: the package's bytes never change once verified, so an
// answer keeps a reference instead of a copy, and its stream reader keeps
// the file alive until the browser has read it.
#include <cstddef>
#include <memory>
#include <string>

#include "cef/request/cef_stream.h"

class H5File : public CefBaseRefCounted {
 public:
  explicit H5File(std::shared_ptr<const std::string> bytes);

  std::size_t Size() const { return bytes_->size(); }
  // A reader over the bytes that never blocks.
  CefRefPtr<CefStreamReader> GetStreamReader();

 private:
  const std::shared_ptr<const std::string> bytes_;
  IMPLEMENT_REFCOUNTING(H5File);
};

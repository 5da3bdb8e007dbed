#pragma once
// Readable byte streams for resource handlers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "cef/cef_ref_ptr.h"

// The source behind a stream reader. Calls are serialised by the reader.
class CefReadHandler : public virtual CefBaseRefCounted {
 public:
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  // `whence` is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  // True when Read may wait (a file, a pipe); such streams are read off TID_IO.
  virtual bool MayBlock() = 0;
};

class CefStreamReader : public CefBaseRefCounted {
 public:
  // Over a copy of `size` bytes.
  static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);
  static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

  // Reads up to `n` items of `size` bytes; the number of whole items read.
  size_t Read(void* ptr, size_t size, size_t n);
  int Seek(int64_t offset, int whence);
  int64_t Tell();
  int Eof();
  bool MayBlock();

 private:
  explicit CefStreamReader(CefRefPtr<CefReadHandler> handler) : handler_(std::move(handler)) {}
  std::mutex mutex_;
  CefRefPtr<CefReadHandler> handler_;
  IMPLEMENT_REFCOUNTING(CefStreamReader);
};

// Reads bytes that someone else owns; `source` (may be null) is held so
// that they live as long as this handler.
class CefByteReadHandler : public CefReadHandler {
 public:
  CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBaseRefCounted> source)
      : bytes_(bytes), size_(size), source_(std::move(source)) {}

  size_t Read(void* ptr, size_t size, size_t n) override;
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override { return static_cast<int64_t>(offset_); }
  int Eof() override { return offset_ >= size_ ? 1 : 0; }
  bool MayBlock() override { return false; }

 private:
  const unsigned char* bytes_;
  size_t size_;
  size_t offset_ = 0;
  CefRefPtr<CefBaseRefCounted> source_;
  IMPLEMENT_REFCOUNTING(CefByteReadHandler);
};

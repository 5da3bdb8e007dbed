/*
 * A stream reader serialises every call to its read handler behind one mutex. CreateForData copies
 * the caller's bytes into a ref-counted holder and wraps them in a byte read handler, which reads
 * and seeks over them by offset.
 */
#include "cef/request/cef_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// The copy behind CreateForData.
class OwnedBytes : public CefBaseRefCounted {
 public:
  explicit OwnedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(OwnedBytes);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size) {
  if (!data && size > 0) return nullptr;
  CefRefPtr<OwnedBytes> bytes(new OwnedBytes(std::string(static_cast<const char*>(data), size)));
  // The holder goes in as the handler's source, so the copy lives as long as the handler after the
  // local reference ends.
  return CreateForHandler(new CefByteReadHandler(bytes->data(), bytes->size(), bytes.get()));
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (!handler) return nullptr;
  return new CefStreamReader(std::move(handler));
}

size_t CefStreamReader::Read(void* ptr, size_t size, size_t n) {
  std::lock_guard lock(mutex_);
  return handler_->Read(ptr, size, n);
}

int CefStreamReader::Seek(int64_t offset, int whence) {
  std::lock_guard lock(mutex_);
  return handler_->Seek(offset, whence);
}

int64_t CefStreamReader::Tell() {
  std::lock_guard lock(mutex_);
  return handler_->Tell();
}

int CefStreamReader::Eof() {
  std::lock_guard lock(mutex_);
  return handler_->Eof();
}

bool CefStreamReader::MayBlock() {
  std::lock_guard lock(mutex_);
  return handler_->MayBlock();
}

size_t CefByteReadHandler::Read(void* ptr, size_t size, size_t n) {
  if (size == 0) return 0;
  // Only whole items are copied: with 10 bytes, offset 3 and 4-byte items, one item (4 bytes)
  // comes out, the offset becomes 7, and the last 3 bytes can never be read as 4-byte items.
  const size_t items = std::min(n, (size_ - offset_) / size);
  std::memcpy(ptr, bytes_ + offset_, items * size);
  offset_ += items * size;
  return items;
}

int CefByteReadHandler::Seek(int64_t offset, int whence) {
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(offset_);
  } else if (whence == SEEK_END) {
    base = static_cast<int64_t>(size_);
  } else if (whence != SEEK_SET) {
    return -1;
  }
  const int64_t target = base + offset;
  // The end itself is a valid target; beyond it fails and leaves the offset as it was, so with 10
  // bytes at offset 8, Seek(5, SEEK_CUR) returns -1.
  if (target < 0 || target > static_cast<int64_t>(size_)) return -1;
  offset_ = static_cast<size_t>(target);
  return 0;
}

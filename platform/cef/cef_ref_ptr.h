/*
 * Intrusive reference counting. Each counted class embeds a CefRefCount through
 * IMPLEMENT_REFCOUNTING, which supplies the three virtual methods of CefBaseRefCounted and deletes
 * the object when its last reference is released. CefRefPtr holds one reference per non-null
 * pointer: taking a raw pointer or copying adds one, moving transfers it, and destruction releases
 * it.
 */
#pragma once
// Reference counting of the embedding framework: objects handed across the
// layer (browsers, handlers, callbacks) live as long as someone holds them.
#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  // Protected, so a holder cannot delete through the base; deletion happens inside Release().
  virtual ~CefBaseRefCounted() = default;
};

// Old name of the same base, kept because the system's classes derive from it.
using CefBase = CefBaseRefCounted;

// The count itself; a class puts IMPLEMENT_REFCOUNTING(Class) in its body.
class CefRefCount {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True exactly when this call took the count from 1 to 0. acq_rel makes earlier writes by other
  // holders visible to the thread that then deletes.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 private:
  // Starts at zero: the first CefRefPtr to take a newly created object brings it to one.
  mutable std::atomic<int> count_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                             \
 public:                                                             \
  void AddRef() const override { ref_count_.AddRef(); }              \
  bool Release() const override {                                    \
    if (ref_count_.Release()) {                                      \
      delete static_cast<const ClassName*>(this);                    \
      return true;                                                   \
    }                                                                \
    return false;                                                    \
  }                                                                  \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); } \
                                                                     \
 private:                                                            \
  CefRefCount ref_count_

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.p_) {}
  CefRefPtr(CefRefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  ~CefRefPtr() {
    if (p_) p_->Release();
  }
  // Takes its argument by value, so copy, move and self-assignment all work. The old pointer ends
  // up in `other` and is released when `other` goes out of scope.
  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const CefRefPtr& other) const { return p_ == other.p_; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

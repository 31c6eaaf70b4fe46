// One reference to a COM or Windows Runtime object, released when it goes: move-only, so that a
// reference is never released twice nor forgotten.
#pragma once

#include <utility>

#include <unknwn.h>

namespace platform::windows {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns.
  explicit ComPtr(T* owned) : pointer(owned) {}
  ComPtr(ComPtr&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).swap(*this);
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer) pointer->Release();
  }

  T* get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }

  // For an out parameter: releases what is held, then lends the slot.
  T** put() {
    ComPtr().swap(*this);
    return &pointer;
  }

  // Another interface of the same object, by its `iid`; empty on failure, with the reason in `hr`.
  template <class U>
  ComPtr<U> as(HRESULT& hr, const IID& iid = U::iid) const {
    ComPtr<U> other;
    hr = pointer->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

  void swap(ComPtr& other) noexcept { std::swap(pointer, other.pointer); }

 private:
  T* pointer = nullptr;
};

}  // namespace platform::windows

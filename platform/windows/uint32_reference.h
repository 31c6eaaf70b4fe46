// A UINT32 boxed as Windows.Foundation.IReference<UInt32>, the type of Geolocator's
// DesiredAccuracyInMeters.
#pragma once

#include "platform/windows/agile_object.h"
#include "platform/windows/geolocation_interfaces.h"

namespace platform::windows {

class UInt32Reference final : public AgileObject<abi::IReferenceUInt32> {
 public:
  explicit UInt32Reference(UINT32 value) : value(value) {}

  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
    if (count == nullptr || iids == nullptr) return E_POINTER;
    // The caller frees the array with CoTaskMemFree.
    *iids = static_cast<IID*>(CoTaskMemAlloc(sizeof(IID)));
    if (*iids == nullptr) return E_OUTOFMEMORY;
    **iids = abi::IReferenceUInt32::iid;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    if (name == nullptr) return E_POINTER;
    // A boxed value has no runtime class of its own.
    *name = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    if (level == nullptr) return E_POINTER;
    *level = BaseTrust;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(UINT32* out) override {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }

 private:
  const UINT32 value;
};

}  // namespace platform::windows

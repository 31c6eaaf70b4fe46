// The test Geolocator's objects: reference counted across threads, agile, answering for the
// Windows Runtime interfaces they list, each of which declares its IID as `iid`.
#pragma once

#include <tuple>

#include <activation.h>
#include <asyncinfo.h>
#include <inspectable.h>
#include <objidl.h>
#include <windows.h>

#include "platform/windows/geolocation_interfaces.h"

namespace test_geolocator {

inline constexpr GUID kActivationFactoryIid = abi::guidFrom("00000035-0000-0000-c000-000000000046");

template <class Interface>
constexpr GUID iidOf() {
  return Interface::iid;
}
template <>
constexpr GUID iidOf<IAsyncInfo>() {
  return abi::kAsyncInfoIid;
}
template <>
constexpr GUID iidOf<IActivationFactory>() {
  return kActivationFactoryIid;
}

template <class... Interfaces>
class ComObject : public Interfaces..., public IAgileObject {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == abi::kInspectableIid)
      *out = static_cast<First*>(this);
    else if (iid == IID_IAgileObject)
      *out = static_cast<IAgileObject*>(this);
    else
      ((iid == iidOf<Interfaces>() && (*out = static_cast<Interfaces*>(this))) || ...);
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
    *count = 0;
    *iids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    *name = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    *level = BaseTrust;
    return S_OK;
  }

 protected:
  // Made with one reference, which the maker owns.
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  LONG references = 1;
};

}  // namespace test_geolocator

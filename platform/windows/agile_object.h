// The tool's own COM objects: reference counted across threads, and agile (IAgileObject), so
// that Windows calls them on whichever thread an answer arrives on instead of marshalling the
// call into the main thread's apartment, whose loop may be waiting.
#pragma once

#include <type_traits>

#include <inspectable.h>
#include <objidl.h>
#include <windows.h>

#include "platform/windows/geolocation_interfaces.h"

namespace platform::windows {

// Implements IUnknown for one interface, `Interface`, which declares its IID as Interface::iid.
template <class Interface>
class AgileObject : public Interface, public IAgileObject {
 public:
  AgileObject(const AgileObject&) = delete;
  AgileObject& operator=(const AgileObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == Interface::iid ||
        (std::is_base_of_v<IInspectable, Interface> && iid == abi::kInspectableIid)) {
      *out = static_cast<Interface*>(this);
    } else if (iid == IID_IAgileObject) {
      *out = static_cast<IAgileObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Made with one reference, which the maker owns.
  AgileObject() = default;
  virtual ~AgileObject() = default;

 private:
  LONG references = 1;
};

}  // namespace platform::windows

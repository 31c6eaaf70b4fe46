// The tool's own COM objects: reference counted across threads, and free-threaded as the Windows
// SDK's own agile objects are, so that Windows calls them on whichever thread an answer arrives
// on instead of marshalling the call into the main thread's apartment, whose loop may be waiting.
// IAgileObject alone says so to the Windows Runtime but does not change how COM marshals an
// object; the free-threaded marshaler, aggregated here, makes marshalling one into another
// apartment of the process hand over the object itself.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <inspectable.h>
#include <objidl.h>
#include <windows.h>
#include <wrl/client.h>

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
    } else if (iid == IID_IMarshal && marshaler) {
      // Its IMarshal counts references on this object, which controls it.
      return marshaler.CopyTo(iid, out);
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
  // Made with one reference, which the maker owns. Without the marshaler (it could not be made)
  // the object is still agile to the Windows Runtime, which calls it directly.
  AgileObject() {
    CoCreateFreeThreadedMarshaler(static_cast<Interface*>(this),
                                  marshaler.ReleaseAndGetAddressOf());
  }
  virtual ~AgileObject() = default;

 private:
  LONG references = 1;
  // The free-threaded marshaler, aggregated: its own reference count, not this object's.
  Microsoft::WRL::ComPtr<IUnknown> marshaler;
};

// A new `Object`, owned by the ComPtr it comes in (as WRL's Make does, which MinGW-w64 lacks):
// the ComPtr takes over the reference the object is made with rather than adding one. Written
// into the empty ComPtr's slot, as neither ComPtr adds a reference there; its Attach would not
// do for both, as MinGW-w64's adds one where the Windows SDK's does not. Empty when there is no
// memory for it.
template <class Object, class... Arguments>
Microsoft::WRL::ComPtr<Object> makeObject(Arguments&&... arguments) {
  Microsoft::WRL::ComPtr<Object> made;
  *made.GetAddressOf() = new (std::nothrow) Object(std::forward<Arguments>(arguments)...);
  return made;
}

}  // namespace platform::windows

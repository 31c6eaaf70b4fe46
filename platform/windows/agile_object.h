// The tool's own COM objects: reference counted across threads, and free-threaded as the Windows
// SDK's own agile objects are, so that Windows calls them on whichever thread an answer arrives
// on instead of marshalling the call into the main thread's apartment, whose loop may be waiting.
// IAgileObject alone says so to the Windows Runtime but does not change how COM marshals an
// object; the free-threaded marshaler, aggregated here, makes marshalling one into another
// apartment of the process hand over the object itself.
#pragma once

#include <type_traits>

#include <inspectable.h>
#include <objidl.h>
#include <windows.h>

#include "platform/windows/com_ptr.h"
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
      return marshaler->QueryInterface(iid, out);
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
  AgileObject() { CoCreateFreeThreadedMarshaler(static_cast<Interface*>(this), marshaler.put()); }
  virtual ~AgileObject() = default;

 private:
  LONG references = 1;
  // The free-threaded marshaler, aggregated: its own reference count, not this object's.
  ComPtr<IUnknown> marshaler;
};

}  // namespace platform::windows

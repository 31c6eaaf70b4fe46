// The Windows backend's own COM objects, run under Wine: made with one reference, which the
// ComPtr they come in owns, so that the object is destroyed when its last holder lets it go,
// whichever WRL's ComPtr (MinGW-w64's or the Windows SDK's) the build has.
#include "platform/windows/agile_object.h"

#include <gtest/gtest.h>

#include "platform/windows/completion_handlers.h"
#include "platform/windows/mailbox.h"
#include "platform/windows/uint32_reference.h"

namespace {

using Microsoft::WRL::ComPtr;
using platform::windows::AgileObject;
using platform::windows::makeObject;

// An object that says when it is destroyed.
class Probe final : public AgileObject<abi::IGeopoint> {
 public:
  explicit Probe(bool& destroyed) : destroyed(destroyed) {}
  ~Probe() override { destroyed = true; }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Position(abi::BasicGeoposition*) override { return E_NOTIMPL; }

 private:
  bool& destroyed;
};

TEST(WindowsAgileObject, DestroyedWhenItsLastReferenceGoes) {
  bool destroyed = false;
  ComPtr<Probe> made = makeObject<Probe>(destroyed);
  ASSERT_TRUE(made);
  // Another holder, as Windows holds a handler while an operation runs.
  abi::IGeopoint* held = made.Get();
  held->AddRef();
  made.Reset();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(held->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(WindowsAgileObject, DestroyedAfterItsFreeThreadedMarshalerWasAskedFor) {
  bool destroyed = false;
  {
    ComPtr<Probe> made = makeObject<Probe>(destroyed);
    ComPtr<IMarshal> marshal;
    ASSERT_EQ(made.CopyTo(IID_IMarshal, reinterpret_cast<void**>(marshal.GetAddressOf())), S_OK);
    // The marshaler's references are the object's own.
    made.Reset();
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

// The references `object` holds: the count its AddRef gives, less the one it adds.
template <class Object>
ULONG referencesOf(const ComPtr<Object>& object) {
  object->AddRef();
  return object->Release();
}

// Each object the backend hands to Windows comes with the one reference of its ComPtr.
TEST(WindowsAgileObject, TheBackendsObjectsComeWithOneReference) {
  platform::windows::Mailbox mailbox;
  EXPECT_EQ(referencesOf(makeObject<platform::windows::AccessHandler>(mailbox)), 1u);
  EXPECT_EQ(referencesOf(makeObject<platform::windows::PositionHandler>(mailbox)), 1u);
  EXPECT_EQ(referencesOf(makeObject<platform::windows::StatusHandler>(mailbox)), 1u);
  EXPECT_EQ(referencesOf(makeObject<platform::windows::UInt32Reference>(3000u)), 1u);
}

}  // namespace

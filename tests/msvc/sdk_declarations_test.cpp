// The Windows Runtime declarations the backend writes by hand (platform/windows/
// geolocation_interfaces.h) against the Windows SDK's own: every IID against __uuidof of the
// SDK's interface, and every method against the SDK's vtable slot for it. A wrong IID or a method
// in the wrong slot compiles, links and passes under Wine's and the scripted Geolocators, and
// fails only against Windows itself; this is the check that needs neither, only the SDK.
//
// Built only with Visual Studio and the Windows SDK (tests/msvc), whose ABI headers and __uuidof
// no other build here has; never compiled on the Linux machines that build the rest.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include <windows.devices.geolocation.h>
#include <windows.foundation.h>

#include "platform/windows/geolocation_interfaces.h"

namespace {

namespace sdk = ABI::Windows::Devices::Geolocation;
namespace foundation = ABI::Windows::Foundation;

// An object whose vtable's every slot records its own number when called. A method called
// through a declaration of an interface on it shows the slot that declaration gives the method.
// Every slot takes the object alone: on x64 and arm64 Windows the caller pops its own arguments,
// so a call with more arguments returns as any other.
struct SlotRecorder {
  const void* const* vtable;
  int calledSlot = -1;
};

template <int Slot>
HRESULT STDMETHODCALLTYPE recordSlot(SlotRecorder* self) {
  self->calledSlot = Slot;
  return S_OK;
}

template <int... Slots>
std::array<const void*, sizeof...(Slots)> recordingVtable(std::integer_sequence<int, Slots...>) {
  return {reinterpret_cast<const void*>(&recordSlot<Slots>)...};
}

// The slot `call` reaches through the declaration `Interface`.
template <typename Interface, typename Call>
int slotOf(Call call) {
  static const auto vtable = recordingVtable(std::make_integer_sequence<int, 32>());
  SlotRecorder recorder{vtable.data()};
  call(reinterpret_cast<Interface*>(&recorder));
  return recorder.calledSlot;
}

// The same call, through the project's declaration and the SDK's, must reach the same slot.
// Arguments are null pointers and zero values, which the recorder never reads.
#define EXPECT_SAME_SLOT(Ours, Theirs, call)                                             \
  [] {                                                                                   \
    const auto invoke = [](auto* object) { object->call; };                              \
    EXPECT_EQ(slotOf<Ours>(invoke), slotOf<Theirs>(invoke)) << #Ours "::" #call;         \
    EXPECT_GE(slotOf<Ours>(invoke), 3) << #Ours "::" #call " lands in IUnknown's slots"; \
  }()

TEST(SdkDeclarations, EveryIidIsTheSdks) {
  struct Case {
    const char* name;
    GUID ours, sdks;
  };
  const Case cases[] = {
      {"IGeolocator", abi::IGeolocator::iid, __uuidof(sdk::IGeolocator)},
      {"IGeolocatorStatics", abi::IGeolocatorStatics::iid, __uuidof(sdk::IGeolocatorStatics)},
      {"IGeolocatorWithScalarAccuracy", abi::IGeolocatorWithScalarAccuracy::iid,
       __uuidof(sdk::IGeolocatorWithScalarAccuracy)},
      {"IStatusChangedEventArgs", abi::IStatusChangedEventArgs::iid,
       __uuidof(sdk::IStatusChangedEventArgs)},
      {"IGeoposition", abi::IGeoposition::iid, __uuidof(sdk::IGeoposition)},
      {"IGeocoordinate", abi::IGeocoordinate::iid, __uuidof(sdk::IGeocoordinate)},
      {"IGeocoordinateWithPoint", abi::IGeocoordinateWithPoint::iid,
       __uuidof(sdk::IGeocoordinateWithPoint)},
      {"IGeopoint", abi::IGeopoint::iid, __uuidof(sdk::IGeopoint)},
      {"IReference<UInt32>", abi::IReferenceUInt32::iid, __uuidof(foundation::IReference<UINT32>)},
      {"IAsyncOperation<GeolocationAccessStatus>", abi::IAsyncOperationGeolocationAccessStatus::iid,
       __uuidof(foundation::IAsyncOperation<sdk::GeolocationAccessStatus>)},
      {"AsyncOperationCompletedHandler<GeolocationAccessStatus>",
       abi::AsyncOperationCompletedHandlerGeolocationAccessStatus::iid,
       __uuidof(foundation::IAsyncOperationCompletedHandler<sdk::GeolocationAccessStatus>)},
      {"IAsyncOperation<Geoposition>", abi::IAsyncOperationGeoposition::iid,
       __uuidof(foundation::IAsyncOperation<sdk::Geoposition*>)},
      {"AsyncOperationCompletedHandler<Geoposition>",
       abi::AsyncOperationCompletedHandlerGeoposition::iid,
       __uuidof(foundation::IAsyncOperationCompletedHandler<sdk::Geoposition*>)},
      {"TypedEventHandler<Geolocator, StatusChangedEventArgs>",
       abi::TypedEventHandlerGeolocatorStatusChanged::iid,
       __uuidof(foundation::ITypedEventHandler<sdk::Geolocator*, sdk::StatusChangedEventArgs*>)},
      {"IInspectable", abi::kInspectableIid, __uuidof(IInspectable)},
      {"IAsyncInfo", abi::kAsyncInfoIid, __uuidof(foundation::IAsyncInfo)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsEqualGUID(c.ours, c.sdks));
  }
}

TEST(SdkDeclarations, TheRecorderTellsSlotsApart) {
  // Without this, a recorder that answered one slot for every call would pass every case below.
  EXPECT_EQ(slotOf<IUnknown>([](auto* object) { object->AddRef(); }), 1);
  EXPECT_EQ(slotOf<IInspectable>([](auto* object) { object->GetRuntimeClassName(nullptr); }), 4);
}

TEST(SdkDeclarations, EveryMethodIsInTheSdksSlot) {
  EXPECT_SAME_SLOT(abi::IGeolocatorStatics, sdk::IGeolocatorStatics, RequestAccessAsync(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocatorStatics, sdk::IGeolocatorStatics,
                   GetGeopositionHistoryAsync({}, nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocatorStatics, sdk::IGeolocatorStatics,
                   GetGeopositionHistoryWithDurationAsync({}, {}, nullptr));

  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, get_DesiredAccuracy(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, put_DesiredAccuracy({}));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, get_MovementThreshold(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, put_MovementThreshold({}));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, get_ReportInterval(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, put_ReportInterval({}));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, get_LocationStatus(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, GetGeopositionAsync(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator,
                   GetGeopositionAsyncWithAgeAndTimeout({}, {}, nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, add_PositionChanged(nullptr, nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, remove_PositionChanged({}));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, add_StatusChanged(nullptr, nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocator, sdk::IGeolocator, remove_StatusChanged({}));

  EXPECT_SAME_SLOT(abi::IGeolocatorWithScalarAccuracy, sdk::IGeolocatorWithScalarAccuracy,
                   get_DesiredAccuracyInMeters(nullptr));
  EXPECT_SAME_SLOT(abi::IGeolocatorWithScalarAccuracy, sdk::IGeolocatorWithScalarAccuracy,
                   put_DesiredAccuracyInMeters(nullptr));

  EXPECT_SAME_SLOT(abi::IStatusChangedEventArgs, sdk::IStatusChangedEventArgs, get_Status(nullptr));

  EXPECT_SAME_SLOT(abi::IGeoposition, sdk::IGeoposition, get_Coordinate(nullptr));
  EXPECT_SAME_SLOT(abi::IGeoposition, sdk::IGeoposition, get_CivicAddress(nullptr));

  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Latitude(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Longitude(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Altitude(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Accuracy(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_AltitudeAccuracy(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Heading(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Speed(nullptr));
  EXPECT_SAME_SLOT(abi::IGeocoordinate, sdk::IGeocoordinate, get_Timestamp(nullptr));

  EXPECT_SAME_SLOT(abi::IGeocoordinateWithPoint, sdk::IGeocoordinateWithPoint, get_Point(nullptr));
  EXPECT_SAME_SLOT(abi::IGeopoint, sdk::IGeopoint, get_Position(nullptr));

  using UInt32Reference = foundation::IReference<UINT32>;
  EXPECT_SAME_SLOT(abi::IReferenceUInt32, UInt32Reference, get_Value(nullptr));

  using AccessOperation = foundation::IAsyncOperation<sdk::GeolocationAccessStatus>;
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeolocationAccessStatus, AccessOperation,
                   put_Completed(nullptr));
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeolocationAccessStatus, AccessOperation,
                   get_Completed(nullptr));
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeolocationAccessStatus, AccessOperation,
                   GetResults(nullptr));
  using AccessHandler = foundation::IAsyncOperationCompletedHandler<sdk::GeolocationAccessStatus>;
  EXPECT_SAME_SLOT(abi::AsyncOperationCompletedHandlerGeolocationAccessStatus, AccessHandler,
                   Invoke(nullptr, {}));

  using PositionOperation = foundation::IAsyncOperation<sdk::Geoposition*>;
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeoposition, PositionOperation, put_Completed(nullptr));
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeoposition, PositionOperation, get_Completed(nullptr));
  EXPECT_SAME_SLOT(abi::IAsyncOperationGeoposition, PositionOperation, GetResults(nullptr));
  using PositionHandler = foundation::IAsyncOperationCompletedHandler<sdk::Geoposition*>;
  EXPECT_SAME_SLOT(abi::AsyncOperationCompletedHandlerGeoposition, PositionHandler,
                   Invoke(nullptr, {}));

  using StatusChangedHandler =
      foundation::ITypedEventHandler<sdk::Geolocator*, sdk::StatusChangedEventArgs*>;
  EXPECT_SAME_SLOT(abi::TypedEventHandlerGeolocatorStatusChanged, StatusChangedHandler,
                   Invoke(nullptr, nullptr));
}

}  // namespace

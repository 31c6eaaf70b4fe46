// Every Windows Runtime declaration the Windows backend uses, at the binary interface (ABI), in one
// place. MinGW-w64 has no Windows.Devices.Geolocation header of its own before version 12, and
// that one lacks the statics, the scalar accuracy and the point, and misspells IGeocoordinate's
// IID; so these are written from Microsoft's documentation of Windows.Devices.Geolocation and
// Windows.Foundation, with each interface's members in the order of its metadata, which is the
// order of its vtable. tests/windows/iid_check.py checks every IID here against Microsoft's
// published values, and the IIDs of the parameterised interfaces against the Windows Runtime's
// derivation rule.
//
// Only what the tool calls or implements is spelled out in full; members it never calls keep
// their slots with the types that hold their place.
#pragma once

#include <cstdint>

#include <asyncinfo.h>
#include <eventtoken.h>
#include <inspectable.h>
#include <windows.h>

namespace abi {

// A GUID from its text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", at compile time.
constexpr GUID guidFrom(const char (&text)[37]) {
  auto hex = [&text](int at, int digits) {
    std::uint32_t value = 0;
    for (int i = at; i < at + digits; ++i) {
      const char c = text[i];
      value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  };
  GUID guid{};
  guid.Data1 = hex(0, 8);
  guid.Data2 = static_cast<std::uint16_t>(hex(9, 4));
  guid.Data3 = static_cast<std::uint16_t>(hex(14, 4));
  guid.Data4[0] = static_cast<std::uint8_t>(hex(19, 2));
  guid.Data4[1] = static_cast<std::uint8_t>(hex(21, 2));
  for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<std::uint8_t>(hex(24 + 2 * i, 2));
  return guid;
}

// The byte order of each field, and both letter cases.
static_assert(guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data1 == 0x0123abcd &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data2 == 0x4567 &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data3 == 0x89ef &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data4[0] == 0xfe &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data4[1] == 0xdc &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data4[2] == 0xba &&
              guidFrom("0123abCD-4567-89ef-fEdC-ba9876543210").Data4[7] == 0x10);

// The runtime classes whose statics and instances the tool uses.
inline constexpr wchar_t kGeolocatorClass[] = L"Windows.Devices.Geolocation.Geolocator";
inline constexpr wchar_t kPropertyValueClass[] = L"Windows.Foundation.PropertyValue";

// ---- Windows.Foundation ----

// 100-nanosecond ticks.
struct TimeSpan {
  std::int64_t Duration;
};

// 100-nanosecond ticks since 1601-01-01.
struct DateTime {
  std::int64_t UniversalTime;
};

// The IIDs of the Windows Runtime's base interfaces, which MinGW-w64 declares but no library of
// its defines.
inline constexpr GUID kInspectableIid = guidFrom("af86e2e0-b12d-4c6a-9c5a-d7aa65101e90");
inline constexpr GUID kAsyncInfoIid = guidFrom("00000036-0000-0000-c000-000000000046");

// ---- Windows.Devices.Geolocation: values ----

enum GeolocationAccessStatus : std::int32_t {
  GeolocationAccessStatus_Unspecified = 0,
  GeolocationAccessStatus_Allowed = 1,
  GeolocationAccessStatus_Denied = 2,
};

enum PositionStatus : std::int32_t {
  PositionStatus_Ready = 0,
  PositionStatus_Initializing = 1,
  PositionStatus_NoData = 2,
  PositionStatus_Disabled = 3,
  PositionStatus_NotInitialized = 4,
  PositionStatus_NotAvailable = 5,
};

enum PositionAccuracy : std::int32_t {
  PositionAccuracy_Default = 0,
  PositionAccuracy_High = 1,
};

// Degrees, and metres of altitude.
struct BasicGeoposition {
  double Latitude;
  double Longitude;
  double Altitude;
};

// ---- Interfaces ----

struct IGeopoint;
struct IGeocoordinate;
struct IGeoposition;
struct IGeolocator;
struct IStatusChangedEventArgs;
struct IAsyncOperationGeoposition;
struct IAsyncOperationGeolocationAccessStatus;
struct TypedEventHandlerGeolocatorStatusChanged;

// Windows.Foundation.IReference<UInt32>: a UINT32 that may be absent (a null pointer).
struct IReferenceUInt32 : IInspectable {
  static constexpr GUID iid = guidFrom("513ef3af-e784-5325-a91e-97c2b8111cf3");
  virtual HRESULT STDMETHODCALLTYPE get_Value(UINT32* value) = 0;
};

// The statics of Windows.Foundation.PropertyValue, which boxes plain values: its members up to
// the one the tool calls. Each answers an object with IPropertyValue and IReference<T>.
struct IPropertyValueStatics : IInspectable {
  static constexpr GUID iid = guidFrom("629bdbc8-d932-4ff4-96b9-8d96c5c1e858");
  // Never called.
  virtual HRESULT STDMETHODCALLTYPE CreateEmpty(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateUInt8(BYTE value, IInspectable** box) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInt16(INT16 value, IInspectable** box) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateUInt16(UINT16 value, IInspectable** box) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInt32(INT32 value, IInspectable** box) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateUInt32(UINT32 value, IInspectable** box) = 0;
};

// Windows.Foundation.AsyncOperationCompletedHandler<GeolocationAccessStatus>.
struct AsyncOperationCompletedHandlerGeolocationAccessStatus : IUnknown {
  static constexpr GUID iid = guidFrom("f3524c93-e5c7-5b88-bedb-d3e637cff271");
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperationGeolocationAccessStatus* operation,
                                           AsyncStatus status) = 0;
};

// Windows.Foundation.IAsyncOperation<GeolocationAccessStatus>.
struct IAsyncOperationGeolocationAccessStatus : IInspectable {
  static constexpr GUID iid = guidFrom("de2b24d0-b726-57b1-a7c5-e5a13932b7de");
  virtual HRESULT STDMETHODCALLTYPE
  put_Completed(AsyncOperationCompletedHandlerGeolocationAccessStatus* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_Completed(AsyncOperationCompletedHandlerGeolocationAccessStatus** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(GeolocationAccessStatus* results) = 0;
};

// Windows.Foundation.AsyncOperationCompletedHandler<Geoposition>.
struct AsyncOperationCompletedHandlerGeoposition : IUnknown {
  static constexpr GUID iid = guidFrom("7668a704-244e-5e12-8dcb-92a3299eba26");
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperationGeoposition* operation,
                                           AsyncStatus status) = 0;
};

// Windows.Foundation.IAsyncOperation<Geoposition>.
struct IAsyncOperationGeoposition : IInspectable {
  static constexpr GUID iid = guidFrom("ee73ecf0-099d-57e5-8407-5b32e5af1cc4");
  virtual HRESULT STDMETHODCALLTYPE
  put_Completed(AsyncOperationCompletedHandlerGeoposition* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_Completed(AsyncOperationCompletedHandlerGeoposition** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(IGeoposition** results) = 0;
};

// Windows.Foundation.TypedEventHandler<Geolocator, StatusChangedEventArgs>.
struct TypedEventHandlerGeolocatorStatusChanged : IUnknown {
  static constexpr GUID iid = guidFrom("97fcf582-de6b-5cd3-9690-e2ecbb66da4d");
  virtual HRESULT STDMETHODCALLTYPE Invoke(IGeolocator* sender, IStatusChangedEventArgs* args) = 0;
};

// The statics of Geolocator, from its activation factory.
struct IGeolocatorStatics : IInspectable {
  static constexpr GUID iid = guidFrom("9a8e7571-2df5-4591-9f87-eb5fd894e9b7");
  virtual HRESULT STDMETHODCALLTYPE
  RequestAccessAsync(IAsyncOperationGeolocationAccessStatus** result) = 0;
  // IAsyncOperation<IVectorView<Geoposition>>; never called.
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionHistoryAsync(DateTime startTime,
                                                               IInspectable** result) = 0;
  // IAsyncOperation<IVectorView<Geoposition>>; never called.
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionHistoryWithDurationAsync(
      DateTime startTime, TimeSpan duration, IInspectable** result) = 0;
};

// Geolocator's default interface.
struct IGeolocator : IInspectable {
  static constexpr GUID iid = guidFrom("a9c3bf62-4524-4989-8aa9-de019d2e551f");
  virtual HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(PositionAccuracy* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(PositionAccuracy value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MovementThreshold(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MovementThreshold(double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LocationStatus(PositionStatus* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsync(IAsyncOperationGeoposition** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsyncWithAgeAndTimeout(
      TimeSpan maximumAge, TimeSpan timeout, IAsyncOperationGeoposition** value) = 0;
  // TypedEventHandler<Geolocator, PositionChangedEventArgs>; never called.
  virtual HRESULT STDMETHODCALLTYPE add_PositionChanged(IUnknown* handler,
                                                        EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PositionChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_StatusChanged(
      TypedEventHandlerGeolocatorStatusChanged* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StatusChanged(EventRegistrationToken token) = 0;
};

// Geolocator's DesiredAccuracyInMeters.
struct IGeolocatorWithScalarAccuracy : IInspectable {
  static constexpr GUID iid = guidFrom("96f5d3c1-b80f-460a-994d-a96c47a51aa4");
  virtual HRESULT STDMETHODCALLTYPE get_DesiredAccuracyInMeters(IReferenceUInt32** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DesiredAccuracyInMeters(IReferenceUInt32* value) = 0;
};

// StatusChangedEventArgs's default interface.
struct IStatusChangedEventArgs : IInspectable {
  static constexpr GUID iid = guidFrom("3453d2da-8c93-4111-a205-9aecfc9be5c0");
  virtual HRESULT STDMETHODCALLTYPE get_Status(PositionStatus* value) = 0;
};

// Geoposition's default interface.
struct IGeoposition : IInspectable {
  static constexpr GUID iid = guidFrom("c18d0454-7d41-4ff7-a957-9dffb4ef7f5b");
  virtual HRESULT STDMETHODCALLTYPE get_Coordinate(IGeocoordinate** value) = 0;
  // ICivicAddress; never called.
  virtual HRESULT STDMETHODCALLTYPE get_CivicAddress(IInspectable** value) = 0;
};

// Geocoordinate's default interface. Its Latitude and Longitude are deprecated in favour of
// Point; the tool reads only Accuracy from it.
struct IGeocoordinate : IInspectable {
  static constexpr GUID iid = guidFrom("ee21a3aa-976a-4c70-803d-083ea55bcbc4");
  virtual HRESULT STDMETHODCALLTYPE get_Latitude(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Longitude(double* value) = 0;
  // IReference<double>; never called.
  virtual HRESULT STDMETHODCALLTYPE get_Altitude(IInspectable** value) = 0;
  // Metres.
  virtual HRESULT STDMETHODCALLTYPE get_Accuracy(double* value) = 0;
  // IReference<double> each; never called.
  virtual HRESULT STDMETHODCALLTYPE get_AltitudeAccuracy(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Heading(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Speed(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime* value) = 0;
};

// Geocoordinate's Point.
struct IGeocoordinateWithPoint : IInspectable {
  static constexpr GUID iid = guidFrom("feea0525-d22c-4d46-b527-0b96066fc7db");
  virtual HRESULT STDMETHODCALLTYPE get_Point(IGeopoint** value) = 0;
};

// Geopoint's default interface.
struct IGeopoint : IInspectable {
  static constexpr GUID iid = guidFrom("6bfa00eb-e56e-49bb-9caf-cbaa78a8bcef");
  virtual HRESULT STDMETHODCALLTYPE get_Position(BasicGeoposition* value) = 0;
};

}  // namespace abi

// What the test Geolocator answers in each case, and the record of what the tool asked of it.
#pragma once

#include <optional>

#include <windows.h>

#include "platform/windows/geolocation_interfaces.h"

namespace test_geolocator {

// How an asynchronous operation of the Geolocator ends.
enum class Ending {
  completed,  // with a result
  failed,     // AsyncStatus Error, with Script's error for that operation
  canceled,   // AsyncStatus Canceled
  never,      // nothing found: it stays started (a position request until it times out)
};

// How a finished operation reaches the tool's completion handler.
enum class Delivery {
  // The operation has finished when the tool sets its handler, which put_Completed then calls
  // on the tool's own thread, as the Windows Runtime does for a finished operation.
  atOnce,
  // A thread of the Geolocator's own calls it a little later, as Windows' thread pool does.
  fromAnotherThread,
  // Two threads of its own call it at the same moment, each with a fix.
  twiceAtOnce,
  // A thread of the multithreaded apartment calls it a little later, through the handler
  // marshalled there from the tool's apartment, as COM hands an object from one apartment to
  // another: a free-threaded handler is then called directly, any other only through a proxy,
  // for which Wine, like Windows, has no stub for these interfaces.
  fromAnotherApartment,
};

struct Fix {
  double accuracy, latitude, longitude;
};

struct Script {
  const char* name;
  // The class is not there: the answer of a Windows, or a Wine, without a Geolocator.
  bool registered = true;
  // Making an instance fails with this error.
  HRESULT activationError = S_OK;
  // Windows.Foundation.PropertyValue can be made, as on Windows (Wine 8 has none).
  bool propertyValue = false;
  // The instance made is a Geolocator (otherwise an object without IGeolocator).
  bool geolocator = true;
  // The activation factory has IGeolocatorStatics (Wine 10's has not).
  bool statics = true;
  // LocationStatus: before access is allowed (Disabled where nobody was asked yet, as on a first
  // run), once it is allowed, and once a position request has ended without a fix (location
  // switched off while it was pending); each later one, when set, in place of the one before.
  abi::PositionStatus status = abi::PositionStatus_NotInitialized;
  std::optional<abi::PositionStatus> statusOnceAllowed = std::nullopt;
  std::optional<abi::PositionStatus> statusOnceFailed = std::nullopt;
  // RequestAccessAsync fails at once, without an operation, with this error.
  HRESULT accessAtOnce = S_OK;
  Ending access = Ending::completed;
  abi::GeolocationAccessStatus accessStatus = abi::GeolocationAccessStatus_Allowed;
  HRESULT accessError = S_OK;
  // The position request fails at once, without an operation, with this error.
  HRESULT positionAtOnce = S_OK;
  Ending position = Ending::completed;
  HRESULT positionError = S_OK;
  // Windows' own time-out of a position request, in milliseconds: 60 s as Microsoft documents it
  // (7 s in connected standby). A request that has found nothing fails with ERROR_TIMEOUT then,
  // or at the time-out the tool gave it if that is shorter.
  DWORD ownTimeoutMilliseconds = 60000;
  // A request that has found nothing gives up at this share of the time-out the tool gave it
  // (Windows may do so a little early), with this error; field reports show ERROR_TIMEOUT most,
  // and others such as E_ABORT.
  double giveUpShare = 1.0;
  HRESULT giveUpError = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  Delivery delivery = Delivery::atOnce;
  // StatusChanged, raised once a little after the tool watches it.
  std::optional<abi::PositionStatus> statusChange = std::nullopt;
};

// The fixes the test Geolocator gives: the first, and the second for Delivery::twiceAtOnce.
inline constexpr Fix kFixes[] = {{2500, 48.8566, 2.3522}, {1200, -33.8688, 151.2093}};

// The case named in PEMBERIX_TEST_GEOLOCATOR_CASE; "allowed" when it is unset or unknown, which
// the record then says.
const Script& script();

// The references held on `object` by others than the caller's call, which adds none: the
// count its AddRef gives, less the one it adds. The tool hands over each object it makes with
// one reference of its own, which it then drops, so that the object goes with the last holder.
ULONG referencesHeld(IUnknown* object);

// Appends a line to the file named in PEMBERIX_TEST_GEOLOCATOR_RECORD, if any: the milliseconds
// since the DLL was loaded, then `format`'s text. From any thread, and while the process exits.
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace test_geolocator

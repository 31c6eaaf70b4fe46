// A scripted stand-in for Windows.Devices.Geolocation.Geolocator, which the Windows tests register
// in their Wine prefix in place of the system's, so that the unchanged tool talks to it. It is
// there because no real Geolocator runs here: Debian 12's Wine has none, and Wine 10's cannot be
// asked for permission (tests/windows/test_wine10.py runs the tool against it). And a real one
// could not be made on demand to refuse, to fail, to be switched off, to stay silent, to give up
// early, to fail to be made, to answer twice at once on two threads, or to call the tool from
// another apartment; this one does each, by the case named in
// PEMBERIX_TEST_GEOLOCATOR_CASE (script.cpp), and records what the tool asked of it
// (PEMBERIX_TEST_GEOLOCATOR_RECORD) for the tests to read. It uses the backend's own declarations
// (platform/windows/geolocation_interfaces.h), so it checks how the tool uses them, not the
// declarations themselves: Wine 10's Geolocator does that. It stands in for
// Windows.Foundation.PropertyValue too, which Wine 8 lacks and Wine 10's boxes fall short of,
// in the cases whose script has one, so that the tool's use of a box Windows makes is seen.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include <activation.h>
#include <objbase.h>
#include <winstring.h>

#include "com_object.h"
#include "script.h"

namespace test_geolocator {
namespace {

// The Windows Runtime's errors for a second completion handler and for results asked of an
// operation that has not completed; MinGW-w64 10 does not name them.
constexpr HRESULT kIllegalDelegateAssignment = static_cast<HRESULT>(0x80000018);
constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);
// Windows.Foundation.IPropertyValue, which only PropertyValue's boxes have: the Geolocator asks
// for it to tell them from the tool's own. Its members are never called here.
struct IPropertyValue : IInspectable {
  static constexpr GUID iid = abi::guidFrom("4bd682dd-7554-40e9-9a9b-82654ede7e62");
};

// What has happened so far, for LocationStatus (Script::status and the ones after it).
volatile LONG accessAllowed = 0;
volatile LONG positionFailed = 0;

abi::PositionStatus locationStatus() {
  if (positionFailed != 0 && script().statusOnceFailed) return *script().statusOnceFailed;
  if (accessAllowed != 0 && script().statusOnceAllowed) return *script().statusOnceAllowed;
  return script().status;
}

const char* threadName(DWORD toolThread) {
  return GetCurrentThreadId() == toolThread ? "the tool's thread" : "another thread";
}

// Runs `work` on a thread of its own.
void onNewThread(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        auto* work = static_cast<std::function<void()>*>(argument);
        (*work)();
        delete work;
        return 0;
      },
      owned, 0, nullptr);
  if (thread == nullptr) {
    record("CreateThread failed");
    delete owned;
    return;
  }
  CloseHandle(thread);
}

class Geopoint final : public ComObject<abi::IGeopoint> {
 public:
  explicit Geopoint(const Fix& fix) : fix(fix) {}
  HRESULT STDMETHODCALLTYPE get_Position(abi::BasicGeoposition* value) override {
    *value = {fix.latitude, fix.longitude, 0};
    return S_OK;
  }

 private:
  const Fix fix;
};

// Its latitude and longitude are deprecated: they answer, and the record says they were read.
class Geocoordinate final : public ComObject<abi::IGeocoordinate, abi::IGeocoordinateWithPoint> {
 public:
  explicit Geocoordinate(const Fix& fix) : fix(fix) {}
  HRESULT STDMETHODCALLTYPE get_Latitude(double* value) override {
    record("deprecated Geocoordinate.Latitude read");
    *value = fix.latitude;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Longitude(double* value) override {
    record("deprecated Geocoordinate.Longitude read");
    *value = fix.longitude;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Altitude(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Accuracy(double* value) override {
    *value = fix.accuracy;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AltitudeAccuracy(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Heading(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Speed(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Timestamp(abi::DateTime* value) override {
    *value = {0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Point(abi::IGeopoint** value) override {
    *value = new (std::nothrow) Geopoint(fix);
    return *value ? S_OK : E_OUTOFMEMORY;
  }

 private:
  const Fix fix;
};

class Geoposition final : public ComObject<abi::IGeoposition> {
 public:
  explicit Geoposition(const Fix& fix) : fix(fix) {}
  HRESULT STDMETHODCALLTYPE get_Coordinate(abi::IGeocoordinate** value) override {
    *value = new (std::nothrow) Geocoordinate(fix);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_CivicAddress(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }

 private:
  const Fix fix;
};

// An asynchronous operation: started, then finished once (or never), calling its completion
// handler when both it has finished and the handler is set, whichever comes last.
template <class Operation, class Handler>
class AsyncOperation : public ComObject<Operation, IAsyncInfo> {
 public:
  AsyncOperation(const char* name, DWORD toolThread) : name(name), toolThread(toolThread) {
    InitializeCriticalSection(&lock);
  }

  // Ends the operation, and calls its handler if the tool has set it: on this thread, or, for
  // Delivery::fromAnotherApartment, through the handler marshalled into this thread's apartment,
  // the multithreaded one.
  void finish(AsyncStatus ending, HRESULT error) {
    ended(ending);
    // Under the lock, so that put_Completed on the tool's thread and this call the handler once
    // between them.
    EnterCriticalSection(&lock);
    status = ending;
    errorCode = error;
    Handler* const waiting = handler;
    if (waiting) waiting->AddRef();
    IStream* const marshalledHandler = std::exchange(marshalled, nullptr);
    LeaveCriticalSection(&lock);
    if (waiting == nullptr) return;
    if (script().delivery != Delivery::fromAnotherApartment) return invoke(waiting);
    waiting->Release();
    if (marshalledHandler == nullptr) return;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Handler* inThisApartment = nullptr;
    const HRESULT hr = CoGetInterfaceAndReleaseStream(marshalledHandler, iidOf<Handler>(),
                                                      reinterpret_cast<void**>(&inThisApartment));
    if (FAILED(hr)) {
      record("%s: its handler cannot be unmarshalled: HRESULT 0x%08lx", name,
             static_cast<unsigned long>(hr));
      return;
    }
    invoke(inThisApartment);
  }

  // Ends the operation without calling its handler.
  void settle(AsyncStatus ending, HRESULT error) {
    ended(ending);
    EnterCriticalSection(&lock);
    status = ending;
    errorCode = error;
    LeaveCriticalSection(&lock);
  }

  // The handler the tool set, with a reference for the caller; nullptr while there is none.
  Handler* completedHandler() {
    EnterCriticalSection(&lock);
    Handler* const set = handler;
    if (set) set->AddRef();
    LeaveCriticalSection(&lock);
    return set;
  }

  void invoke(Handler* waiting) {
    announce();
    call(waiting);
  }
  // The record's line for a call of the handler, written before the call: the tool may end the
  // process inside it.
  void announce() {
    record("%s completed, its handler called on %s", name, threadName(toolThread));
  }
  void call(Handler* waiting) {
    waiting->Invoke(this, status);
    waiting->Release();
  }

  HRESULT STDMETHODCALLTYPE put_Completed(Handler* set) override {
    if (set == nullptr) return E_POINTER;
    record("%s handler set, references: %lu", name, referencesHeld(set));
    // Marshalled here, in the tool's apartment, for the apartment that will call it.
    IStream* marshalledHandler = nullptr;
    if (script().delivery == Delivery::fromAnotherApartment) {
      const HRESULT hr =
          CoMarshalInterThreadInterfaceInStream(iidOf<Handler>(), set, &marshalledHandler);
      if (FAILED(hr))
        record("%s: its handler cannot be marshalled to another apartment: HRESULT 0x%08lx", name,
               static_cast<unsigned long>(hr));
    }
    EnterCriticalSection(&lock);
    marshalled = marshalledHandler;
    if (handler != nullptr) {
      LeaveCriticalSection(&lock);
      record("%s: a second completion handler", name);
      return kIllegalDelegateAssignment;
    }
    handler = set;
    handler->AddRef();
    const bool finished = status != AsyncStatus::Started;
    if (finished) set->AddRef();
    LeaveCriticalSection(&lock);
    if (finished) invoke(set);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(Handler** value) override {
    *value = completedHandler();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Id(unsigned* id) override {
    *id = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* value) override {
    *value = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) override {
    *value = errorCode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override {
    record("%s canceled", name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 protected:
  bool completed() const { return status == AsyncStatus::Completed; }
  // Called as the operation ends, before its handler is.
  virtual void ended(AsyncStatus) {}

 private:
  const char* const name;
  const DWORD toolThread;
  CRITICAL_SECTION lock;
  Handler* handler = nullptr;
  IStream* marshalled = nullptr;
  volatile AsyncStatus status = AsyncStatus::Started;
  HRESULT errorCode = S_OK;
};

class AccessOperation final
    : public AsyncOperation<abi::IAsyncOperationGeolocationAccessStatus,
                            abi::AsyncOperationCompletedHandlerGeolocationAccessStatus> {
 public:
  explicit AccessOperation(DWORD toolThread) : AsyncOperation("RequestAccessAsync", toolThread) {}
  HRESULT STDMETHODCALLTYPE GetResults(abi::GeolocationAccessStatus* results) override {
    if (!completed()) return kIllegalMethodCall;
    *results = script().accessStatus;
    return S_OK;
  }

 protected:
  void ended(AsyncStatus ending) override {
    if (ending == AsyncStatus::Completed &&
        script().accessStatus == abi::GeolocationAccessStatus_Allowed)
      InterlockedExchange(&accessAllowed, 1);
  }
};

class PositionOperation final
    : public AsyncOperation<abi::IAsyncOperationGeoposition,
                            abi::AsyncOperationCompletedHandlerGeoposition> {
 public:
  PositionOperation(DWORD toolThread, const Fix& fix)
      : AsyncOperation("GetGeopositionAsync", toolThread), fix(fix) {}
  HRESULT STDMETHODCALLTYPE GetResults(abi::IGeoposition** results) override {
    if (!completed()) return kIllegalMethodCall;
    *results = new (std::nothrow) Geoposition(fix);
    return *results ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  void ended(AsyncStatus ending) override {
    if (ending != AsyncStatus::Completed) InterlockedExchange(&positionFailed, 1);
  }

 private:
  const Fix fix;
};

// Finishes `operation` as the script says, at once or from another thread.
template <class Operation>
void scheduleEnding(Operation* operation, Ending ending, HRESULT error) {
  if (ending == Ending::never) return;
  const AsyncStatus status = ending == Ending::completed  ? AsyncStatus::Completed
                             : ending == Ending::canceled ? AsyncStatus::Canceled
                                                          : AsyncStatus::Error;
  if (script().delivery == Delivery::atOnce) return operation->finish(status, error);
  operation->AddRef();
  onNewThread([operation, status, error] {
    Sleep(100);
    operation->finish(status, error);
    operation->Release();
  });
}

// Two fixes at once: once the tool has set its handler on `first`, two threads released together
// call it, one for `first` and one for a second operation with the other fix.
void deliverTwiceAtOnce(PositionOperation* first, DWORD toolThread) {
  first->AddRef();
  onNewThread([first, toolThread] {
    abi::AsyncOperationCompletedHandlerGeoposition* handler = nullptr;
    while ((handler = first->completedHandler()) == nullptr) Sleep(5);
    auto* second = new PositionOperation(toolThread, kFixes[1]);
    // Both calls are in the record before either is made, since the first may end the process;
    // then both are let go at once.
    static volatile LONG announcing = 2;
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (PositionOperation* operation : {first, second}) {
      handler->AddRef();
      onNewThread([operation, handler, go] {
        operation->settle(AsyncStatus::Completed, S_OK);
        operation->announce();
        if (InterlockedDecrement(&announcing) == 0) SetEvent(go);
        WaitForSingleObject(go, INFINITE);
        operation->call(handler);
      });
    }
    handler->Release();
  });
}

// A position request that finds nothing fails with `error` after `milliseconds`.
void timeOut(PositionOperation* operation, DWORD milliseconds, HRESULT error) {
  operation->AddRef();
  onNewThread([operation, milliseconds, error] {
    Sleep(milliseconds);
    record("GetGeopositionAsync gave up after %lu ms with HRESULT 0x%08lx",
           static_cast<unsigned long>(milliseconds), static_cast<unsigned long>(error));
    operation->finish(AsyncStatus::Error, error);
    operation->Release();
  });
}

class StatusChangedEventArgs final : public ComObject<abi::IStatusChangedEventArgs> {
 public:
  explicit StatusChangedEventArgs(abi::PositionStatus status) : status(status) {}
  HRESULT STDMETHODCALLTYPE get_Status(abi::PositionStatus* value) override {
    *value = status;
    return S_OK;
  }

 private:
  const abi::PositionStatus status;
};

class Geolocator final : public ComObject<abi::IGeolocator, abi::IGeolocatorWithScalarAccuracy> {
 public:
  HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(abi::PositionAccuracy* value) override {
    *value = abi::PositionAccuracy_Default;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(abi::PositionAccuracy value) override {
    record("DesiredAccuracy set to %d", static_cast<int>(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_MovementThreshold(double* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_MovementThreshold(double value) override {
    record("MovementThreshold set to %g", value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 value) override {
    record("ReportInterval set to %u", static_cast<unsigned>(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LocationStatus(abi::PositionStatus* value) override {
    record("LocationStatus read");
    *value = locationStatus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGeopositionAsync(abi::IAsyncOperationGeoposition** value) override {
    record("GetGeopositionAsync");
    return startPositionRequest(script().ownTimeoutMilliseconds, value);
  }
  HRESULT STDMETHODCALLTYPE
  GetGeopositionAsyncWithAgeAndTimeout(abi::TimeSpan maximumAge, abi::TimeSpan timeout,
                                       abi::IAsyncOperationGeoposition** value) override {
    record("GetGeopositionAsyncWithAgeAndTimeout %lld %lld",
           static_cast<long long>(maximumAge.Duration), static_cast<long long>(timeout.Duration));
    const auto given = static_cast<DWORD>(
        std::clamp<std::int64_t>(timeout.Duration / 10000, 0, std::numeric_limits<DWORD>::max()));
    const auto givingUp = static_cast<DWORD>(given * script().giveUpShare);
    return startPositionRequest(std::min(givingUp, script().ownTimeoutMilliseconds), value);
  }
  HRESULT STDMETHODCALLTYPE add_PositionChanged(IUnknown*, EventRegistrationToken* token) override {
    record("PositionChanged watched");
    *token = {1};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_PositionChanged(EventRegistrationToken) override {
    record("PositionChanged no longer watched");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_StatusChanged(abi::TypedEventHandlerGeolocatorStatusChanged* handler,
                    EventRegistrationToken* token) override {
    record("StatusChanged watched");
    record("StatusChanged handler set, references: %lu", referencesHeld(handler));
    *token = {2};
    if (const auto change = script().statusChange) {
      handler->AddRef();
      AddRef();
      const DWORD toolThread = GetCurrentThreadId();
      onNewThread([this, handler, change, toolThread] {
        Sleep(300);
        auto* args = new StatusChangedEventArgs(*change);
        record("StatusChanged raised with status %d on %s", static_cast<int>(*change),
               threadName(toolThread));
        handler->Invoke(this, args);
        args->Release();
        handler->Release();
        Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_StatusChanged(EventRegistrationToken) override {
    record("StatusChanged no longer watched");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DesiredAccuracyInMeters(abi::IReferenceUInt32** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DesiredAccuracyInMeters(abi::IReferenceUInt32* value) override {
    UINT32 metres = 0;
    if (value == nullptr) {
      record("DesiredAccuracyInMeters set to null");
    } else if (FAILED(value->get_Value(&metres))) {
      record("DesiredAccuracyInMeters set to a value that cannot be read");
    } else {
      // Windows.Foundation.PropertyValue's boxes have IPropertyValue; the tool's own has not.
      IUnknown* propertyValue = nullptr;
      const bool boxedByWindows = SUCCEEDED(
          value->QueryInterface(IPropertyValue::iid, reinterpret_cast<void**>(&propertyValue)));
      if (propertyValue) propertyValue->Release();
      record("DesiredAccuracyInMeters set to %u", static_cast<unsigned>(metres));
      record("DesiredAccuracyInMeters boxed %s, references: %lu",
             boxedByWindows ? "by PropertyValue" : "by hand", referencesHeld(value));
    }
    return S_OK;
  }

 private:
  // A request that gives up after `timeoutMilliseconds` if it finds nothing.
  HRESULT startPositionRequest(DWORD timeoutMilliseconds, abi::IAsyncOperationGeoposition** value) {
    *value = nullptr;
    if (FAILED(script().positionAtOnce)) return script().positionAtOnce;
    auto* operation = new (std::nothrow) PositionOperation(GetCurrentThreadId(), kFixes[0]);
    if (operation == nullptr) return E_OUTOFMEMORY;
    if (script().delivery == Delivery::twiceAtOnce)
      deliverTwiceAtOnce(operation, GetCurrentThreadId());
    else if (script().position == Ending::never)
      timeOut(operation, timeoutMilliseconds,
              timeoutMilliseconds == script().ownTimeoutMilliseconds
                  ? HRESULT_FROM_WIN32(ERROR_TIMEOUT)
                  : script().giveUpError);
    else
      scheduleEnding(operation, script().position, script().positionError);
    *value = operation;
    return S_OK;
  }
};

// A UINT32 boxed as Windows.Foundation.PropertyValue boxes one: IReference<UInt32> and
// IPropertyValue.
class Box final : public ComObject<abi::IReferenceUInt32, IPropertyValue> {
 public:
  explicit Box(UINT32 value) : value(value) {}
  HRESULT STDMETHODCALLTYPE get_Value(UINT32* out) override {
    *out = value;
    return S_OK;
  }

 private:
  const UINT32 value;
};

// Windows.Foundation.PropertyValue's statics, for the cases where the script has them: CreateUInt32
// alone answers.
class PropertyValueFactory final
    : public ComObject<IActivationFactory, abi::IPropertyValueStatics> {
 public:
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateEmpty(IInspectable** box) override { return notHere(box); }
  HRESULT STDMETHODCALLTYPE CreateUInt8(BYTE, IInspectable** box) override { return notHere(box); }
  HRESULT STDMETHODCALLTYPE CreateInt16(INT16, IInspectable** box) override { return notHere(box); }
  HRESULT STDMETHODCALLTYPE CreateUInt16(UINT16, IInspectable** box) override {
    return notHere(box);
  }
  HRESULT STDMETHODCALLTYPE CreateInt32(INT32, IInspectable** box) override { return notHere(box); }
  HRESULT STDMETHODCALLTYPE CreateUInt32(UINT32 value, IInspectable** box) override {
    record("PropertyValue.CreateUInt32 %u", static_cast<unsigned>(value));
    *box = static_cast<abi::IReferenceUInt32*>(new (std::nothrow) Box(value));
    return *box ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static HRESULT notHere(IInspectable** box) {
    record("another PropertyValue.Create… called");
    *box = nullptr;
    return E_NOTIMPL;
  }
};

class Factory final : public ComObject<IActivationFactory, abi::IGeolocatorStatics> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == abi::IGeolocatorStatics::iid && !script().statics) {
      record("IGeolocatorStatics asked for, and missing");
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    *instance = nullptr;
    if (FAILED(script().activationError)) {
      record("Geolocator not made");
      return script().activationError;
    }
    if (!script().geolocator) {
      record("something else made");
      *instance = new (std::nothrow) StatusChangedEventArgs(abi::PositionStatus_Ready);
      return *instance ? S_OK : E_OUTOFMEMORY;
    }
    record("Geolocator made");
    *instance = static_cast<abi::IGeolocator*>(new (std::nothrow) Geolocator);
    return *instance ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE
  RequestAccessAsync(abi::IAsyncOperationGeolocationAccessStatus** result) override {
    record("RequestAccessAsync");
    *result = nullptr;
    if (FAILED(script().accessAtOnce)) return script().accessAtOnce;
    auto* operation = new (std::nothrow) AccessOperation(GetCurrentThreadId());
    if (operation == nullptr) return E_OUTOFMEMORY;
    scheduleEnding(operation, script().access, script().accessError);
    *result = operation;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGeopositionHistoryAsync(abi::DateTime, IInspectable**) override {
    record("GetGeopositionHistoryAsync");
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetGeopositionHistoryWithDurationAsync(abi::DateTime, abi::TimeSpan,
                                                                   IInspectable**) override {
    record("GetGeopositionHistoryWithDurationAsync");
    return E_NOTIMPL;
  }
};

}  // namespace
}  // namespace test_geolocator

using test_geolocator::record;
using test_geolocator::script;

extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetActivationFactory(HSTRING className, IActivationFactory** factory) {
  record("activation factory asked for: %ls", WindowsGetStringRawBuffer(className, nullptr));
  *factory = nullptr;
  const wchar_t* const name = WindowsGetStringRawBuffer(className, nullptr);
  if (wcscmp(name, abi::kPropertyValueClass) == 0) {
    if (!script().propertyValue) return REGDB_E_CLASSNOTREG;
    *factory = new (std::nothrow) test_geolocator::PropertyValueFactory;
    return *factory ? S_OK : E_OUTOFMEMORY;
  }
  if (!script().registered) return REGDB_E_CLASSNOTREG;
  if (wcscmp(name, abi::kGeolocatorClass) != 0) return CLASS_E_CLASSNOTAVAILABLE;
  *factory = new (std::nothrow) test_geolocator::Factory;
  return *factory ? S_OK : E_OUTOFMEMORY;
}

// Marks the process's end in the record, for the tests' bounds on how long a run waited.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_DETACH) record("process ends");
  return TRUE;
}

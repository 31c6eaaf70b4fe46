// The Windows platform: the Windows Runtime's Geolocator, with the main thread's message loop as
// the run loop. The main thread is a single-threaded apartment, as RequestAccessAsync must be
// called from a UI thread; its loop pumps the thread's messages and wakes on the mailbox's event,
// which every answer from another thread signals.
#include <chrono>

#include <roapi.h>
#include <windows.h>

#include "platform/location_service.h"
#include "platform/trace.h"
#include "platform/windows/com_ptr.h"
#include "platform/windows/geolocation_interfaces.h"
#include "platform/windows/geolocator_manager.h"
#include "platform/windows/hstring_reference.h"
#include "platform/windows/mailbox.h"
#include "platform/windows/outcomes.h"
#include "platform/windows/trace_hresult.h"

namespace platform {
namespace {

using windows::ComPtr;
using windows::traceFailure;

class WindowsPlatform final : public Platform {
 public:
  // Makes the Geolocator here, so that a Windows without one (or with location off) gives "off"
  // before anything is asked. The deadline is not needed: nothing here waits.
  ServicesCheck locationServicesEnabled(Instant) override {
    HRESULT hr = RoInitialize(RO_INIT_SINGLETHREADED);
    if (FAILED(hr)) {
      traceFailure("RoInitialize", hr);
      return ServicesCheck::failed;
    }
    if (!mailbox.ready()) {
      traceFailure("CreateEvent", HRESULT_FROM_WIN32(GetLastError()));
      return ServicesCheck::failed;
    }
    const windows::HStringReference className(abi::kGeolocatorClass);
    if (FAILED(className.status())) {
      traceFailure("WindowsCreateStringReference", className.status());
      return ServicesCheck::failed;
    }
    ComPtr<IInspectable> instance;
    hr = RoActivateInstance(className.get(), instance.put());
    if (FAILED(hr)) {
      traceFailure("making a Geolocator (RoActivateInstance)", hr);
      return ServicesCheck::off;
    }
    geolocator = instance.as<abi::IGeolocator>(hr);
    if (FAILED(hr)) {
      traceFailure("IGeolocator", hr);
      return ServicesCheck::off;
    }
    // Before any request the status is Disabled when location is switched off, NotAvailable
    // where this Windows has none, and NotInitialized otherwise.
    abi::PositionStatus status = abi::PositionStatus_NotInitialized;
    hr = geolocator->get_LocationStatus(&status);
    if (FAILED(hr)) {
      traceFailure("reading LocationStatus; the requests will tell", hr);
      return ServicesCheck::on;
    }
    trace("the Geolocator's status is %d", static_cast<int>(status));
    return windows::switchedOffOrAbsent(status) ? ServicesCheck::off : ServicesCheck::on;
  }

  std::unique_ptr<LocationManager> makeLocationManager() override {
    return std::make_unique<windows::GeolocatorManager>(std::move(geolocator), mailbox, receiver);
  }

  Instant now() override { return std::chrono::steady_clock::now(); }

  bool runUntil(Instant end) override {
    for (;;) {
      for (const windows::Post& post : mailbox.take())
        if (receiver != nullptr) receiver->receive(post);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      const Instant current = now();
      if (current >= end) return true;
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(end - current);
      HANDLE wake = mailbox.wakeEvent();
      const DWORD woke = MsgWaitForMultipleObjectsEx(1, &wake, static_cast<DWORD>(wait.count()),
                                                     QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (woke == WAIT_FAILED) {
        traceFailure("MsgWaitForMultipleObjectsEx", HRESULT_FROM_WIN32(GetLastError()));
        return false;
      }
      if (woke == WAIT_TIMEOUT) return true;
    }
  }

 private:
  windows::Mailbox mailbox;
  ComPtr<abi::IGeolocator> geolocator;
  windows::GeolocatorManager* receiver = nullptr;
};

}  // namespace

Platform& systemPlatform() {
  // Never destroyed: the run ends with exit() from inside the loop, and the Geolocator's
  // threads may still post while it does.
  static Platform* const platform = [] {
    trace("asking Windows.Devices.Geolocation");
    return new WindowsPlatform();
  }();
  return *platform;
}

}  // namespace platform

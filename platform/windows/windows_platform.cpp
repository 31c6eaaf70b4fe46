// The Windows platform: the Windows Runtime's Geolocator, with the main thread's message loop as
// the run loop. The main thread is a single-threaded apartment, as RequestAccessAsync must be
// called from a UI thread; its loop pumps the thread's messages and wakes on the mailbox's event,
// which every answer from another thread signals.
#include <chrono>
#include <utility>

#include <roapi.h>
#include <windows.h>
#include <wrl/client.h>
#include <wrl/wrappers/corewrappers.h>

#include "platform/location_service.h"
#include "platform/trace.h"
#include "platform/windows/geolocation_interfaces.h"
#include "platform/windows/geolocator_manager.h"
#include "platform/windows/mailbox.h"
#include "platform/windows/trace_hresult.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HStringReference;
using windows::traceFailure;

class WindowsPlatform final : public Platform {
 public:
  // Makes the Geolocator here, so that a Windows without one gives "off" before anything is
  // asked. Location switched off is not found here: Windows reads Disabled also for a person who
  // has not been asked yet, whom only RequestAccessAsync asks (and which answers Denied at once
  // where location is off). Nothing here waits.
  ServicesCheck locationServicesEnabled(Instant runDeadline) override {
    // The run's own deadline follows this one by the moments this check and the Reader's start
    // take: a position request given until then ends no later than the run.
    deadline = runDeadline;
    HRESULT hr = RoInitialize(RO_INIT_SINGLETHREADED);
    if (FAILED(hr)) {
      traceFailure("RoInitialize", hr);
      return ServicesCheck::failed;
    }
    if (!mailbox.ready()) {
      traceFailure("CreateEvent", HRESULT_FROM_WIN32(GetLastError()));
      return ServicesCheck::failed;
    }
    // WRL's HStringReference raises an exception where WindowsCreateStringReference fails, which
    // it cannot for a string literal.
    ComPtr<IInspectable> instance;
    hr = RoActivateInstance(HStringReference(abi::kGeolocatorClass).Get(), instance.GetAddressOf());
    if (FAILED(hr)) {
      traceFailure("making a Geolocator (RoActivateInstance)", hr);
      // Only a Windows without the class has no location; any other failure is a fault, and
      // "off" would send the person to Settings for nothing.
      return hr == REGDB_E_CLASSNOTREG ? ServicesCheck::off : ServicesCheck::failed;
    }
    hr = instance.CopyTo(abi::IGeolocator::iid,
                         reinterpret_cast<void**>(geolocator.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
      traceFailure("IGeolocator", hr);
      return ServicesCheck::failed;
    }
    // NotAvailable where this Windows has no location; before any request, Disabled where
    // location is switched off or the person has not been asked yet, NotInitialized otherwise.
    abi::PositionStatus status = abi::PositionStatus_NotInitialized;
    hr = geolocator->get_LocationStatus(&status);
    if (FAILED(hr)) {
      traceFailure("reading LocationStatus; the requests will tell", hr);
      return ServicesCheck::on;
    }
    trace("the Geolocator's status is %d", static_cast<int>(status));
    return status == abi::PositionStatus_NotAvailable ? ServicesCheck::off : ServicesCheck::on;
  }

  std::unique_ptr<LocationManager> makeLocationManager() override {
    return std::make_unique<windows::GeolocatorManager>(std::move(geolocator), deadline, mailbox,
                                                        receiver);
  }

  Instant now() override { return std::chrono::steady_clock::now(); }

  bool runUntil(Instant end) override {
    if (!std::exchange(looping, true)) trace("waiting on the message loop");
    for (;;) {
      for (const windows::Post& post : mailbox.take())
        if (receiver != nullptr) receiver->receive(post);
      if (mailbox.takeLoss() && receiver != nullptr) receiver->receiveLoss();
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
  Instant deadline;
  windows::GeolocatorManager* receiver = nullptr;
  bool looping = false;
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

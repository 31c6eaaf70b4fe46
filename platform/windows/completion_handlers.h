// The handlers Windows calls when an operation finishes or the Geolocator's status changes, on
// whichever thread that happens. Each reads what the answer carries there, as plain values, and
// posts it to the main thread's mailbox; none calls back into the tool.
#pragma once

#include "platform/windows/agile_object.h"
#include "platform/windows/geolocation_interfaces.h"
#include "platform/windows/mailbox.h"

namespace platform::windows {

// RequestAccessAsync's completion: its status, and the GeolocationAccessStatus or the error.
class AccessHandler final
    : public AgileObject<abi::AsyncOperationCompletedHandlerGeolocationAccessStatus> {
 public:
  // `mailbox` must outlive every call; the platform's lives as long as the process.
  explicit AccessHandler(Mailbox& mailbox) : mailbox(mailbox) {}
  HRESULT STDMETHODCALLTYPE Invoke(abi::IAsyncOperationGeolocationAccessStatus* operation,
                                   AsyncStatus status) noexcept override;

 private:
  Mailbox& mailbox;
};

// GetGeopositionAsync's completion: its status, and the fix or the error.
class PositionHandler final : public AgileObject<abi::AsyncOperationCompletedHandlerGeoposition> {
 public:
  explicit PositionHandler(Mailbox& mailbox) : mailbox(mailbox) {}
  HRESULT STDMETHODCALLTYPE Invoke(abi::IAsyncOperationGeoposition* operation,
                                   AsyncStatus status) noexcept override;

 private:
  Mailbox& mailbox;
};

// StatusChanged: the new PositionStatus.
class StatusHandler final : public AgileObject<abi::TypedEventHandlerGeolocatorStatusChanged> {
 public:
  explicit StatusHandler(Mailbox& mailbox) : mailbox(mailbox) {}
  HRESULT STDMETHODCALLTYPE Invoke(abi::IGeolocator* sender,
                                   abi::IStatusChangedEventArgs* args) noexcept override;

 private:
  Mailbox& mailbox;
};

}  // namespace platform::windows

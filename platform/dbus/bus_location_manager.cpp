#include "platform/dbus/bus_location_manager.h"

#include <span>

#include "platform/dbus/bus_calls.h"

namespace platform {
namespace {

// Any failure other than a refusal; only kErrorDenied is singled out by callers.
constexpr long kServiceError = 2;

}  // namespace

void BusLocationManager::changeStatus(AuthorizationStatus newStatus) {
  status = newStatus;
  if (delegate) delegate->locationManagerDidChangeAuthorization(*this);
}

void BusLocationManager::fail() {
  if (delegate) delegate->locationManagerDidFailWithError(*this, LocationError{kServiceError});
}

void BusLocationManager::deliver(const Location& fix) {
  if (delegate) delegate->locationManagerDidUpdateLocations(*this, std::span(&fix, 1));
}

bool BusLocationManager::failedReply(const char* call, sd_bus_message* reply,
                                     std::initializer_list<const char*> refusals) {
  if (!sd_bus_message_is_method_error(reply, nullptr)) return false;
  traceError(call, reply);
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  for (const char* refusal : refusals) {
    if (sd_bus_error_has_name(error, refusal)) {
      changeStatus(kDenied);
      return true;
    }
  }
  fail();
  return true;
}

}  // namespace platform

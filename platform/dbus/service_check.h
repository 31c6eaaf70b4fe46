// The services check of the Linux backends: questions to the bus, answered within the deadline.
#pragma once

#include "platform/dbus/bus_loop.h"
#include "platform/location_service.h"

namespace platform {

// Whether `service` has an owner on the bus or the bus would start it on the first call to it.
// Asks the bus alone, so the service itself is not started by asking.
ServicesCheck serviceAvailable(BusLoop& loop, const char* service, Instant deadline);

// Whether reading `property` of `interface` on `service`'s object `path` succeeds: the service
// is there (started if need be) and serves that interface.
ServicesCheck propertyReadable(BusLoop& loop, const char* service, const char* path,
                               const char* interface, const char* property, Instant deadline);

}  // namespace platform

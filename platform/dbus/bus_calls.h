// Calls over sd-bus as both Linux backends make them: without a time limit of their own, with
// replies handed to member functions, and awaited within the tool's deadline.
#pragma once

#include "platform/dbus/bus_loop.h"
#include "platform/dbus/sd_bus_handles.h"
#include "platform/location_service.h"

namespace platform {

// Hands an sd-bus callback to `handler` of the object in its userdata. Nothing goes back to
// sd-bus: a negative return would stop the bus's event source.
template <typename T, void (T::*handler)(sd_bus_message*)>
int dispatchTo(sd_bus_message* message, void* self, sd_bus_error*) {
  (static_cast<T*>(self)->*handler)(message);
  return 0;
}

// True when `r`, what an sd-bus or sd-event call returned, is an error, after tracing that
// `what` failed and the errno's text.
bool failed(int r, const char* what);

// A new method call, or null when it cannot be made (traced).
BusMessage newMethodCall(sd_bus* bus, const char* destination, const char* path,
                         const char* interface, const char* member);

// Sends `message` with no time limit of its own: the person or the service may take their
// time, and the tool's deadline is the only limit. False when it cannot be sent (traced).
bool callWithoutLimit(sd_bus* bus, BusSlot& slot, sd_bus_message* message,
                      sd_bus_message_handler_t handler, void* userdata);

// Traces the error reply to `call` by its name and message.
void traceError(const char* call, sd_bus_message* reply);

// How a call awaited within a deadline ended.
enum class Awaited {
  reply,            // the answer came, kept in `answer`
  error,            // an error came from the bus or the service, kept in `answer`
  serviceLeft,      // the service left the bus with the call unanswered (the bus's NoReply)
  connectionEnded,  // the connection ended, or never came about, before an answer
  unanswered,       // the deadline passed first
  failed,           // the call could not be sent on an open connection, or the loop broke
};

// Sends `call` and waits on the connection alone (BusLoop::waitOnBus) until one of the above, as
// the services check does before the conversation turns the event loop. Only the deadline gives
// `unanswered`.
Awaited awaitCall(BusLoop& loop, sd_bus_message* call, Instant deadline, BusMessage& answer);

}  // namespace platform

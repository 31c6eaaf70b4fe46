// One bus connection and the event loop it is attached to: the run loop of the Linux backends.
#pragma once

#include "platform/dbus/sd_bus_handles.h"
#include "platform/location_service.h"

namespace platform {

// Which of the two standard buses to open.
enum class BusKind { system, session };

class BusLoop {
 public:
  // Opens the bus at the address the environment names, attached to a new event loop: `on`
  // when done, `off` when the bus cannot be reached, `failed` when the tool itself could not
  // set up the loop. The login goes on as the connection is waited on or the loop turns: nothing
  // here waits for it.
  ServicesCheck open(BusKind kind);
  // The connection; null before a successful open.
  sd_bus* bus() const { return connection.get(); }
  // Runs the loop until `end` at the latest; may return earlier. False when the loop is broken.
  bool runUntil(Instant end);
  // Reads now what the event loop would otherwise read from a file once the tool is confined.
  void prepareForConfinement();
  // Handles what the connection has, or waits on it alone until `end` at the latest; may return
  // earlier. For the services check: a run that ends there never turns the event loop, whose
  // timers and polls would cost it more than the check's own questions. False when the wait
  // failed; a connection that cannot be processed is closed, as the event loop closes it.
  bool waitOnBus(Instant end);

 private:
  Event event;
  Bus connection;
};

}  // namespace platform

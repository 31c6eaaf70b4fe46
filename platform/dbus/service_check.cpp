#include "platform/dbus/service_check.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/dbus/bus_calls.h"
#include "platform/dbus/bus_names.h"
#include "platform/trace.h"

namespace platform {
namespace {

// Sends `call` and waits for its reply, kept in `reply`. `on` means a reply came; any other
// value is already the check's answer.
ServicesCheck ask(BusLoop& loop, const char* what, BusMessage call, Instant deadline,
                  BusMessage& reply) {
  // A question the tool cannot even put is its own failure, not the service's answer.
  if (!call) return ServicesCheck::failed;
  switch (awaitCall(loop, call.get(), deadline, reply)) {
    case Awaited::reply:
      return ServicesCheck::on;
    case Awaited::error:
      traceError(what, reply.get());
      return ServicesCheck::off;
    case Awaited::serviceLeft:
      traceError(what, reply.get());
      return ServicesCheck::failed;
    case Awaited::connectionEnded:
      // The bus could not be reached after all.
      trace("%s: the bus connection ended before an answer", what);
      return ServicesCheck::off;
    case Awaited::unanswered:
      trace("%s: no answer", what);
      return ServicesCheck::unanswered;
    case Awaited::failed:
      return ServicesCheck::failed;
  }
  return ServicesCheck::failed;
}

// A method call to the bus itself with one string argument, or without one when it is null.
BusMessage busDriverCall(sd_bus* bus, const char* member, const char* argument) {
  BusMessage call = newMethodCall(bus, kBusDriver, kBusDriverPath, kBusDriver, member);
  if (call && argument != nullptr &&
      failed(sd_bus_message_append(call.get(), "s", argument), "appending to the call"))
    call.reset();
  return call;
}

}  // namespace

ServicesCheck serviceAvailable(BusLoop& loop, const char* service, Instant deadline) {
  BusMessage reply;
  ServicesCheck asked = ask(loop, "NameHasOwner",
                            busDriverCall(loop.bus(), "NameHasOwner", service), deadline, reply);
  if (asked != ServicesCheck::on) return asked;
  int hasOwner = 0;
  if (failed(sd_bus_message_read(reply.get(), "b", &hasOwner), "reading NameHasOwner's reply"))
    return ServicesCheck::failed;
  trace("%s has %s owner", service, hasOwner ? "an" : "no");
  if (hasOwner) return ServicesCheck::on;

  asked = ask(loop, "ListActivatableNames",
              busDriverCall(loop.bus(), "ListActivatableNames", nullptr), deadline, reply);
  if (asked != ServicesCheck::on) return asked;
  const char* what = "reading ListActivatableNames's reply";
  if (failed(sd_bus_message_enter_container(reply.get(), 'a', "s"), what))
    return ServicesCheck::failed;
  const char* name = nullptr;
  int r = 0;
  while ((r = sd_bus_message_read(reply.get(), "s", &name)) > 0) {
    if (std::strcmp(name, service) == 0) {
      trace("the bus can start %s", service);
      return ServicesCheck::on;
    }
  }
  if (failed(r, what)) return ServicesCheck::failed;
  trace("the bus cannot start %s", service);
  return ServicesCheck::off;
}

ServicesCheck propertyReadable(BusLoop& loop, const char* service, const char* path,
                               const char* interface, const char* property, Instant deadline) {
  BusMessage call = newMethodCall(loop.bus(), service, path, kPropertiesInterface, "Get");
  if (call &&
      failed(sd_bus_message_append(call.get(), "ss", interface, property), "appending to the call"))
    call.reset();
  BusMessage reply;
  const std::string what = std::string("Reading ") + interface + "." + property;
  const ServicesCheck asked = ask(loop, what.c_str(), std::move(call), deadline, reply);
  if (asked == ServicesCheck::on) trace("%s serves %s", service, interface);
  return asked;
}

}  // namespace platform

#include "platform/dbus/bus_calls.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/trace.h"

namespace platform {

bool failed(int r, const char* what) {
  if (r >= 0) return false;
  trace("%s failed: %s", what, std::strerror(-r));
  return true;
}

BusMessage newMethodCall(sd_bus* bus, const char* destination, const char* path,
                         const char* interface, const char* member) {
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_message_new_method_call(bus, &raw, destination, path, interface, member);
  if (r < 0) {
    trace("building the %s call failed: %s", member, std::strerror(-r));
    return nullptr;
  }
  return BusMessage(raw);
}

bool callWithoutLimit(sd_bus* bus, BusSlot& slot, sd_bus_message* message,
                      sd_bus_message_handler_t handler, void* userdata) {
  sd_bus_slot* raw = nullptr;
  const int r = sd_bus_call_async(bus, &raw, message, handler, userdata, UINT64_MAX);
  if (r < 0) {
    trace("sending the %s call failed: %s", sd_bus_message_get_member(message), std::strerror(-r));
    return false;
  }
  slot.reset(raw);
  return true;
}

void traceError(const char* call, sd_bus_message* reply) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  trace("%s failed: %s: %s", call, error->name ? error->name : "(no name)",
        error->message ? error->message : "(no message)");
}

namespace {

struct Pending {
  BusMessage* answer;
  bool done = false;
  bool connectionOpen = true;  // when the answer came
};

int keepAnswer(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<Pending*>(userdata);
  pending->answer->reset(sd_bus_message_ref(message));
  pending->done = true;
  pending->connectionOpen = sd_bus_is_open(sd_bus_message_get_bus(message)) > 0;
  return 0;
}

}  // namespace

Awaited awaitCall(BusLoop& loop, sd_bus_message* call, Instant deadline, BusMessage& answer) {
  sd_bus* bus = loop.bus();
  Pending pending{&answer};
  BusSlot slot;
  if (!callWithoutLimit(bus, slot, call, keepAnswer, &pending))
    return sd_bus_is_open(bus) > 0 ? Awaited::failed : Awaited::connectionEnded;
  while (!pending.done) {
    // A connection that fails before its login can close without a word to pending calls.
    if (sd_bus_is_open(bus) <= 0) return Awaited::connectionEnded;
    if (std::chrono::steady_clock::now() >= deadline) return Awaited::unanswered;
    if (!loop.waitOnBus(deadline)) return Awaited::failed;
  }
  if (!sd_bus_message_is_method_error(answer.get(), nullptr)) return Awaited::reply;
  if (!sd_bus_error_has_name(sd_bus_message_get_error(answer.get()), SD_BUS_ERROR_NO_REPLY))
    return Awaited::error;
  // The bus daemon says NoReply when the service leaves with the call pending; sd-bus says it
  // to every pending call when the connection itself ends.
  return pending.connectionOpen ? Awaited::serviceLeft : Awaited::connectionEnded;
}

}  // namespace platform

#include "platform/portal/portal_location_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/random.h>

#include "platform/dbus/accuracy_step.h"
#include "platform/dbus/bus_calls.h"
#include "platform/dbus/fix_reader.h"
#include "platform/portal/portal_names.h"
#include "platform/trace.h"

namespace platform {
namespace {

using namespace portal;
using Self = PortalLocationManager;

// A token of our own for a request or session path: fresh each run, so that no earlier path of
// the same connection name is reused.
std::optional<std::string> freshToken() {
  unsigned char bytes[8];
  const ssize_t got = getrandom(bytes, sizeof bytes, 0);
  if (got != static_cast<ssize_t>(sizeof bytes)) {
    trace("getrandom failed: %s", got < 0 ? std::strerror(errno) : "too few bytes");
    return std::nullopt;
  }
  std::string token = "pemberix_";
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  return token;
}

}  // namespace

PortalLocationManager::PortalLocationManager(sd_bus* bus)
    : BusLocationManager(bus), level(accuracyLevel(kAccuracyThreeKilometers)) {}

void PortalLocationManager::setDesiredAccuracy(double metres) { level = accuracyLevel(metres); }

std::uint32_t PortalLocationManager::accuracyLevel(double metres) {
  // The portal numbers the steps from COUNTRY 1 to EXACT 5.
  return static_cast<std::uint32_t>(accuracyStep(metres)) + 1;
}

std::string PortalLocationManager::senderElement(const char* uniqueName) {
  std::string element = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
  for (char& c : element)
    if (c == '.') c = '_';
  return element;
}

bool PortalLocationManager::failedReply(const char* call, sd_bus_message* reply) {
  return BusLocationManager::failedReply(call, reply, {SD_BUS_ERROR_ACCESS_DENIED, kNotAllowed});
}

void PortalLocationManager::requestWhenInUseAuthorization() {
  if (!firstRequest()) return;

  const char* uniqueName = nullptr;
  if (failed(sd_bus_get_unique_name(bus, &uniqueName), "sd_bus_get_unique_name")) return fail();
  const std::optional<std::string> sessionToken = freshToken();
  const std::optional<std::string> startToken = freshToken();
  if (!sessionToken || !startToken) return fail();
  requestToken = *startToken;
  const std::string requests = std::string(kObjectPath) + "/request/" + senderElement(uniqueName);
  requestPath = requests + "/" + requestToken;

  // Everything the answers may come by is watched before the calls that bring them. The answer
  // to Start is watched for on all of our request paths: a portal that cannot use the path our
  // token names answers on another, which only Start's reply tells, and may do so at once.
  if (!service.start(bus, kService, [this] { fail(); })) return fail();
  const std::string responseRule = std::string("type='signal',sender='") + kService +
                                   "',interface='" + kRequestInterface +
                                   "',member='Response',path_namespace='" + requests + "'";
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_add_match_async(bus, &slot, responseRule.c_str(),
                                 dispatchTo<Self, &Self::onResponse>, nullptr, this);
  if (failed(r, "adding the match for Response")) return fail();
  responseMatch.reset(slot);
  r = sd_bus_match_signal_async(bus, &slot, kService, kObjectPath, kLocationInterface,
                                "LocationUpdated", dispatchTo<Self, &Self::onLocationUpdated>,
                                nullptr, this);
  if (failed(r, "adding the match for LocationUpdated")) return fail();
  updateMatch.reset(slot);

  BusMessage message =
      newMethodCall(bus, kService, kObjectPath, kLocationInterface, "CreateSession");
  if (!message) return fail();
  const std::uint32_t noThreshold = 0;
  r = sd_bus_message_append(message.get(), "a{sv}", 4,                           //
                            "session_handle_token", "s", sessionToken->c_str(),  //
                            "accuracy", "u", level,                              //
                            "distance-threshold", "u", noThreshold,              //
                            "time-threshold", "u", noThreshold);
  if (failed(r, "appending to the CreateSession call")) return fail();
  trace("asking the portal for a location session at accuracy %u", level);
  if (!callWithoutLimit(bus, pendingCall, message.get(), dispatchTo<Self, &Self::onSessionCreated>,
                        this))
    fail();
}

void PortalLocationManager::onSessionCreated(sd_bus_message* reply) {
  if (failedReply("CreateSession", reply)) return;
  const char* path = nullptr;
  if (failed(sd_bus_message_read(reply, "o", &path), "reading CreateSession's reply"))
    return fail();
  if (sd_bus_message_get_sender(reply) == nullptr) {
    trace("CreateSession's reply names no sender");
    return fail();
  }
  service.setOwner(sd_bus_message_get_sender(reply));
  sessionPath = path;
  trace("the portal gave the session %s", path);

  BusMessage message =
      newMethodCall(bus, service.ownerName().c_str(), kObjectPath, kLocationInterface, "Start");
  if (!message) return fail();
  // No parent window: the tool has none, and the portal then asks on its own.
  const int r = sd_bus_message_append(message.get(), "osa{sv}", path, "", 1,  //
                                      "handle_token", "s", requestToken.c_str());
  if (failed(r, "appending to the Start call")) return fail();
  trace("starting the session");
  if (!callWithoutLimit(bus, pendingCall, message.get(), dispatchTo<Self, &Self::onStarted>, this))
    fail();
}

void PortalLocationManager::onStarted(sd_bus_message* reply) {
  if (failedReply("Start", reply)) return;
  const char* handle = nullptr;
  if (failed(sd_bus_message_read(reply, "o", &handle), "reading Start's reply")) return fail();
  if (requestPath != handle) {
    // The path our token named was taken; the answer comes on the one the portal chose.
    trace("the portal will answer at %s, not at %s", handle, requestPath.c_str());
    requestPath = handle;
  }
  trace("the portal is asking; its answer will come at %s", handle);
}

void PortalLocationManager::onResponse(sd_bus_message* signal) {
  // The match names the portal's well-known name and all of our request paths.
  if (!service.sentByOwner(signal, requestPath)) return;
  std::uint32_t response = 0;
  if (failed(sd_bus_message_read(signal, "u", &response), "reading Response")) return fail();
  trace("the portal answered %u", response);
  switch (response) {
    case 0:
      return changeStatus(kAuthorizedWhenInUse);
    case 1:
      // The person said no, now or in an answer the portal kept.
      return changeStatus(kDenied);
    default:
      // Anything else ended the request without a decision: GeoClue missing, location off for
      // the person, no agent, or a dialog that failed.
      return fail();
  }
}

void PortalLocationManager::onLocationUpdated(sd_bus_message* signal) {
  // The match names the portal's well-known name, which the owner is not known by before the
  // first reply (the call may start the portal).
  if (!service.sentByOwner(signal, kObjectPath)) return;
  const char* session = nullptr;
  if (failed(sd_bus_message_read(signal, "o", &session), "reading LocationUpdated")) return fail();
  if (sessionPath != session) return;
  const std::optional<Location> fix = readFix(signal);
  if (!fix) return fail();
  trace("a fix arrived");
  deliver(*fix);
}

}  // namespace platform

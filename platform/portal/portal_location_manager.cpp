#include "platform/portal/portal_location_manager.h"

#include <cstdio>
#include <optional>

#include <sys/random.h>

#include "platform/dbus/bus_calls.h"
#include "platform/dbus/fix_reader.h"
#include "platform/trace.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kLocationInterface = "org.freedesktop.portal.Location";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The portal's word that location is switched off, as a Lockdown backend decides.
constexpr const char* kNotAllowed = "org.freedesktop.portal.Error.NotAllowed";

using Self = PortalLocationManager;

// A token of our own for a request or session path: fresh each run, so that no earlier path of
// the same connection name is reused.
std::optional<std::string> freshToken() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  std::string token = "pemberix_";
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  return token;
}

// Appends one dictionary entry with a value of D-Bus type `type` ("s" or "u").
int appendOption(sd_bus_message* message, const char* key, const char* type, const void* value) {
  int r = sd_bus_message_open_container(message, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(message, "s", key);
  if (r >= 0) r = sd_bus_message_open_container(message, 'v', type);
  if (r >= 0) r = sd_bus_message_append_basic(message, type[0], value);
  if (r >= 0) r = sd_bus_message_close_container(message);
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

}  // namespace

PortalLocationManager::PortalLocationManager(sd_bus* bus)
    : BusLocationManager(bus), level(accuracyLevel(kAccuracyThreeKilometers)) {}

void PortalLocationManager::setDesiredAccuracy(double metres) { level = accuracyLevel(metres); }

std::uint32_t PortalLocationManager::accuracyLevel(double metres) {
  if (metres <= 50) return 5;     // EXACT
  if (metres <= 1000) return 4;   // STREET
  if (metres <= 3000) return 3;   // NEIGHBORHOOD
  if (metres <= 15000) return 2;  // CITY
  return 1;                       // COUNTRY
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
  const std::optional<std::string> sessionToken = freshToken();
  const std::optional<std::string> startToken = freshToken();
  if (sd_bus_get_unique_name(bus, &uniqueName) < 0 || !sessionToken || !startToken) return fail();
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
  if (r < 0) return fail();
  responseMatch.reset(slot);
  r = sd_bus_match_signal_async(bus, &slot, kService, kObjectPath, kLocationInterface,
                                "LocationUpdated", dispatchTo<Self, &Self::onLocationUpdated>,
                                nullptr, this);
  if (r < 0) return fail();
  updateMatch.reset(slot);

  BusMessage message =
      newMethodCall(bus, kService, kObjectPath, kLocationInterface, "CreateSession");
  if (!message) return fail();
  const std::uint32_t noThreshold = 0;
  r = sd_bus_message_open_container(message.get(), 'a', "{sv}");
  if (r >= 0) r = appendOption(message.get(), "session_handle_token", "s", sessionToken->c_str());
  if (r >= 0) r = appendOption(message.get(), "accuracy", "u", &level);
  if (r >= 0) r = appendOption(message.get(), "distance-threshold", "u", &noThreshold);
  if (r >= 0) r = appendOption(message.get(), "time-threshold", "u", &noThreshold);
  if (r >= 0) r = sd_bus_message_close_container(message.get());
  trace("asking the portal for a location session at accuracy %u", level);
  if (r < 0 || !callWithoutLimit(bus, pendingCall, message.get(),
                                 dispatchTo<Self, &Self::onSessionCreated>, this))
    fail();
}

void PortalLocationManager::onSessionCreated(sd_bus_message* reply) {
  if (failedReply("CreateSession", reply)) return;
  const char* path = nullptr;
  if (sd_bus_message_get_sender(reply) == nullptr || sd_bus_message_read(reply, "o", &path) < 0)
    return fail();
  service.setOwner(sd_bus_message_get_sender(reply));
  sessionPath = path;
  trace("the portal gave the session %s", path);

  BusMessage message =
      newMethodCall(bus, service.ownerName().c_str(), kObjectPath, kLocationInterface, "Start");
  if (!message) return fail();
  // No parent window: the tool has none, and the portal then asks on its own.
  int r = sd_bus_message_append(message.get(), "os", path, "");
  if (r >= 0) r = sd_bus_message_open_container(message.get(), 'a', "{sv}");
  if (r >= 0) r = appendOption(message.get(), "handle_token", "s", requestToken.c_str());
  if (r >= 0) r = sd_bus_message_close_container(message.get());
  trace("starting the session");
  if (r < 0 ||
      !callWithoutLimit(bus, pendingCall, message.get(), dispatchTo<Self, &Self::onStarted>, this))
    fail();
}

void PortalLocationManager::onStarted(sd_bus_message* reply) {
  if (failedReply("Start", reply)) return;
  const char* handle = nullptr;
  if (sd_bus_message_read(reply, "o", &handle) < 0) return fail();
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
  if (sd_bus_message_read(signal, "u", &response) < 0) return fail();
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
  if (sd_bus_message_read(signal, "o", &session) < 0) return fail();
  if (sessionPath != session) return;
  const std::optional<Location> fix = readFix(signal);
  if (!fix) {
    trace("a fix could not be read: a property is missing or not a number");
    return fail();
  }
  trace("a fix arrived");
  deliver(*fix);
}

}  // namespace platform

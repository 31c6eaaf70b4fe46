/*
 * Follows one bus service through two asynchronous subscriptions: a filter that sees the end of
 * the connection and a match for changes of the name's owner. start() must run first; setOwner()
 * supplies the unique name once a reply has revealed it, and until then owner changes are ignored.
 * Both paths end in the same callback, which nothing here limits to one run.
 */
#include "platform/dbus/service_watch.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/dbus/bus_calls.h"
#include "platform/dbus/bus_names.h"
#include "platform/trace.h"

namespace platform {

bool ServiceWatch::start(sd_bus* bus, const char* watched, std::function<void()> onLost) {
  service = watched;
  lost = std::move(onLost);
  sd_bus_slot* slot = nullptr;
  int r =
      sd_bus_add_filter(bus, &slot, dispatchTo<ServiceWatch, &ServiceWatch::onBusMessage>, this);
  if (failed(r, "adding the filter for the end of the connection")) return false;
  disconnectFilter.reset(slot);
  // arg0 narrows the signal to this one name; without it, connections coming and going on the bus
  // would be reported here too.
  const std::string rule = std::string("type='signal',sender='") + kBusDriver + "',path='" +
                           kBusDriverPath + "',interface='" + kBusDriver +
                           "',member='NameOwnerChanged',arg0='" + service + "'";
  r = sd_bus_add_match_async(bus, &slot, rule.c_str(),
                             dispatchTo<ServiceWatch, &ServiceWatch::onNameOwnerChanged>, nullptr,
                             this);
  if (failed(r, "adding the match for NameOwnerChanged")) return false;
  ownerMatch.reset(slot);
  return true;
}

void ServiceWatch::setOwner(const char* uniqueName) {
  // The first name stays: a service restarted under another unique name is not taken up.
  if (!owner.empty() || uniqueName == nullptr) return;
  owner = uniqueName;
  trace("%s is served by %s", service.c_str(), uniqueName);
}

bool ServiceWatch::isOwner(const char* name) const {
  return !owner.empty() && name != nullptr && owner == name;
}

bool ServiceWatch::sentByOwner(sd_bus_message* signal, std::string_view path) const {
  const char* sentFrom = sd_bus_message_get_path(signal);
  return isOwner(sd_bus_message_get_sender(signal)) && sentFrom != nullptr && path == sentFrom;
}

void ServiceWatch::onBusMessage(sd_bus_message* message) {
  // sd-bus's own notice that the connection is gone: nothing more can come.
  if (!sd_bus_message_is_signal(message, kLocalInterface, "Disconnected")) return;
  trace("the bus connection ended");
  lost();
}

void ServiceWatch::onNameOwnerChanged(sd_bus_message* signal) {
  // Only the bus itself sends with this name, but the match on it lets through a copy sent to
  // us alone by any peer (see sentByOwner).
  const char* sender = sd_bus_message_get_sender(signal);
  if (sender == nullptr || std::string_view(sender) != kBusDriver) return;
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) < 0) return;
  // With owner :1.7, a change from :1.7 to nothing passes, and so does one from :1.7 to :1.9, as
  // newOwner is not consulted.
  if (service != name || !isOwner(oldOwner)) return;
  trace("%s left the bus", service.c_str());
  lost();
}

}  // namespace platform

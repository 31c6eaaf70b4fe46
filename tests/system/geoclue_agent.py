#!/usr/bin/python3
"""A GeoClue agent for tests: it stands where a desktop's agent (GNOME Shell, Phosh, ...)
stands, on the bus named by DBUS_SYSTEM_BUS_ADDRESS, for the user it runs as.

GeoClue answers no client of a user until an agent of that user has registered, and takes
the user's location switch from the agent's MaxAccuracyLevel (0 means switched off).
Prints "ready" once GeoClue has accepted the agent, then serves until terminated.

Usage: geoclue_agent.py --max-accuracy-level N
"""

import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

AGENT_PATH = "/org/freedesktop/GeoClue2/Agent"
AGENT_INTERFACE = "org.freedesktop.GeoClue2.Agent"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
# An agent id from the [agent] whitelist of GeoClue's configuration.
AGENT_ID = "geoclue-demo-agent"


class Agent(dbus.service.Object):
    def __init__(self, bus, maxAccuracyLevel):
        super().__init__(bus, AGENT_PATH)
        self.maxAccuracyLevel = dbus.UInt32(maxAccuracyLevel)

    @dbus.service.method(AGENT_INTERFACE, in_signature="su", out_signature="bu")
    def AuthorizeApp(self, desktopId, requestedLevel):
        return True, min(requestedLevel, self.maxAccuracyLevel)

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != AGENT_INTERFACE or name != "MaxAccuracyLevel":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.maxAccuracyLevel

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != AGENT_INTERFACE:
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary({"MaxAccuracyLevel": self.maxAccuracyLevel}, signature="sv")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max-accuracy-level", type=int, required=True)
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    agent = Agent(bus, args.max_accuracy_level)  # served while the loop runs
    loop = GLib.MainLoop()

    def registered():
        print("ready", flush=True)

    def refused(error):
        print("AddAgent failed: %s" % error, file=sys.stderr, flush=True)
        loop.quit()

    manager = bus.get_object("org.freedesktop.GeoClue2", "/org/freedesktop/GeoClue2/Manager")
    # Asynchronous: GeoClue reads this agent's properties before it replies.
    manager.AddAgent(AGENT_ID, dbus_interface="org.freedesktop.GeoClue2.Manager",
                     reply_handler=registered, error_handler=refused)
    loop.run()
    return 1  # the loop stops only when GeoClue refused the agent


if __name__ == "__main__":
    sys.exit(main())

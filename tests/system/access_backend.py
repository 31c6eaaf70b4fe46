#!/usr/bin/python3
"""A desktop's portal backend for tests: it stands where a desktop's own backend
(xdg-desktop-portal-gtk, -kde, ...) stands behind the real xdg-desktop-portal, on the bus
named by DBUS_SESSION_BUS_ADDRESS.

The portal offers its Location interface at all only when some backend implements
org.freedesktop.impl.portal.Access, and it asks that backend's AccessDialog whenever a
sandboxed application has no stored answer. This backend answers that dialog as a person
would, by the option it was given: grant (0), deny (1), dismiss (2) or never answer. It can
also serve org.freedesktop.impl.portal.Lockdown with `disable-location` true, as a desktop
whose administrator switched location off does.

Every dialog it is asked to show is kept in a JSON file, so that tests can tell whether the
person was asked and what they were shown: {"dialogs": [{"handle", "app_id",
"parent_window", "title", "subtitle", "body"}, ...]}. (The portal 1.16 never withdraws a
dialog whose caller has gone: it waits for the answer, at most 25 s, so this backend serves
no impl.portal.Request.)

Prints "ready" once it owns its name, then serves until terminated.

Usage: access_backend.py --name BUS_NAME --dialog grant|deny|dismiss|never --record FILE
                         [--disable-location]
"""

import argparse
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BACKEND_PATH = "/org/freedesktop/portal/desktop"
ACCESS_INTERFACE = "org.freedesktop.impl.portal.Access"
LOCKDOWN_INTERFACE = "org.freedesktop.impl.portal.Lockdown"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"

# The person's answer to the dialog; None: the dialog stays open until the portal gives up.
ANSWERS = {"grant": 0, "deny": 1, "dismiss": 2, "never": None}


class Backend(dbus.service.Object):
    def __init__(self, bus, answer, disableLocation, recordPath):
        super().__init__(bus, BACKEND_PATH)
        self.answer = answer
        self.recordPath = recordPath
        self.dialogs = []
        self.lockdown = {"disable-location": dbus.Boolean(disableLocation)}
        self.writeRecord()

    def writeRecord(self):
        # Whole or not at all, so that a test never reads half of it.
        temporary = self.recordPath + ".new"
        with open(temporary, "w") as file:
            json.dump({"dialogs": self.dialogs}, file)
        os.replace(temporary, self.recordPath)

    @dbus.service.method(ACCESS_INTERFACE, in_signature="osssssa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def AccessDialog(self, handle, appId, parentWindow, title, subtitle, body, options, reply,
                     error):
        self.dialogs.append({"handle": str(handle), "app_id": str(appId),
                             "parent_window": str(parentWindow), "title": str(title),
                             "subtitle": str(subtitle), "body": str(body)})
        self.writeRecord()
        if self.answer is not None:
            reply(dbus.UInt32(self.answer), dbus.Dictionary({}, signature="sv"))

    def properties(self, interface):
        return self.lockdown if interface == LOCKDOWN_INTERFACE else {}

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        try:
            return self.properties(interface)[name]
        except KeyError:
            raise dbus.exceptions.DBusException(
                "No such property %s.%s" % (interface, name),
                name="org.freedesktop.DBus.Error.InvalidArgs") from None

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties(interface), signature="sv")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--dialog", required=True, choices=sorted(ANSWERS))
    parser.add_argument("--record", required=True)
    parser.add_argument("--disable-location", action="store_true")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # Served while the loop runs.
    backend = Backend(bus, ANSWERS[args.dialog], args.disable_location, args.record)
    if bus.request_name(args.name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("could not own " + args.name, file=sys.stderr)
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())

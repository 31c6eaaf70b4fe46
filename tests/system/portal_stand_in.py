#!/usr/bin/python3
"""A scripted stand-in for the desktop's Location portal (xdg-desktop-portal), for what the
real portal cannot be made to do on demand: send a location or a refusal from another
connection, a location for another session, send the location before the Response, send malformed or non-finite
values, leave the bus in the middle of a run, crash while the services check waits for it,
answer Response 2, and hand back a request
handle other than the one the caller expects (the real portal does so only when that path
is taken). Whatever the real portal can be made to do is tested against the real portal
(test_real_portal.py).

It owns org.freedesktop.portal.Desktop on the bus named by DBUS_SESSION_BUS_ADDRESS and
serves org.freedesktop.portal.Location at /org/freedesktop/portal/desktop as the portal
1.16 does: CreateSession and Start reply at once, the outcome comes as Request.Response
(broadcast, on the request path) and the position as LocationUpdated (sent to the caller
alone). It prints "ready" once it owns the name, follows the named scenario for every
caller, and keeps what callers sent in a JSON file: {"calls": [{"method": "CreateSession",
"options": {KEY: [SIGNATURE, VALUE]}, "session": PATH} | {"method": "Start", "session",
"parent_window", "options", "handle": PATH}, ...], "subscribed": [BOOLEAN, ...]}.

"subscribed" tells, for each Start, whether the caller had by then asked the bus for the
Response on the expected request path. The portal may answer right after Start's reply, so a
caller that subscribes only once it has the reply can miss the Response; whether it does
depends on timing, and so on this record alone. The stand-in watches the callers' AddMatch
calls and the Starts in one ordered stream, as a bus monitor.

Usage: portal_stand_in.py --scenario NAME --record FILE
"""

import json
import os
import signal
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.service

from stand_in_common import DECOY, FIX, later, locationProperties, serve

SERVICE = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
LOCATION_INTERFACE = "org.freedesktop.portal.Location"
REQUEST_INTERFACE = "org.freedesktop.portal.Request"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"





class Scenario:
    """How the stand-in behaves after Start; each field says how it differs from a plain
    good run (Response 0 at once, then the fix)."""

    def __init__(self, fix=None, response=0, afterResponse="fix", fixFirst=False,
                 otherHandle=False, crashOnCheck=False, spoofedRefusalFirst=False):
        self.fix = locationProperties(dict(FIX, **(fix or {})))
        self.response = response
        # What follows the Response: a method of Caller, given as its name.
        self.afterResponse = afterResponse
        # The fix comes first, and the Response a step later.
        self.fixFirst = fixFirst
        # Start returns the path the real portal takes when the expected one is in use.
        self.otherHandle = otherHandle
        # The process dies while reading the property that the services check asks for.
        self.crashOnCheck = crashOnCheck
        # Another connection answers the request with a refusal first, and the Response a step
        # later.
        self.spoofedRefusalFirst = spoofedRefusalFirst


SCENARIOS = {
    "fix": Scenario(),
    "fix-before-response": Scenario(fixFirst=True),
    "spoofed-sender": Scenario(afterResponse="spoofFromAnotherConnection"),
    "spoofed-session": Scenario(afterResponse="spoofForAnotherSession"),
    "missing-accuracy": Scenario(fix={"Accuracy": None}),
    "latitude-string": Scenario(fix={"Latitude": "-33.8567844"}),
    "latitude-nan": Scenario(fix={"Latitude": float("nan")}),
    "accuracy-infinite": Scenario(fix={"Accuracy": float("inf")}),
    "leaves": Scenario(afterResponse="leave"),
    "response-2": Scenario(response=2, afterResponse="nothing"),
    "other-handle": Scenario(otherHandle=True),
    "crashes-during-check": Scenario(crashOnCheck=True),
    "spoofed-response": Scenario(spoofedRefusalFirst=True),
}


def ruleMatches(rule, signal):
    """Whether a match rule (AddMatch's argument) lets the bus route `signal`, a dictionary
    of the header fields of a broadcast signal, to the caller. Rules with keys beyond these
    are taken as not matching."""
    fields = dict((key, value.strip("'")) for key, value in
                  (item.split("=", 1) for item in rule.split(",") if "=" in item))
    for key, value in fields.items():
        if key == "path_namespace":
            if not (signal["path"] == value or signal["path"].startswith(value + "/")):
                return False
        elif key == "sender":
            if value not in signal["senders"]:
                return False
        elif signal.get(key) != value:
            return False
    return True


def signatureOf(value):
    """The D-Bus type of a value dbus-python received, for the record."""
    for kind, signature in [(dbus.Boolean, "b"), (dbus.Byte, "y"), (dbus.Int16, "n"),
                            (dbus.UInt16, "q"), (dbus.Int32, "i"), (dbus.UInt32, "u"),
                            (dbus.Int64, "x"), (dbus.UInt64, "t"), (dbus.Double, "d"),
                            (dbus.ObjectPath, "o"), (dbus.Signature, "g"), (dbus.String, "s")]:
        if isinstance(value, kind):
            return signature
    return type(value).__name__


def plain(options):
    return {str(key): [signatureOf(value), value] for key, value in options.items()}


def escapedSender(sender):
    """A unique name as the portal puts it into object paths: ":1.42" becomes "1_42"."""
    return sender[1:].replace(".", "_")


class Caller:
    """One caller's started session: what the stand-in sends it, step by step."""

    def __init__(self, portal, sender, session, handle):
        self.portal = portal
        self.sender = sender
        self.session = session
        self.handle = handle
        self.scenario = portal.scenario

    def begin(self):
        if self.scenario.spoofedRefusalFirst:
            self.spoofRefusal()
            later(lambda: (self.respond(self.scenario.response), self.fix()))
            return
        if self.scenario.fixFirst:
            self.fix()
            later(lambda: self.respond(self.scenario.response))
            return
        self.respond(self.scenario.response)
        getattr(self, self.scenario.afterResponse)()

    def respond(self, code):
        # The real portal emits it from the request's object, to everyone listening.
        self.portal.bus.send_message(self.response(code))

    def response(self, code):
        signal = dbus.lowlevel.SignalMessage(self.handle, REQUEST_INTERFACE, "Response")
        signal.append(dbus.UInt32(code), dbus.Dictionary({}, signature="sv"), signature="ua{sv}")
        return signal

    def spoofRefusal(self):
        # Sent to the tool alone: sd-bus lets it through a match on the portal's well-known
        # name, which it cannot tell from another connection's unique name.
        spoofer = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        signal = self.response(1)
        signal.set_destination(self.sender)
        spoofer.send_message(signal)
        spoofer.flush()
        self.portal.keep.append(spoofer)

    def sendLocation(self, connection, session, location):
        signal = dbus.lowlevel.SignalMessage(PORTAL_PATH, LOCATION_INTERFACE, "LocationUpdated")
        signal.set_destination(self.sender)
        signal.append(dbus.ObjectPath(session), location, signature="oa{sv}")
        connection.send_message(signal)
        connection.flush()

    def fix(self):
        self.sendLocation(self.portal.bus, self.session, self.scenario.fix)

    def nothing(self):
        pass

    def leave(self):
        # The process ends, as when the portal stops or crashes.
        later(self.portal.loop.quit)

    def spoofFromAnotherConnection(self):
        spoofer = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.sendLocation(spoofer, self.session, locationProperties(DECOY))
        self.portal.keep.append(spoofer)
        later(self.fix)

    def spoofForAnotherSession(self):
        other = "/org/freedesktop/portal/desktop/session/%s/other" % escapedSender(self.sender)
        self.sendLocation(self.portal.bus, other, locationProperties(DECOY))
        later(self.fix)


class Portal(dbus.service.Object):
    def __init__(self, bus, loop, scenario, recordPath):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.loop = loop
        self.scenario = scenario
        self.recordPath = recordPath
        self.calls = []
        self.subscribed = []
        self.rules = {}  # unique name -> the match rules it has added
        self.sessions = {}  # session path -> the unique name that created it
        self.keep = []  # connections that must outlive the call that made them
        self.monitor = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.monitor.add_message_filter(self.watch)
        self.monitor.call_blocking(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", "asu",
            (["type='method_call',interface='org.freedesktop.DBus',member='AddMatch'",
              "type='method_call',interface='%s',member='Start'" % LOCATION_INTERFACE], 0))

    def watch(self, connection, message):
        """Sees the callers' AddMatch and Start calls, in the order the bus took them."""
        sender = message.get_sender()
        if message.get_member() == "AddMatch":
            self.rules.setdefault(sender, []).append(str(message.get_args_list()[0]))
        elif message.get_member() == "Start":
            token = message.get_args_list()[2].get("handle_token", "t")
            response = {"type": "signal", "interface": REQUEST_INTERFACE, "member": "Response",
                        "path": "/org/freedesktop/portal/desktop/request/%s/%s"
                        % (escapedSender(sender), token),
                        "senders": [SERVICE, self.bus.get_unique_name()]}
            self.subscribed.append(any(ruleMatches(rule, response)
                                       for rule in self.rules.get(sender, [])))
            self.write()
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    def note(self, call):
        self.calls.append(call)
        self.write()

    def write(self):
        temporary = self.recordPath + ".new"
        with open(temporary, "w") as file:
            json.dump({"calls": self.calls, "subscribed": self.subscribed}, file)
        os.replace(temporary, self.recordPath)

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if self.scenario.crashOnCheck:
            os.kill(os.getpid(), signal.SIGKILL)
        if interface != LOCATION_INTERFACE or name != "version":
            raise dbus.exceptions.DBusException(
                "No such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(1)

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        values = {"version": dbus.UInt32(1)} if interface == LOCATION_INTERFACE else {}
        return dbus.Dictionary(values, signature="sv")

    @dbus.service.method(LOCATION_INTERFACE, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        token = options.get("session_handle_token")
        session = None
        if isinstance(token, dbus.String):
            session = "/org/freedesktop/portal/desktop/session/%s/%s" % (escapedSender(sender),
                                                                           token)
            self.sessions[session] = sender
        self.note({"method": "CreateSession", "options": plain(options), "session": session})
        if session is None:
            raise dbus.exceptions.DBusException("Missing token",
                                                name="org.freedesktop.DBus.Error.Failed")
        return dbus.ObjectPath(session)

    @dbus.service.method(LOCATION_INTERFACE, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def Start(self, session, parentWindow, options, sender, reply, error):
        token = options.get("handle_token", "t")  # the portal's own default
        handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (escapedSender(sender), token)
        if self.scenario.otherHandle:
            handle += "/2718281828"
        self.note({"method": "Start", "session": str(session), "parent_window": parentWindow,
                   "options": plain(options), "handle": handle})
        if self.sessions.get(session) != sender:
            error(dbus.exceptions.DBusException("Invalid session",
                                                name="org.freedesktop.DBus.Error.AccessDenied"))
            return
        reply(dbus.ObjectPath(handle))
        Caller(self, sender, str(session), handle).begin()


if __name__ == "__main__":
    sys.exit(serve(SERVICE, dbus.SessionBus, Portal, SCENARIOS))

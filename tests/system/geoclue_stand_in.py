#!/usr/bin/python3
"""A scripted stand-in for the GeoClue2 service, for what the real daemon cannot be made to
do on demand: fail Start with a chosen error, leave the bus in the middle of a run or while a
call waits for its reply, stop a
client, serve malformed or non-finite fixes, send a fix before Start's reply, send a second
fix before the first is read and hold its properties, fail the reading of a first fix while a
second is being read, never answer, have a fix spoofed by
another connection or for another client, and have the bus's word that GeoClue left spoofed by
another connection. Whatever the real daemon
can be made to do is tested against the real daemon (test_real_geoclue.py).

It owns org.freedesktop.GeoClue2 on the bus named by DBUS_SYSTEM_BUS_ADDRESS, prints
"ready" once it does, follows the named scenario, and keeps what the tool sent in a JSON
file: {"calls": [...], "uid": N, "DesktopId": "...", "RequestedAccuracyLevel": N}, uid being the
user the tool runs as. Once the tool has
read Start's reply, the calls end with "Start reply read".

Usage: geoclue_stand_in.py --scenario NAME --record FILE
"""

import json
import os
import signal
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.service

from stand_in_common import DECOY, FIX, STEP_MS, later, locationProperties, serve

SERVICE = "org.freedesktop.GeoClue2"
MANAGER_PATH = "/org/freedesktop/GeoClue2/Manager"
MANAGER_INTERFACE = "org.freedesktop.GeoClue2.Manager"
CLIENT_PATH = "/org/freedesktop/GeoClue2/Client/1"
CLIENT_INTERFACE = "org.freedesktop.GeoClue2.Client"
LOCATION_INTERFACE = "org.freedesktop.GeoClue2.Location"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"

FIX_PATH = CLIENT_PATH + "/Location/1"
# A later fix whose properties are never served.
HELD_PATH = CLIENT_PATH + "/Location/2"
# A fix announced at a path where no object is: reading it fails at once.
MISSING_PATH = CLIENT_PATH + "/Location/3"
# A fix the tool must never report: the object exists, so a tool that followed a spoofed
# signal to it would print these numbers instead of failing.
DECOY_PATH = "/org/freedesktop/GeoClue2/Client/2/Location/1"
OTHER_CLIENT_PATH = "/org/freedesktop/GeoClue2/Client/2"





class Scenario:
    """How the stand-in behaves; each field says how it differs from a plain good run."""

    def __init__(self, fix=None, answerCreateClient=True, crashOnCreateClient=False,
                 startError=None,
                 fixBeforeStartReply=False, afterStart="fix", fixReplyDelayMs=0):
        self.fix = locationProperties(dict(FIX, **(fix or {})))
        # How long the fix's properties take to come, so that later signals overtake them.
        self.fixReplyDelayMs = fixReplyDelayMs
        self.answerCreateClient = answerCreateClient
        # The process dies with CreateClient unanswered.
        self.crashOnCreateClient = crashOnCreateClient
        self.startError = startError
        # Sends the fix from inside Start, and nothing else about the start.
        self.fixBeforeStartReply = fixBeforeStartReply
        # What follows Start's reply: a method of Service, given as its name.
        self.afterStart = afterStart


SCENARIOS = {
    "fix": Scenario(),
    "no-answer": Scenario(answerCreateClient=False),
    "crashes-with-a-call-pending": Scenario(crashOnCreateClient=True),
    "start-failed": Scenario(startError="org.freedesktop.DBus.Error.Failed"),
    "start-denied": Scenario(startError="org.freedesktop.DBus.Error.AccessDenied"),
    "leaves": Scenario(afterStart="leave"),
    "stopped": Scenario(afterStart="deactivate"),
    "spoofed-sender": Scenario(afterStart="spoofFromAnotherConnection"),
    "spoofed-client": Scenario(afterStart="spoofForAnotherClient"),
    "spoofed-owner-left": Scenario(afterStart="spoofOwnerLeft"),
    "fix-before-start-reply": Scenario(fixBeforeStartReply=True),
    "started-without-fix": Scenario(afterStart="waitForever"),
    "second-fix-held": Scenario(afterStart="fixThenHeldFix", fixReplyDelayMs=STEP_MS),
    "first-fix-unreadable": Scenario(afterStart="missingFixThenFix", fixReplyDelayMs=STEP_MS),
    "missing-accuracy": Scenario(fix={"Accuracy": None}),
    "latitude-string": Scenario(fix={"Latitude": "-33.8567844"}),
    "latitude-nan": Scenario(fix={"Latitude": float("nan")}),
    "accuracy-infinite": Scenario(fix={"Accuracy": float("inf")}),
}


def invalidArgs(message):
    return dbus.exceptions.DBusException(message, name="org.freedesktop.DBus.Error.InvalidArgs")


class Service:
    def __init__(self, bus, loop, scenario, recordPath):
        self.bus = bus
        self.loop = loop
        self.scenario = scenario
        self.recordPath = recordPath
        self.record = {"calls": []}
        self.tool = None  # the unique name of the connection that created the client
        self.spoofer = None
        self.manager = Manager(self)
        self.client = Client(self)
        self.locations = [Location(self, FIX_PATH, scenario.fix, scenario.fixReplyDelayMs),
                          Location(self, DECOY_PATH, locationProperties(DECOY)),
                          Location(self, HELD_PATH, scenario.fix, replyDelayMs=None)]

    def note(self, call, **values):
        self.record["calls"].append(call)
        self.record.update(values)
        temporary = self.recordPath + ".new"
        with open(temporary, "w") as file:
            json.dump(self.record, file)
        os.replace(temporary, self.recordPath)

    def sendLocationUpdated(self, connection, clientPath, newPath):
        # Unicast to the client's connection, as GeoClue sends it.
        signal = dbus.lowlevel.SignalMessage(clientPath, CLIENT_INTERFACE, "LocationUpdated")
        signal.set_destination(self.tool)
        signal.append(dbus.ObjectPath("/"), dbus.ObjectPath(newPath), signature="oo")
        connection.send_message(signal)
        connection.flush()

    def fix(self):
        self.sendLocationUpdated(self.bus, CLIENT_PATH, FIX_PATH)

    def fixThenHeldFix(self):
        self.fix()
        self.sendLocationUpdated(self.bus, CLIENT_PATH, HELD_PATH)

    def missingFixThenFix(self):
        # The first reading fails while the second is still waiting for its properties.
        self.sendLocationUpdated(self.bus, CLIENT_PATH, MISSING_PATH)
        self.fix()

    def noteWhenRead(self, what):
        """Notes `what` once the tool has read everything sent to it so far: the bus keeps
        the order of one sender's messages, so the tool's answer to a ping comes after."""
        self.bus.call_async(self.tool, "/", "org.freedesktop.DBus.Peer", "Ping", "", (),
                            lambda: self.note(what), lambda error: self.note(str(error)))

    def waitForever(self):
        pass

    def leave(self):
        # The process ends, as when the daemon stops or crashes.
        later(self.loop.quit)

    def deactivate(self):
        later(lambda: self.client.setActive(False))

    def spoofFromAnotherConnection(self):
        self.spoofer = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
        self.sendLocationUpdated(self.spoofer, CLIENT_PATH, DECOY_PATH)
        later(self.fix)

    def spoofOwnerLeft(self):
        # The bus's own signal, sent to the tool alone from another connection: sd-bus lets it
        # through a match on the bus's name, which it cannot tell from a peer's unique name.
        self.spoofer = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
        signal = dbus.lowlevel.SignalMessage("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "NameOwnerChanged")
        signal.set_destination(self.tool)
        signal.append(SERVICE, self.bus.get_unique_name(), "", signature="sss")
        self.spoofer.send_message(signal)
        self.spoofer.flush()
        later(self.fix)

    def spoofForAnotherClient(self):
        self.sendLocationUpdated(self.bus, OTHER_CLIENT_PATH, DECOY_PATH)
        later(self.fix)


class Manager(dbus.service.Object):
    def __init__(self, service):
        super().__init__(service.bus, MANAGER_PATH)
        self.service = service

    @dbus.service.method(MANAGER_INTERFACE, in_signature="", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def CreateClient(self, sender, reply, error):
        self.service.tool = sender
        # Whose the caller is, as GeoClue sees it: it asks that user's agent.
        self.service.note("CreateClient", uid=int(self.service.bus.get_unix_user(sender)))
        if self.service.scenario.crashOnCreateClient:
            os.kill(os.getpid(), signal.SIGKILL)
        if self.service.scenario.answerCreateClient:
            reply(dbus.ObjectPath(CLIENT_PATH))


class Client(dbus.service.Object):
    def __init__(self, service):
        super().__init__(service.bus, CLIENT_PATH)
        self.service = service

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        # GeoClue's own checks: only these two are writable, and only with their types.
        writable = {"DesktopId": dbus.String, "RequestedAccuracyLevel": dbus.UInt32}
        if interface != CLIENT_INTERFACE or name not in writable:
            raise invalidArgs("No such writable property %s.%s" % (interface, name))
        if not isinstance(value, writable[name]):
            raise invalidArgs("Wrong type for %s" % name)
        plain = str(value) if name == "DesktopId" else int(value)
        self.service.note("Set " + name, **{name: plain})

    @dbus.service.signal(PROPERTIES_INTERFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def setActive(self, active):
        self.PropertiesChanged(CLIENT_INTERFACE,
                               dbus.Dictionary({"Active": dbus.Boolean(active)}, signature="sv"),
                               dbus.Array([], signature="s"))

    @dbus.service.method(CLIENT_INTERFACE, in_signature="", out_signature="",
                         async_callbacks=("reply", "error"))
    def Start(self, reply, error):
        service = self.service
        scenario = service.scenario
        service.note("Start")
        if scenario.startError:
            error(dbus.exceptions.DBusException("Refused by the scenario",
                                                name=scenario.startError))
            return
        if scenario.fixBeforeStartReply:
            # The fix is all the tool hears of its start: no Active change, no reply.
            service.fix()
            return
        self.setActive(True)
        reply()
        service.noteWhenRead("Start reply read")
        getattr(service, scenario.afterStart)()


class Location(dbus.service.Object):
    def __init__(self, service, path, properties, replyDelayMs=0):
        super().__init__(service.bus, path)
        self.service = service
        self.path = path
        self.properties = properties
        self.replyDelayMs = replyDelayMs  # None: never answered

    @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def GetAll(self, interface, reply, error):
        if interface != LOCATION_INTERFACE:
            error(invalidArgs("No such interface %s" % interface))
            return
        self.service.note("GetAll " + self.path)
        if self.replyDelayMs is not None:
            later(lambda: reply(self.properties), self.replyDelayMs)


if __name__ == "__main__":
    sys.exit(serve(SERVICE, dbus.SystemBus, Service, SCENARIOS))

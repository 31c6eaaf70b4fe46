"""What the scripted stand-ins (geoclue_stand_in.py, portal_stand_in.py) share: the fixes they
serve, GeoClue's location properties around them, their pacing, and how they take their
service's name and serve."""

import argparse
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
from gi.repository import GLib

# The fix of the scenarios that end in a position, and one the tool must never report.
FIX = {"Latitude": -33.8567844, "Longitude": 151.213108, "Accuracy": 1234.5}
DECOY = {"Latitude": 51.4778, "Longitude": -0.0014, "Accuracy": 10.0}

# Pause before a scenario's next step, so that the tool has handled the previous one.
STEP_MS = 300


def locationProperties(values):
    """GeoClue's Location properties, as GeoClue serves them and the portal passes them on,
    with `values` for the fix; a value of None leaves its key out."""
    properties = {
        "Altitude": dbus.Double(-1.7976931348623157e308),  # GeoClue's "unknown"
        "Speed": dbus.Double(-1.0),
        "Heading": dbus.Double(-1.0),
        "Description": dbus.String(""),
        "Timestamp": dbus.Struct((dbus.UInt64(1700000000), dbus.UInt64(0)), signature="tt"),
    }
    for name, value in values.items():
        if value is not None:
            properties[name] = dbus.String(value) if isinstance(value, str) else dbus.Double(value)
    return dbus.Dictionary(properties, signature="sv")


def later(action, ms=STEP_MS):
    """Runs `action` once, `ms` milliseconds from now."""
    def once():
        action()
        return False

    GLib.timeout_add(ms, once)


def serve(name, connect, makeService, scenarios):
    """Owns `name` on the bus `connect()` opens, with the service `makeService(bus, loop,
    scenario, recordPath)` for the scenario named on the command line; prints "ready" once it
    owns the name, and serves until the loop ends."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True, choices=sorted(scenarios))
    parser.add_argument("--record", required=True)
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = connect()
    loop = GLib.MainLoop()
    service = makeService(bus, loop, scenarios[args.scenario], args.record)  # serves while it lives
    if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("could not own " + name, file=sys.stderr)
        return 1
    print("ready", flush=True)
    loop.run()
    return 0

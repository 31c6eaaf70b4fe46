"""The desktop's Location portal for the system tests: a private desktop session around a
Session's system bus, where the real xdg-desktop-portal, its permission store, a scripted
Access backend (access_backend.py) and the real GeoClue run, and a fake Flatpak sandbox for
the tool; and the scripted portal stand-in (portal_stand_in.py).

The session bus is a dbus-daemon of its own (Session.startBus) with a private, empty service
directory: the stock session configuration would let the bus start the machine's own
permission store and document portal. XDG_RUNTIME_DIR and XDG_DATA_HOME are private too, so
the permission store keeps its answers in the test's directory and the portal finds the
sandboxed application's desktop file there.
"""

import json
import os
import uuid

import dbus

from build_config import config
from geoclue_fixture import RealGeoClue
from system_fixture import WRAPPER, readLine

PORTAL = "org.freedesktop.portal.Desktop"
PERMISSION_STORE = "org.freedesktop.impl.portal.PermissionStore"
PERMISSION_STORE_PATH = "/org/freedesktop/impl/portal/PermissionStore"
BACKEND = "org.freedesktop.impl.portal.PemberixTest"
# The test desktop, as XDG_CURRENT_DESKTOP names it, and its backend's .portal file.
DESKTOP_NAME = "pemberix-test"
BACKEND_SOURCE = "pemberix-test"

# The sandboxed application the tool runs in, as the portal knows it: its Flatpak id, and
# what its desktop file says. The reason is the text the portal's question shows.
APP_ID = "org.example.PemberixSandboxTest"
APP_NAME = "Pemberix Sandbox Test"
REASON = "Bots you talk to in Pemberix Sandbox Test can ask roughly where this computer is."

# The portal's dialog, answered by the Access backend as a person would.
GRANT, DENY, DISMISS, NEVER = "grant", "deny", "dismiss", "never"

DESKTOP_FILE = """[Desktop Entry]
Type=Application
Name={name}
Exec=true
NoDisplay=true
X-Geoclue-Reason={reason}
"""

# The sandbox's description, as Flatpak writes it into every sandbox: the application, and the
# instance, which the portal from 1.19 on needs too (see Desktop.sandbox).
INSTANCE_ID = "1"
APPLICATION_GROUP = """[Application]
name={app_id}
"""
INSTANCE_GROUP = """
[Instance]
instance-id={instance_id}
"""

# How a desktop installs its backend, in the way each generation of the portal takes it, both in
# XDG_DESKTOP_PORTAL_DIR: the portal 1.16 takes a .portal file only with UseIn, and prefers one
# whose UseIn names a desktop of XDG_CURRENT_DESKTOP; from 1.17 the portal chooses by
# portals.conf, and 1.20 would take UseIn only as a deprecated fallback.
BACKEND_FILE = """[portal]
DBusName={name}
Interfaces={interfaces}
UseIn={desktop}
"""
PORTALS_CONF = """[preferred]
default={source}
"""


class Desktop:
    """A private desktop session of one test, on top of `session` (which owns the system bus
    and ends every process): a session bus, private runtime and data directories, and, once
    started, the real portal with its permission store, the Access backend and GeoClue.
    Every process the session starts from then on, the tool included, sees this desktop."""

    def __init__(self, session, daemons=None):
        self.session = session
        self.daemons = daemons  # system_fixture.Daemons; None for the stand-in only
        self.connection = None
        self.geoclue = RealGeoClue(session, daemons)
        self.dialogRecord = session.path("dialogs.json")
        self.runtimeDir = session.path("runtime")
        os.mkdir(self.runtimeDir, 0o700)
        dataHome = session.path("data")
        os.makedirs(os.path.join(dataHome, "applications"))
        with open(os.path.join(dataHome, "applications", APP_ID + ".desktop"), "w") as file:
            file.write(DESKTOP_FILE.format(name=APP_NAME, reason=REASON))
        self.portalDir = session.path("portals")
        os.mkdir(self.portalDir)
        self.flatpakInfo = session.path("flatpak-info")

        # Where a desktop puts it: without DBUS_SESSION_BUS_ADDRESS, the bus is found there.
        socket = os.path.join(self.runtimeDir, "bus")
        self.address = "unix:path=" + socket
        session.variables.update({
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "XDG_RUNTIME_DIR": self.runtimeDir,
            "XDG_DATA_HOME": dataHome,
            "XDG_CURRENT_DESKTOP": DESKTOP_NAME,
            "XDG_DESKTOP_PORTAL_DIR": self.portalDir,
        })
        session.startBus("session-bus", "session", socket, session.path("session-services"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.connection is not None:
            self.connection.close()

    def bus(self):
        """The test's own connection to the session bus."""
        if self.connection is None:
            self.connection = dbus.bus.BusConnection(self.address)
        return self.connection

    def start(self, dialog=GRANT, disableLocation=False, geoclue=True, geoclueConfig=""):
        """Starts the desktop's location services. `dialog` is how the person answers the
        portal's question (None: no Access backend is installed, so the portal offers no
        Location interface); `disableLocation` has the desktop's lockdown switch location
        off; without `geoclue` the system bus has no GeoClue, else `geoclueConfig` adds to
        its configuration."""
        assert self.daemons is not None, "a desktop for the stand-in has no real daemons"
        if geoclue:
            self.geoclue.start(geoclueConfig)
            # The portal's user is the tool's: root, in the tests.
            self.geoclue.startAgent(maxAccuracyLevel=8)
        store = self.session.start("permission-store", self.daemons.permissionStore)
        self.session.waitForService(store, name=PERMISSION_STORE, bus=self.bus())
        if dialog is not None:
            self.startBackend(dialog, disableLocation)
        portal = self.session.start("portal", self.daemons.portal)
        self.session.waitForService(portal, name=PORTAL, bus=self.bus())

    def startBackend(self, dialog, disableLocation):
        # The portal reads the .portal files only when it starts; the backend comes first, so
        # that it answers the portal's first look at it.
        interfaces = ["org.freedesktop.impl.portal.Access"]
        arguments = ["--name", BACKEND, "--dialog", dialog, "--record", self.dialogRecord]
        if disableLocation:
            interfaces.append("org.freedesktop.impl.portal.Lockdown")
            arguments.append("--disable-location")
        with open(os.path.join(self.portalDir, BACKEND_SOURCE + ".portal"), "w") as file:
            file.write(BACKEND_FILE.format(name=BACKEND, interfaces=";".join(interfaces) + ";",
                                           desktop=DESKTOP_NAME))
        with open(os.path.join(self.portalDir, "portals.conf"), "w") as file:
            file.write(PORTALS_CONF.format(source=BACKEND_SOURCE))
        backend = self.session.startScript("access-backend", "access_backend.py", arguments)
        if readLine(backend, 20, "the Access backend") != "ready":
            raise AssertionError(self.session.logs())

    def dialogs(self):
        """The dialogs the portal has asked the Access backend to show so far (none when
        there is no backend)."""
        try:
            with open(self.dialogRecord) as file:
                return json.load(file)["dialogs"]
        except FileNotFoundError:
            return []

    def permissionStore(self):
        return dbus.Interface(self.bus().get_object(PERMISSION_STORE, PERMISSION_STORE_PATH),
                              PERMISSION_STORE)

    def storePermission(self, level):
        """Stores an answer for the sandboxed application, as an earlier question would have:
        NONE, COUNTRY, CITY, NEIGHBORHOOD, STREET or EXACT. The second field is when it was
        last used (monotonic microseconds), which the portal only updates."""
        self.permissionStore().SetPermission("location", True, "location", APP_ID,
                                             [level, "0"], signature="sbssas")

    def storedLevel(self):
        """The level stored for the sandboxed application, or None when it has no entry."""
        try:
            permissions = self.permissionStore().GetPermission("location", "location", APP_ID)
        except dbus.exceptions.DBusException:  # no table yet, or no entry
            return None
        return str(permissions[0]) if permissions else None

    def sandbox(self, appId=APP_ID, instanceId=INSTANCE_ID, bwrapInfo=True, system="/"):
        """The command line that runs the tool as the sandboxed application's helper would
        run: in a fake Flatpak made with bubblewrap, which the portal must take for the
        application. The portal 1.16 takes a caller whose /.flatpak-info names an application
        for that application. From 1.19 it also needs the instance's id there, and reads
        $XDG_RUNTIME_DIR/.flatpak/<instance-id>/bwrapinfo.json, in its own runtime directory
        (the desktop's), for the sandbox's process, which bubblewrap writes with --info-fd as
        under Flatpak; it answers a sandbox it cannot identify with AccessDenied, which the
        tool reports as a refusal, so each generation's grant case shows the sandbox is right.
        The session bus's directory is shared, and so is the system bus, as in a Flatpak given
        the system bus or GeoClue's name: the tool must take the portal all the same, and one
        that went to GeoClue instead would get a position where a test expects a refusal.

        A sandbox the portal cannot take for the application is made with another `appId`,
        without an instance (`instanceId` None) or without `bwrapInfo`. Its /usr and /etc are
        those of `system`, the machine's unless given, as a Flatpak runtime brings its own
        libraries."""
        with open(self.flatpakInfo, "w") as file:
            file.write(APPLICATION_GROUP.format(app_id=appId))
            if instanceId is not None:
                file.write(INSTANCE_GROUP.format(instance_id=instanceId))
        argv = ["bwrap"]
        if bwrapInfo:
            instanceDir = os.path.join(self.runtimeDir, ".flatpak", instanceId or INSTANCE_ID)
            os.makedirs(instanceDir, exist_ok=True)
            # The shell opens the file on the descriptor bubblewrap writes the description to.
            argv = ["/bin/sh", "-c", 'info=$1; shift; exec "$@" 3>"$info"', "sh",
                    os.path.join(instanceDir, "bwrapinfo.json"), "bwrap", "--info-fd", "3"]
        argv += ["--tmpfs", "/", "--ro-bind", os.path.join(system, "usr"), "/usr",
                 "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
                 "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin",
                 "--ro-bind", os.path.join(system, "etc"), "/etc",
                 "--proc", "/proc", "--dev", "/dev",
                 "--tmpfs", "/tmp", "--bind", self.runtimeDir, self.runtimeDir,
                 "--bind", self.session.socket, self.session.socket,
                 "--ro-bind", config.binary, config.binary,
                 "--ro-bind", self.flatpakInfo, "/.flatpak-info"]
        # A memory checker's log files, say, must be written where the test run reads them.
        for word in WRAPPER:
            path = word.split("=", 1)[-1]
            if os.path.isabs(path) and os.path.isdir(os.path.dirname(path)):
                argv += ["--bind", os.path.dirname(path), os.path.dirname(path)]
        return argv + ["--unshare-pid", "--die-with-parent"]

    def snap(self):
        """The command line that runs the tool as a snap's helper would run, as far as the tool
        and the portal can tell: in a cgroup named as snapd names a snap application's
        (snap.<snap>.<app>…). It is made in the unified hierarchy, or in cgroup v1's freezer or
        systemd hierarchy, whichever is mounted and writable here, and removed when the session
        ends. Nothing else of a snap is there: no AppArmor profile and no snapd, so the real
        portal, which asks snapd about a snap, cannot be run against it."""
        name = "snap.pemberix-test.helper-%s.scope" % uuid.uuid4().hex[:8]
        cgroup = None
        for hierarchy in snapCgroupHierarchies():
            try:
                os.mkdir(os.path.join(hierarchy, name))
            except OSError:
                continue
            cgroup = os.path.join(hierarchy, name)
            break
        if cgroup is None:
            raise AssertionError("no cgroup hierarchy here takes a new cgroup")
        self.session.cleanups.append(lambda: removeCgroup(cgroup))
        # The shell moves itself into the cgroup, then becomes the tool.
        return ["/bin/sh", "-c", 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"', "sh",
                cgroup]


def removeCgroup(path):
    try:
        os.rmdir(path)
    except OSError:  # a process of the test is still in it; the next boot clears it
        pass


def snapCgroupHierarchies():
    """The mounted cgroup hierarchies whose names the portal reads for a snap's: the unified
    one, and cgroup v1's freezer and systemd hierarchies."""
    hierarchies = []
    with open("/proc/self/mountinfo") as file:
        for line in file:
            fields = line.split()
            separator = fields.index("-")
            mountPoint, fsType, options = fields[4], fields[separator + 1], fields[-1]
            if fsType == "cgroup2" or (fsType == "cgroup" and (
                    "freezer" in options.split(",") or "name=systemd" in options.split(","))):
                hierarchies.append(mountPoint)
    return hierarchies


def startStandIn(desktop, scenario):
    """Starts the scripted portal stand-in on the desktop's session bus; returns the path of
    its record of the tool's calls."""
    record = desktop.session.path("portal-record.json")
    standIn = desktop.session.startScript("portal-stand-in", "portal_stand_in.py",
                                          ["--scenario", scenario, "--record", record])
    if readLine(standIn, 20, "the portal stand-in") != "ready":
        raise AssertionError(desktop.session.logs())
    return record

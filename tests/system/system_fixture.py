"""What every system test shares: a private system bus, the helper processes around it, and
runs of the built tool checked for the tool's output contract.

Each Session owns a temporary directory, its own dbus-daemon and every process started for
it, so tests can run side by side; its cleanup ends those processes and nothing else.
"""

import json
import os
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import uuid
from ctypes import CDLL

import dbus

from build_config import config

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # the interpreter that has dbus-python and GLib
SERVICE = "org.freedesktop.GeoClue2"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{type}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""

_libc = CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _dieWithParent():
    # A helper must not outlive a test process that was killed (by a CTest time limit).
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


# The generations of the real daemons the system tests run: the machine's own (Debian 12's), and
# those of the Debian roots that debian_root builds, Debian 13's and testing's (forky).
HOST_GENERATION = "debian12"
ROOT_GENERATIONS = ("debian13", "forky")
GENERATIONS = (HOST_GENERATION,) + ROOT_GENERATIONS
# The generations whose root also holds the tool's shared libraries: the newest C library and
# libsystemd, whose calls the tool's confinement must let through.
TOOL_ON_ROOT = ("forky",)


class Daemons:
    """The real daemons the system tests run (GeoClue, the portal, its permission store) for one
    generation, in one place, so that the `daemons` fixture alone decides which a test gets:
    without `root`, the machine's own; with it, those of that Debian root, each started chrooted
    in a private mount namespace of its own (in_root) where it sees the machine's processes and
    the test sessions' directories. The tool and every helper stay the machine's, except that
    a generation of TOOL_ON_ROOT gives the tests `tool` and `toolSystem`, which run the tool on
    its root's libraries."""

    def __init__(self, generation=HOST_GENERATION, root=None):
        self.generation = generation
        prefix = []
        if root is not None:
            prefix = ["/usr/bin/unshare", "--mount", "--propagation", "private",
                      os.path.join(HERE, "in_root"), root, tempfile.gettempdir()]
        # The directory the daemons read as /etc, seen from the machine.
        self.etc = os.path.join(root or "/", "etc")
        self.geoclue = prefix + ["/usr/libexec/geoclue", "-t", "0"]  # -t 0: no exit when idle
        self.permissionStore = prefix + ["/usr/libexec/xdg-permission-store", "--replace"]
        self.portal = prefix + ["/usr/libexec/xdg-desktop-portal", "--verbose"]
        # What goes before the tool's command line to run it on this generation's system
        # (on_root), and that system's root, whose /usr and /etc a sandbox gives it; the
        # machine's for a generation without the tool's libraries. A wrapper such as valgrind is
        # the machine's and is not in the root: under one, the tool stays on the machine's system.
        self.tool = []
        self.toolSystem = "/"
        if generation in TOOL_ON_ROOT and not WRAPPER:
            self.tool = ["/usr/bin/unshare", "--mount", "--propagation", "private",
                         os.path.join(HERE, "on_root"), root]
            self.toolSystem = root


def readLine(process, seconds, what):
    """The first line `process` prints, waiting at most `seconds`."""
    ready, _, _ = select.select([process.stdout], [], [], seconds)
    line = process.stdout.readline() if ready else ""
    if not line:
        raise AssertionError("%s did not start (exit status %s)" % (what, process.poll()))
    return line.strip()


class Session:
    """A temporary directory with a private system bus and the processes of one test."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pemberix-system-")
        self.processes = []
        self.cleanups = []  # called first when the session closes
        self.connection = None
        # What every process of the session gets in its environment besides the bus address,
        # such as a private desktop's (portal_fixture.py).
        self.variables = {}
        self.socket = os.path.join(self.dir, "system_bus_socket")
        self.address = "unix:path=" + self.socket
        self.services = self.path("services")
        self.daemon = self.startBus("dbus-daemon", "system", self.socket, self.services)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def environment(self, address=None):
        env = dict(os.environ)
        env.update(self.variables)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = address or self.address
        return env

    def startBus(self, name, kind, socket, services):
        """Starts a dbus-daemon of `kind` (system or session) that listens on `socket`, lets
        everyone do anything, and starts services only from the directory `services`."""
        os.makedirs(services, exist_ok=True)
        config = self.path(name + ".conf")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.format(type=kind, socket=socket, services=services))
        daemon = self.start(name, ["dbus-daemon", "--config-file=" + config, "--nofork",
                                   "--nosyslog", "--print-address=1"])
        readLine(daemon, 10, name)
        return daemon

    def stopBus(self):
        """Ends the bus under everyone connected to it, with no last word from the bus."""
        self.daemon.kill()
        self.daemon.wait(10)

    def makeActivatable(self, argv):
        """Lets the bus start GeoClue with `argv` on the first call to it."""
        with open(os.path.join(self.services, SERVICE + ".service"), "w") as file:
            file.write("[D-BUS Service]\nName=%s\nExec=%s\n"
                       % (SERVICE, " ".join(shlex.quote(arg) for arg in argv)))
        # The bus rereads its service files now rather than whenever it notices the change.
        self.bus().call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "ReloadConfig", "", ())
        if SERVICE not in self.bus().list_activatable_names():
            raise AssertionError("the bus did not take up the service file")

    def start(self, name, argv):
        """Starts a helper on this bus; its standard error goes to <name>.log for diagnosis."""
        with open(self.path(name + ".log"), "ab") as log:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=log, env=self.environment(), text=True,
                                       preexec_fn=_dieWithParent)
        self.processes.append(process)
        return process

    def startScript(self, name, script, args):
        return self.start(name, [PYTHON, os.path.join(HERE, script)] + args)

    def waitForService(self, owner, seconds=20, name=SERVICE, bus=None):
        """Waits until `name` (GeoClue's unless given) has an owner on `bus` (this system bus
        unless given); `owner` is the process that should take it."""
        bus = bus or self.bus()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if owner.poll() is not None:
                break
            if bus.name_has_owner(name):
                return
            time.sleep(0.05)
        raise AssertionError("%s did not appear on the bus (exit status %s):\n%s"
                             % (name, owner.poll(), self.logs()))

    def bus(self):
        """The test's own connection to the bus, for questions to the bus itself."""
        if self.connection is None:
            self.connection = dbus.bus.BusConnection(self.address)
        return self.connection

    def logs(self):
        texts = []
        for name in sorted(os.listdir(self.dir)):
            if name.endswith(".log"):
                with open(self.path(name), errors="replace") as file:
                    texts.append("--- %s\n%s" % (name, file.read()))
        return "\n".join(texts)

    def close(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        if self.connection is not None:
            self.connection.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            if process.stdout:
                process.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# A command put before the tool, such as a memory checker; it must keep stderr empty.
WRAPPER = shlex.split(os.environ.get("PEMBERIX_TEST_WRAPPER", ""))
# How much later than the tool itself a wrapped run may end: a memory checker takes its time to
# start. Bounds on how long a run takes add it.
WRAPPER_ALLOWANCE = 3 if WRAPPER else 0


class Run:
    """One finished run of the tool: its parsed line and how long it took, in seconds."""

    def __init__(self, line, record, seconds, trace=None):
        self.line = line
        self.record = record
        self.seconds = seconds
        self.trace = trace  # what the tool wrote to standard error, when it was asked to


def runTool(session, timeout, address=None, stdout=subprocess.PIPE, meanwhile=None, env=None,
            prefix=(), trace=False, binary=None):
    """Runs the built tool to its end and holds the run to the output contract: exit status 0,
    nothing on standard error, one line on standard output. `meanwhile(process)` is called once
    it has started; `env` adds to the session's environment; `prefix` goes before the tool on
    its command line (a sandbox, say). With `trace`, the tool is asked for its trace, which then
    is all that may be on standard error. `binary` is the built tool unless given."""
    argv = list(prefix) + WRAPPER + [binary or config.binary, "--timeout", str(timeout)]
    environment = session.environment(address)
    environment.update(env or {})
    environment.pop("PEMBERIX_LOCATE_DEBUG", None)
    # Names the run for a wrapper's log files: in a sandbox every run has the same process id.
    environment["PEMBERIX_TEST_RUN"] = str(uuid.uuid4())
    if trace:
        environment["PEMBERIX_LOCATE_DEBUG"] = "1"
    began = time.monotonic()
    with subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          env=environment) as process:
        try:
            if meanwhile:
                meanwhile(process)
            out, err = process.communicate(timeout=timeout + 60)
        finally:
            if process.poll() is None:
                process.kill()
    seconds = time.monotonic() - began
    context = "stdout %r, stderr %r\n%s" % (out, err, session.logs())
    assert process.returncode == 0, context
    assert trace or err == b"", context
    if stdout is not subprocess.PIPE:
        return Run(None, None, seconds)
    assert out.endswith(b"\n") and out.count(b"\n") == 1, context
    line = out[:-1].decode()
    return Run(line, json.loads(line), seconds, err.decode() if trace else None)


def assertCode(run, code):
    assert run.record == {"code": code}, run.line

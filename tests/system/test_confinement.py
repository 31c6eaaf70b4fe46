"""The tool confined while it waits on the real location services, 2.6, 2.7 and 2.8 of GeoClue
and 1.16, 1.20 and 1.22 of the portal (the `daemons` fixture): what the kernel shows of it in
/proc/PID/status, and what its trace says. With the newest, the tool runs on that generation's
C library and libsystemd (`daemons.tool`, and the sandbox's /usr), whose calls its filter must
let through.

Each run waits for something that never comes (GeoClue without an agent never answers for a
client; the portal's dialog is never answered), so the tool is looked at while its conversation
is under way, past the point where it confines itself, and ends at its deadline.

Under a memory checker the process looked at is the checker running the tool, which takes the
filter for itself as well. Valgrind 3.19 does not pass Landlock's calls on, so a wrapped run
goes without that layer and says so in its trace.
"""

import os
import re
import struct
import time

from build_config import config
from markers import needsRoot
from portal_fixture import NEVER
from geoclue_fixture import RealGeoClue
from system_fixture import WRAPPER, WRAPPER_ALLOWANCE, assertCode, runTool

pytestmark = needsRoot

LIMIT = 5  # seconds; the run is looked at well before then

# A sandbox's own seccomp filter, as Flatpak gives bubblewrap one: here the smallest there is,
# one BPF instruction (struct sock_filter) that allows every call. The tool's comes on top.
ALLOW_ALL = struct.pack("=HBBI", 0x06, 0, 0, 0x7fff0000)  # BPF_RET|BPF_K, SECCOMP_RET_ALLOW


def status(pid):
    """The fields of /proc/PID/status, or None once the process has gone."""
    try:
        with open("/proc/%d/status" % pid) as file:
            return dict(line.rstrip("\n").split(":\t", 1) for line in file if ":\t" in line)
    # A process that ends between the listing of /proc and the read: gone before the open, or
    # while its file is read (ESRCH).
    except (FileNotFoundError, ProcessLookupError):
        return None


def descendants(pid):
    """The processes below `pid`, nearest first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = status(int(entry))
            if fields is not None:
                children.setdefault(int(fields["PPid"]), []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        below = children.get(queue.pop(0), [])
        found += below
        queue += below
    return found


def toolProcess(process):
    """The tool's own process: the one started, or the deepest below it in a sandbox, whose
    command line names the tool."""
    for pid in reversed([process.pid] + descendants(process.pid)):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as file:
                if config.binary.encode() in file.read().split(b"\0"):
                    return pid
        except (FileNotFoundError, ProcessLookupError):
            continue
    return None


def ownFilters():
    return int(status(os.getpid())["Seccomp_filters"])


def confinedStatus(process, filters):
    """The tool's status once it has its `filters` seccomp filters, or as it last was."""
    seen = None
    deadline = time.monotonic() + LIMIT - 1 + WRAPPER_ALLOWANCE
    while time.monotonic() < deadline:
        pid = toolProcess(process)
        seen = (status(pid) if pid is not None else None) or seen
        if seen is not None and seen.get("Seccomp_filters") == str(filters):
            break
        time.sleep(0.05)
    return seen


def assertConfined(run, seen, filters):
    assertCode(run, 3)
    assert seen is not None, "the tool's process was not found"
    fields = {name: seen.get(name) for name in ("NoNewPrivs", "Seccomp", "Seccomp_filters")}
    assert fields == {"NoNewPrivs": "1", "Seccomp": "2", "Seccomp_filters": str(filters)}, \
        (fields, run.trace)
    # Where the kernel offers Landlock (5.13 on, unless switched off at boot), it applies too.
    landlock = re.search(r"confined: no_new_privs on, Landlock (.*), seccomp filter on",
                         run.trace)
    assert landlock, run.trace
    assert WRAPPER or landlock.group(1).startswith("on (ABI"), run.trace


def testConfinedWhileWaitingForGeoClue(session, daemons):
    geoclue = RealGeoClue(session, daemons)
    geoclue.start()  # and no agent: GeoClue never answers for the client
    filters = ownFilters() + 1
    seen = []
    run = runTool(session, LIMIT, trace=True, prefix=daemons.tool,
                  meanwhile=lambda tool: seen.append(confinedStatus(tool, filters)))
    assertConfined(run, seen[0], filters)


def testConfinedInAFakeFlatpakWhileThePortalAsks(session, daemons, realDesktop):
    realDesktop.start(dialog=NEVER)
    filterFile = session.path("sandbox.bpf")
    with open(filterFile, "wb") as file:
        file.write(ALLOW_ALL)
    # The shell opens the sandbox's filter on the descriptor bubblewrap reads it from.
    prefix = ["/bin/sh", "-c", 'filter=$1; shift; exec "$@" 4<"$filter"', "sh", filterFile]
    prefix += realDesktop.sandbox(system=daemons.toolSystem) + ["--seccomp", "4"]
    filters = ownFilters() + 2
    seen = []
    run = runTool(session, LIMIT, prefix=prefix, trace=True,
                  meanwhile=lambda tool: seen.append(confinedStatus(tool, filters)))
    assertConfined(run, seen[0], filters)
    assert len(realDesktop.dialogs()) == 1, "the portal did not ask: the tool was not waiting"

"""The tool confined while it waits on the real location services, 2.6, 2.7 and 2.8 of GeoClue
and 1.16, 1.20 and 1.22 of the portal (the `daemons` fixture): what the kernel shows of it in
/proc/PID/status, what its trace says, and what it can still do, shown by calls made from outside
inside the waiting tool (injected_calls.py), as a debugger attached to it would make them. With
the newest, the tool runs on that generation's C library and libsystemd (`daemons.tool`, and the
sandbox's /usr), whose calls its filter must let through.

Each run waits for something that never comes (GeoClue without an agent never answers for a
client; the portal's dialog is never answered), so the tool is looked at while its conversation
is under way, past the point where it confines itself, and ends at its deadline with the line it
would have written anyway.

Under a memory checker the process looked at is the checker running the tool, which takes the
filter for itself as well. Valgrind 3.19 does not pass Landlock's calls on, so a wrapped run
goes without that layer and says so in its trace; and its registers are not the tool's, so no
call is made inside it.
"""

import os
import re
import socket
import struct
import time

import pytest

import injected_calls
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


# Run as root, the tool keeps no capability in any set.
NO_CAPABILITIES = {name: "0000000000000000"
                   for name in ("CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb")}


def assertConfined(run, seen, filters):
    assertCode(run, 3)
    assert seen is not None, "the tool's process was not found"
    names = ("NoNewPrivs", "Seccomp", "Seccomp_filters") + tuple(NO_CAPABILITIES)
    fields = {name: seen.get(name) for name in names}
    assert fields == dict(NO_CAPABILITIES, NoNewPrivs="1", Seccomp="2",
                          Seccomp_filters=str(filters)), (fields, run.trace)
    # Where the kernel offers Landlock (5.13 on, unless switched off at boot), it applies too.
    landlock = re.search(r"confined: no_new_privs on, capabilities none, Landlock (.*), "
                         r"seccomp filter on", run.trace)
    assert landlock, run.trace
    assert WRAPPER or landlock.group(1).startswith("on (ABI"), run.trace


# x86_64's numbers of the calls made inside the waiting tool.
IOCTL, MMAP, KILL, PERSONALITY, CHROOT, SETHOSTNAME, SETXATTR, OPEN_TREE_ATTR = (
    16, 9, 62, 135, 161, 170, 188, 467)
TIOCSTI = 0x5412
READ_IMPLIES_EXEC = 0x0400000
PROT_RWX, MAP_PRIVATE_ANONYMOUS = 7, 0x22
AT_FDCWD = -100


def callsInside(pid, session):
    """Makes, inside the waiting tool, a call of each kind its confinement denies; what each
    returned, by its name, and the attributes of the file it was to mark."""
    marked = session.path("marked")
    open(marked, "w").close()
    with injected_calls.StoppedProcess(pid) as tool:
        byte = tool.place(b"x")
        marked = tool.place(marked.encode() + b"\0")
        attribute = tool.place(b"user.pemberix\0")
        root = tool.place(b"/\0")
        hostname = socket.gethostname().encode()
        name = tool.place(hostname)
        etc = tool.place(b"/etc\0")
        results = {
            "TIOCSTI on standard input": tool.call(IOCTL, 0, TIOCSTI, byte),
            "setxattr on a file": tool.call(SETXATTR, marked, attribute, byte, 1, 0),
            "kill(1, 0)": tool.call(KILL, 1, 0),
            "chroot": tool.call(CHROOT, root),
            "sethostname, to the name it has": tool.call(SETHOSTNAME, name, len(hostname)),
            "personality(READ_IMPLIES_EXEC)": tool.call(PERSONALITY, READ_IMPLIES_EXEC),
            "open_tree_attr on /etc": tool.call(OPEN_TREE_ATTR, AT_FDCWD, etc, 0, 0, 0),
            "a writable executable mapping":
                tool.call(MMAP, 0, 4096, PROT_RWX, MAP_PRIVATE_ANONYMOUS, -1, 0),
        }
    results = {call: injected_calls.errorName(result) for call, result in results.items()}
    results["the file's attributes afterwards"] = os.listxattr(session.path("marked"))
    return results


def testDeniedCallsFailInsideTheToolWaitingForGeoClue(session, daemons):
    why = "a memory checker runs the tool" if WRAPPER else injected_calls.supported()
    if why:
        pytest.skip(why)
    geoclue = RealGeoClue(session, daemons)
    geoclue.start()
    filters = ownFilters() + 1
    results = []

    def meanwhile(tool):
        seen = confinedStatus(tool, filters)
        assert seen is not None and seen.get("Seccomp_filters") == str(filters), seen
        results.append(callsInside(toolProcess(tool), session))

    run = runTool(session, LIMIT, prefix=daemons.tool, meanwhile=meanwhile)
    assert results[0] == dict(dict.fromkeys(results[0], "EPERM"),
                              **{"the file's attributes afterwards": []}), results[0]
    # The calls changed nothing of the run: it ends at its deadline as it would have.
    assertCode(run, 3)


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

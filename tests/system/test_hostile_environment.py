"""The tool where the bus or the process's own set-up works against it: a bus that never
answers, one that cannot be reached or closes at once, a program the bus address starts that
writes to standard error, closed standard descriptors, too few descriptors. Whatever happens,
the run keeps to its time limit and its one line, and gives code 3 only at the limit."""

import os
import re
import signal
import socket
import subprocess
import threading
import time
import uuid

import pytest

from build_config import config
from geoclue_fixture import startStandIn
from system_fixture import PYTHON, WRAPPER, WRAPPER_ALLOWANCE, assertCode, readLine, runTool

LIMIT = 2  # seconds
SLACK = 1  # seconds past the limit a stuck run may take to give up
DEADLINE = 30  # seconds, far beyond an answer given at once
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came


def silentSocket(session):
    """A socket that takes connections and never says a word."""
    path = session.path("silent_socket")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen()
    held = []

    def acceptForever():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=acceptForever, daemon=True).start()
    session.cleanups.append(listener.close)
    return "unix:path=" + path


def frozenBeforeLogin(session):
    """The session's own bus daemon, stopped before the tool connects."""
    session.daemon.send_signal(signal.SIGSTOP)
    session.cleanups.append(lambda: session.daemon.send_signal(signal.SIGCONT))
    return None


def frozenAfterLogin(session):
    """A bus that answers the tool's login and nothing after it."""
    path = session.path("frozen_socket")
    proxy = session.startScript("frozen-bus", "frozen_bus_proxy.py",
                                ["--listen", path, "--bus", session.socket])
    assert readLine(proxy, 10, "the frozen bus") == "ready"
    return "unix:path=" + path


@pytest.mark.parametrize("stuckBus", [silentSocket, frozenBeforeLogin, frozenAfterLogin],
                         ids=["socket that never speaks", "daemon frozen before the login",
                              "daemon frozen after the login"])
def testAStuckBusEndsTheRunAtTheLimit(session, stuckBus):
    address = stuckBus(session)
    run = runTool(session, LIMIT, address=address)
    assertCode(run, 3)
    assert LIMIT <= run.seconds < LIMIT + SLACK + WRAPPER_ALLOWANCE


def refusedTcpPort(session):
    """A loopback TCP port where nobody listens: the connection is refused."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()  # bound but never listening, and now free: a connection is refused
    return "tcp:host=127.0.0.1,port=%d" % port


def programThatExitsAtOnce(session):
    """A unixexec address whose program ends before it says a word."""
    return "unixexec:path=/bin/true"


def socketThatHangsUp(session):
    """A socket that takes each connection and closes it at once."""
    path = session.path("hang_up_socket")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen()

    def hangUpForever():
        while True:
            try:
                listener.accept()[0].close()
            except OSError:
                return

    threading.Thread(target=hangUpForever, daemon=True).start()
    session.cleanups.append(listener.close)
    return "unix:path=" + path


@pytest.mark.parametrize("unreachableBus", [refusedTcpPort, programThatExitsAtOnce,
                                            socketThatHangsUp],
                         ids=["refused tcp address", "unixexec program that exits at once",
                              "socket that hangs up at once"])
def testABusThatCannotBeReachedIsCodeOneAtOnce(session, unreachableBus):
    # Nothing came before the limit does not describe a bus that said no at once: the system
    # bus cannot be reached, as when its socket is missing.
    run = runTool(session, DEADLINE, address=unreachableBus(session))
    assertCode(run, 1)
    assert run.seconds < PROMPTLY


def addressValue(text):
    """`text` escaped for a D-Bus address."""
    return "".join(c if re.match(r"[-0-9A-Za-z_/.\\*]", c) else "%%%02x" % ord(c)
                   for c in text)


def testWhatTheBusAddressStartsCannotWriteToStandardError(session):
    # A unixexec address runs a program with the tool's standard descriptors, as ssh would be
    # run, with its warnings, to reach a remote bus.
    program = "import sys; sys.stderr.write('oops\\n')"
    address = "unixexec:path=%s,argv0=python3,argv1=-c,argv2=%s" % (
        addressValue(PYTHON), addressValue(program))
    run = runTool(session, LIMIT, address=address)  # checks that standard error stays empty
    assert run.record in ({"code": 1}, {"code": 3}), run.line


def testClosedStandardDescriptorsAreNotReused(session):
    # With 0, 1 and 2 closed, the first descriptors the tool opens would take their numbers,
    # and the result line would go into whatever they are. /dev/null must hold them instead.
    startStandIn(session, "no-answer")

    def closeStandardDescriptors():
        for fd in (0, 1, 2):
            os.close(fd)

    def descriptors(pid):
        directory = "/proc/%d/fd" % pid
        links = {}
        for fd in os.listdir(directory):
            try:
                links[int(fd)] = os.readlink(os.path.join(directory, fd))
            except FileNotFoundError:
                pass  # closed between listing and reading, as before the tool starts
        return links

    with subprocess.Popen([config.binary, "--timeout", str(LIMIT)], env=session.environment(),
                          preexec_fn=closeStandardDescriptors) as tool:
        deadline = time.monotonic() + LIMIT
        # Once the bus connection is open, the tool has opened what it opens before waiting.
        while not any(link.startswith("socket:") for link in descriptors(tool.pid).values()):
            assert time.monotonic() < deadline, "the tool opened no bus connection"
            time.sleep(0.01)
        held = descriptors(tool.pid)
        assert tool.wait(LIMIT + 30) == 0
    assert [held.get(fd) for fd in (0, 1, 2)] == ["/dev/null"] * 3, held


@pytest.mark.parametrize("descriptors,failure", [
    (4, "sd_event_new failed: Too many open files"),
    (5, "cannot connect to the system bus: Too many open files"),
    (6, "sd_bus_attach_event failed: Too many open files"),
], ids=["no event loop", "no bus socket", "no timer for the bus"])
def testAFailureInsideTheToolIsCodeTwo(session, descriptors, failure):
    # Out of descriptors, the tool cannot set up what it asks with: neither the bus nor the
    # service has said anything, so this is no refusal. With the trace on, the tool holds
    # descriptors 0 to 3 before it opens anything.
    if WRAPPER or config.sanitized:
        # Short of descriptors, they fail before the tool does: UBSan takes every object for
        # unreadable memory, as it cannot make the pipe it reads memory through.
        pytest.skip("a memory checker or the sanitizers need descriptors of their own")
    run = runTool(session, LIMIT, prefix=["prlimit", "--nofile=%d" % descriptors], trace=True)
    assertCode(run, 2)
    assert failure in run.trace, run.trace


def testATraceReaderThatHasGoneDoesNotEndTheRunBeforeItsLine(session):
    # The trace's first line comes long before the result line: writing it to a pipe whose
    # reader has gone must not kill the tool with SIGPIPE.
    readEnd, writeEnd = os.pipe()
    os.close(readEnd)
    environment = session.environment()
    environment["PEMBERIX_LOCATE_DEBUG"] = "1"
    # What a memory checker names its log after, as runTool sets it: without it, the checker
    # itself would complain on the broken pipe.
    environment["PEMBERIX_TEST_RUN"] = str(uuid.uuid4())
    try:
        tool = subprocess.run(WRAPPER + [config.binary, "--timeout", str(LIMIT)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=writeEnd,
                              env=environment, timeout=LIMIT + 60)
    finally:
        os.close(writeEnd)
    assert tool.returncode == 0, tool.returncode
    assert tool.stdout == b'{"code":1}\n'  # the bus has no GeoClue

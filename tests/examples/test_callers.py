"""The integrator's example callers (docs/examples) for Linux, run as an application runs them:
the C++ caller built here, the Python one, and the Node.js one under the machine's Node.js. They
start the built tool on a private bus where the real GeoClue (the machine's own) answers as each
case needs; and they start a scripted stand-in for the tool, broken_tool.py, for what only a
broken or missing tool gives. Each prints what it would tell the person, the same words in every
language, and leaves no process of its run behind."""

import os
import select
import shutil
import subprocess
import time
from types import SimpleNamespace

import pytest

from build_config import REPOSITORY, config
from callers import FAILED, POSITION, REFUSED, TIMED_OUT, markedEnvironment, toldLine
from geoclue_fixture import RealGeoClue, assertNearTheWebAnswer
from markers import needsRoot
from system_fixture import PYTHON, Daemons

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(REPOSITORY, "docs", "examples")

# How each caller is started: the C++ one as the build made it, the others by their
# interpreters.
CALLERS = {
    "posix_caller": lambda: [os.environ.get("PEMBERIX_POSIX_CALLER", os.path.join(
        config.build_dir, "tests", "examples", "posix_caller"))],
    "python_caller": lambda: [PYTHON, os.path.join(EXAMPLES, "python_caller.py")],
    "node_caller": lambda: [shutil.which("node") or "node",
                            os.path.join(EXAMPLES, "node_caller.js")],
}


def runCaller(caller, tool, limit, bound=None, env=None, meanwhile=None):
    """What `caller` tells the person after running `tool` with the time limit `limit` and its
    own bound `bound` (the caller's default when None), and how long it took, in seconds.
    `meanwhile()` is called once the caller has started."""
    argv = CALLERS[caller]() + [tool, str(limit)] + ([] if bound is None else [str(bound)])
    environment = markedEnvironment(env or os.environ)
    began = time.monotonic()
    with subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=environment) as process:
        try:
            if meanwhile:
                meanwhile()
            out, err = process.communicate(timeout=2 * limit + 60)
        finally:
            if process.poll() is None:
                process.kill()
    seconds = time.monotonic() - began
    return toldLine(environment, process.returncode, out, err), seconds


def waitForText(monitor, text):
    """Reads what dbus-monitor prints until `text` comes."""
    seen = b""
    deadline = time.monotonic() + 20
    while text.encode() not in seen:
        ready, _, _ = select.select([monitor.stdout], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(monitor.stdout.fileno(), 4096) if ready else b""
        assert chunk, "dbus-monitor printed no %r, but %r" % (text, seen)
        seen += chunk


def answers(session, geoclue):
    geoclue.start()
    geoclue.startAgent(maxAccuracyLevel=8)


def switchedOff(session, geoclue):
    geoclue.start()
    geoclue.startAgent(maxAccuracyLevel=0)


def neverAnswers(session, geoclue):
    # Without an agent GeoClue never answers CreateClient: only a time limit ends the wait.
    geoclue.start()


def crashesOnceAsked(session, geoclue):
    """GeoClue, with no agent to answer for the tool, is killed once the tool has asked it."""
    daemon = session.start("geoclue", geoclue.command())
    session.waitForService(daemon)
    monitor = session.start("monitor", [
        "dbus-monitor", "--address", session.address, "--monitor",
        "type='method_call',interface='org.freedesktop.GeoClue2.Manager',member='CreateClient'"])
    waitForText(monitor, "member=NameLost")  # a monitor from here on

    def crash():
        waitForText(monitor, "member=CreateClient")
        daemon.kill()
    return crash


# What GeoClue does, the tool's limit, the caller's bound (None: the caller's own, twice the
# limit and 5 s more), what the caller tells the person, and the least and most seconds it takes.
REAL_CASES = [
    ("a position", answers, 30, None, POSITION, 0, 30),
    ("refused", switchedOff, 30, None, REFUSED, 0, 10),
    ("GeoClue crashes", crashesOnceAsked, 30, None, FAILED, 0, 10),
    ("nothing in time", neverAnswers, 2, None, TIMED_OUT, 2, 2 + 3 + 5),
    ("killed at the bound", neverAnswers, 30, 2, FAILED, 2, 2 + 5),
]


@needsRoot
@pytest.mark.parametrize("caller", CALLERS)
@pytest.mark.parametrize("setUp,limit,bound,told,least,most", [case[1:] for case in REAL_CASES],
                         ids=[case[0] for case in REAL_CASES])
def testRealTool(session, caller, setUp, limit, bound, told, least, most):
    meanwhile = setUp(session, RealGeoClue(session, Daemons()))
    text, seconds = runCaller(caller, config.binary, limit, bound, session.environment(),
                              meanwhile)
    if told is POSITION:
        position = POSITION.fullmatch(text)
        assert position, text
        latitude, longitude, accuracy = map(float, position.groups())
        assertNearTheWebAnswer(SimpleNamespace(line=text, record={
            "latitude": latitude, "longitude": longitude, "accuracy": accuracy}))
    else:
        assert text == told, (text, session.logs())
    assert least <= seconds < most, (text, seconds)


# What the broken tool writes and how it ends (see broken_tool.py), and what the caller tells.
BROKEN_CASES = [
    ("killed before its line", "", "killed", FAILED),
    ("killed within its line", '{"code":', "killed", FAILED),
    ("no line feed", '{"code":1}', "0", FAILED),
    ("not JSON", "code 1\n", "0", FAILED),
    ("not an object", "[1]\n", "0", FAILED),
    ("another code", '{"code":4}\n', "0", FAILED),
    ("a code that is not a number", '{"code":"1"}\n', "0", FAILED),
    ("a key added to a code", '{"code":1,"reason":"off"}\n', "0", FAILED),
    ("a key added to a position", '{"accuracy":1,"altitude":5,"latitude":1,"longitude":2}\n', "0",
     FAILED),
    ("a key missing", '{"latitude":1,"longitude":2}\n', "0", FAILED),
    ("a latitude out of range", '{"accuracy":1,"latitude":90.5,"longitude":2}\n', "0", FAILED),
    ("a negative accuracy", '{"accuracy":-1,"latitude":1,"longitude":2}\n', "0", FAILED),
    ("a number beyond a double", '{"accuracy":1e999,"latitude":1,"longitude":2}\n', "0", FAILED),
    # The exit status carries nothing: a whole line stands.
    ("a line, then a failing status", '{"code":1}\n', "1", REFUSED),
    ("a line at the ranges' ends, then killed",
     '{"accuracy":0,"latitude":-90,"longitude":180}\n', "killed",
     "Location sent to the bot: -90.00000, 180.00000 (within 0 m)"),
]


@pytest.mark.parametrize("caller", CALLERS)
@pytest.mark.parametrize("output,ending,told", [case[1:] for case in BROKEN_CASES],
                         ids=[case[0] for case in BROKEN_CASES])
def testBrokenTool(caller, output, ending, told):
    env = dict(os.environ, BROKEN_TOOL_OUTPUT=output, BROKEN_TOOL_ENDING=ending)
    text, _ = runCaller(caller, os.path.join(HERE, "broken_tool.py"), 30, env=env)
    assert text == told


@pytest.mark.parametrize("caller", CALLERS)
def testMissingTool(tmp_path, caller):
    text, seconds = runCaller(caller, str(tmp_path / "pemberix-locate"), 30)
    assert text == FAILED
    assert seconds < 10

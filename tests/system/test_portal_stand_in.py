"""The tool against the scripted portal stand-in (portal_stand_in.py): misbehaviour and
timing of the desktop's Location portal that the real portal cannot be made to show on
demand. The tool runs in a fake Flatpak (portal_fixture.py), which sends it to the portal on
the private session bus; the private system bus has no GeoClue, so a tool that went there would
print code 1.
"""

import json
import re
import time

import pytest

from geoclue_fixture import FIX_LINE
from portal_fixture import startStandIn
from system_fixture import assertCode, runTool

# Scenario, and the line the tool must print, long before its deadline.
OUTCOMES = [
    ("fix-before-response", FIX_LINE),
    ("spoofed-sender", FIX_LINE),
    ("spoofed-session", FIX_LINE),
    ("spoofed-response", FIX_LINE),
    ("missing-accuracy", '{"code":2}'),
    ("latitude-string", '{"code":2}'),
    ("latitude-nan", '{"code":2}'),
    ("accuracy-infinite", '{"code":2}'),
    ("leaves", '{"code":2}'),
    ("response-2", '{"code":2}'),
    ("crashes-during-check", '{"code":2}'),
    ("other-handle", FIX_LINE),
]

DEADLINE = 30  # seconds, far beyond any of the outcomes above
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came
# A token becomes the last element of an object path, so it may hold only these.
TOKEN = re.compile(r"[A-Za-z0-9_]+")


def readRecord(path, complete):
    """The stand-in's record once `complete` holds for it: its bus monitor may note a call a
    moment after the run that made it has ended."""
    deadline = time.monotonic() + PROMPTLY
    while True:
        with open(path) as file:
            record = json.load(file)
        if complete(record) or time.monotonic() > deadline:
            return record
        time.sleep(0.02)


@pytest.mark.parametrize("scenario,line", OUTCOMES, ids=[scenario for scenario, _ in OUTCOMES])
def testOutcome(session, desktop, scenario, line):
    startStandIn(desktop, scenario)
    run = runTool(session, DEADLINE, prefix=desktop.sandbox())
    assert run.line == line
    assert run.seconds < PROMPTLY


def testWhatTheToolAsksFor(session, desktop):
    recordPath = startStandIn(desktop, "fix")
    for _ in range(2):
        assert runTool(session, DEADLINE, prefix=desktop.sandbox()).line == FIX_LINE
    record = readRecord(recordPath, lambda record: len(record["subscribed"]) == 2)
    calls = record["calls"]
    assert [call["method"] for call in calls] == ["CreateSession", "Start"] * 2, calls
    # The Response can follow Start's reply at once: the tool listens for it beforehand.
    assert record["subscribed"] == [True, True]
    tokens = []
    for create, start in zip(calls[0::2], calls[1::2]):
        options = create["options"]
        assert options["accuracy"] == ["u", 3]  # NEIGHBORHOOD, for 3 km
        assert options["distance-threshold"] == ["u", 0]
        assert options["time-threshold"] == ["u", 0]
        assert start["session"] == create["session"]
        assert start["parent_window"] == ""
        tokens += [options["session_handle_token"], start["options"]["handle_token"]]
    for signature, token in tokens:
        assert signature == "s" and TOKEN.fullmatch(token), tokens
    # Fresh for each session and each request: a token used before could name a path that
    # is still taken, and the portal would then answer on another one.
    assert len({token for _, token in tokens}) == len(tokens), tokens


# Where the tool runs, and whether the portal must serve it (else GeoClue, absent here: code 1).
# No environment variable sends the tool to the portal: GTK_USE_PORTAL=1 is set for whole
# sessions by some desktops, and on the host the portal keeps one grant for every program.
PLACES = [
    ("a snap's cgroup", lambda desktop: desktop.snap(), {}, True),
    ("the host with GTK_USE_PORTAL=1", lambda desktop: (), {"GTK_USE_PORTAL": "1"}, False),
]


@pytest.mark.parametrize("prefix,env,portal", [row[1:] for row in PLACES],
                         ids=[row[0] for row in PLACES])
def testWhichWayTheToolTakes(session, desktop, prefix, env, portal):
    startStandIn(desktop, "fix")
    run = runTool(session, DEADLINE, prefix=prefix(desktop), env=env)
    if portal:
        assert run.line == FIX_LINE
    else:
        assertCode(run, 1)
    assert run.seconds < PROMPTLY

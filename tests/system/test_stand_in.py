"""The tool against the scripted GeoClue stand-in (geoclue_stand_in.py): failures,
misbehaviour and timing of the service that the real daemon cannot be made to show on demand.
"""

import time

import pytest

from geoclue_fixture import FIX_LINE, readRecord, startStandIn
from build_config import config
from system_fixture import WRAPPER_ALLOWANCE, runTool

# Scenario, and the line the tool must print, long before its deadline.
OUTCOMES = [
    ("fix", FIX_LINE),
    ("fix-before-start-reply", FIX_LINE),
    ("spoofed-sender", FIX_LINE),
    ("spoofed-client", FIX_LINE),
    ("spoofed-owner-left", FIX_LINE),
    ("second-fix-held", FIX_LINE),
    ("first-fix-unreadable", FIX_LINE),
    ("start-failed", '{"code":2}'),
    ("start-denied", '{"code":1}'),
    ("stopped", '{"code":1}'),
    ("leaves", '{"code":2}'),
    ("crashes-with-a-call-pending", '{"code":2}'),
    ("missing-accuracy", '{"code":2}'),
    ("latitude-string", '{"code":2}'),
    ("latitude-nan", '{"code":2}'),
    ("accuracy-infinite", '{"code":2}'),
]

DEADLINE = 30  # seconds, far beyond any of the outcomes above
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came


@pytest.mark.parametrize("scenario,line", OUTCOMES, ids=[scenario for scenario, _ in OUTCOMES])
def testOutcome(session, scenario, line):
    startStandIn(session, scenario)
    run = runTool(session, DEADLINE)
    assert run.line == line
    assert run.seconds < PROMPTLY


def testClientIsConfiguredBeforeStart(session):
    recordPath = startStandIn(session, "fix")
    run = runTool(session, DEADLINE)
    assert run.line == FIX_LINE
    record = readRecord(recordPath)
    calls = record["calls"]
    assert calls[0] == "CreateClient", calls
    assert calls.index("Set DesktopId") < calls.index("Start"), calls
    assert calls.index("Set RequestedAccuracyLevel") < calls.index("Start"), calls
    assert record["DesktopId"] == config.desktop_id
    assert record["RequestedAccuracyLevel"] == 5  # NEIGHBORHOOD, for 3 km


def testBusGoingAway(session):
    # Started, nothing pending: only the connection's own end can tell the tool.
    recordPath = startStandIn(session, "started-without-fix")

    def busStopsOnceTheToolHasReadStartsReply(tool):
        deadline = time.monotonic() + PROMPTLY
        while "Start reply read" not in readRecord(recordPath)["calls"]:
            assert time.monotonic() < deadline and tool.poll() is None, "Start was never answered"
            time.sleep(0.02)
        session.stopBus()

    run = runTool(session, DEADLINE, meanwhile=busStopsOnceTheToolHasReadStartsReply)
    assert run.line == '{"code":2}'
    assert run.seconds < PROMPTLY


def testOnlyTheDeadlineEndsAnUnansweredCall(session):
    # sd-bus gives a call that names no limit of its own SYSTEMD_BUS_TIMEOUT seconds: with 1 s
    # there, a call that kept sd-bus's default would fail long before the deadline.
    startStandIn(session, "no-answer")
    run = runTool(session, 4, env={"SYSTEMD_BUS_TIMEOUT": "1"})
    assert run.line == '{"code":3}'
    assert 4 <= run.seconds < 4 + 3 + WRAPPER_ALLOWANCE

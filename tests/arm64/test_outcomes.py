"""The tool built for 64-bit ARM (the linux-arm64 preset), run under qemu-aarch64 against what
the system tests run this machine's own build against: a private system bus, the machine's real
GeoClue daemon and portal (Debian 12's), and the scripted stand-ins. A table of the main
outcomes; the system tests hold every case for the machine's build. qemu-aarch64 runs nothing
but aarch64 executables, so each run also shows that the tool under test is the arm64 build.

ctest runs it with PEMBERIX_BUILD_DIR naming the arm64 build tree (tests/arm64/CMakeLists.txt)."""

import contextlib

import pytest

from build_config import config
from geoclue_fixture import (DISALLOWED_APP, FIX_LINE, RealGeoClue, assertNearTheWebAnswer,
                             startStandIn)
from markers import needsRoot
from portal_fixture import GRANT, Desktop
from system_fixture import Daemons, runTool

# The arm64 libraries it loads come from multiarch, where the executable looks for them.
EMULATOR = ["qemu-aarch64"]
DEADLINE = 30  # seconds, far beyond any of the prompt outcomes
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came
TIME_LIMIT = 2  # seconds, for the outcome that only the time limit ends
# How much later than its limit an emulated run may end: qemu takes its time to start.
EMULATOR_ALLOWANCE = 3

# Refuses the tool's own requests to GeoClue, so that a position can only come from the portal.
DISALLOWED = DISALLOWED_APP.format(desktop_id=config.desktop_id)


# Each setup readies the session for one outcome, keeping what it opens on `stack`, and returns
# what goes before the tool on its command line.
def realGeoClue(extraConfig="", agent=True):
    def setup(session, stack):
        geoclue = RealGeoClue(session, Daemons())
        geoclue.start(extraConfig)
        if agent:
            geoclue.startAgent(maxAccuracyLevel=8)
        return []
    return setup


def standIn(scenario):
    def setup(session, stack):
        startStandIn(session, scenario)
        return []
    return setup


def nothing(session, stack):
    return []


def portalInAFakeFlatpak(session, stack):
    desktop = stack.enter_context(Desktop(session, Daemons()))
    desktop.start(dialog=GRANT, geoclueConfig=DISALLOWED)
    return desktop.sandbox()


# The setup, the run's time limit, and the line the tool must print: a string, a code, or None
# for the real GeoClue's answer from its web source. A real daemon needs root, as in the system
# tests of the real daemons.
OUTCOMES = [
    pytest.param(realGeoClue(), DEADLINE, None, marks=needsRoot, id="fix from the real GeoClue"),
    pytest.param(standIn("fix"), DEADLINE, FIX_LINE, id="fix from the stand-in, digit for digit"),
    pytest.param(realGeoClue(DISALLOWED), DEADLINE, 1, marks=needsRoot,
                 id="refused by GeoClue's configuration"),
    pytest.param(nothing, DEADLINE, 1, id="no location service"),
    pytest.param(realGeoClue(agent=False), TIME_LIMIT, 3, marks=needsRoot,
                 id="time limit, GeoClue without an agent"),
    pytest.param(standIn("leaves"), DEADLINE, 2, id="the service leaves during the run"),
    pytest.param(portalInAFakeFlatpak, DEADLINE, None, marks=needsRoot,
                 id="fix through the portal in a fake Flatpak"),
]


@pytest.mark.parametrize("setup,limit,expected", OUTCOMES)
def testOutcome(session, setup, limit, expected):
    with contextlib.ExitStack() as stack:
        run = runTool(session, limit, prefix=setup(session, stack) + EMULATOR)
    if expected is None:
        assertNearTheWebAnswer(run)
    elif isinstance(expected, int):
        assert run.record == {"code": expected}, run.line
    else:
        assert run.line == expected
    if limit == TIME_LIMIT:
        assert TIME_LIMIT <= run.seconds < TIME_LIMIT + 3 + EMULATOR_ALLOWANCE
    else:
        assert run.seconds < PROMPTLY

"""The tool against the real GeoClue daemon on a private bus.

Each test gets a fresh daemon (GeoClue caches fixes between clients) with its own
configuration, a loopback web location service as its only source, and, where the test
needs one, a test agent. GeoClue sees the tool and the agent as the same user, the one
running the tests (root), so the agent speaks for the tool.
"""

import math

import pytest

from build_config import config
from geoclue_fixture import (WEB_ACCURACY, WEB_LATITUDE, WEB_LONGITUDE, RealGeoClue,
                             needsRoot)
from system_fixture import WRAPPER_ALLOWANCE, assertCode, runTool

# GeoClue's privacy at NEIGHBORHOOD level, the tool's 3 km: it adds 3000 m to the accuracy
# and moves the point by a couple of kilometres.
PRIVACY_ACCURACY = 3000.0
PRIVACY_SHIFT_METRES = 5000.0

DISALLOWED_APP = """
[{desktop_id}]
allowed=false
system=false
users=
"""

pytestmark = needsRoot


@pytest.fixture
def geoclue(session):
    return RealGeoClue(session)


def distanceMetres(lat1, lon1, lat2, lon2):
    """Great-circle distance on a sphere of the Earth's mean radius."""
    phi1, phi2 = math.radians(lat1), math.radians(lat2)
    dphi = phi2 - phi1
    dlambda = math.radians(lon2 - lon1)
    a = math.sin(dphi / 2) ** 2 + math.cos(phi1) * math.cos(phi2) * math.sin(dlambda / 2) ** 2
    return 2 * 6371000 * math.asin(math.sqrt(a))


def assertNearTheWebAnswer(run):
    assert sorted(run.record) == ["accuracy", "latitude", "longitude"], run.line
    assert abs(run.record["accuracy"] - (WEB_ACCURACY + PRIVACY_ACCURACY)) <= 1, run.line
    shift = distanceMetres(WEB_LATITUDE, WEB_LONGITUDE,
                           run.record["latitude"], run.record["longitude"])
    assert shift < PRIVACY_SHIFT_METRES, run.line


def testLocationFromTheWebSource(session, geoclue):
    geoclue.start()
    geoclue.startAgent(maxAccuracyLevel=8)
    assertNearTheWebAnswer(runTool(session, 30))


def testStartedByTheBusOnDemand(session, geoclue):
    # As on a desktop where GeoClue has exited while idle: the tool's first call starts it, and
    # the desktop's agent registers again once GeoClue is back on the bus.
    session.makeActivatable(geoclue.command())

    def agentRegistersOnceGeoClueRuns(tool):
        session.waitForService(tool)
        geoclue.startAgent(maxAccuracyLevel=8)

    assertNearTheWebAnswer(runTool(session, 30, meanwhile=agentRegistersOnceGeoClueRuns))


@pytest.mark.parametrize("extraConfig,agentLevel", [
    ("", 0),
    (DISALLOWED_APP.format(desktop_id=config.desktop_id), 8),
], ids=["location switched off by the agent", "tool disallowed by configuration"])
def testRefusal(session, geoclue, extraConfig, agentLevel):
    geoclue.start(extraConfig)
    geoclue.startAgent(maxAccuracyLevel=agentLevel)
    run = runTool(session, 30)
    assertCode(run, 1)
    assert run.seconds < 10


def testNoAgentTimesOut(session, geoclue):
    # Without an agent GeoClue never answers CreateClient: only the deadline ends the run.
    geoclue.start()
    run = runTool(session, 2)
    assertCode(run, 3)
    assert 2 <= run.seconds < 2 + 3 + WRAPPER_ALLOWANCE

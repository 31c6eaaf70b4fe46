"""The tool against the real GeoClue daemon on a private bus.

Each test gets a fresh daemon (GeoClue caches fixes between clients) with its own
configuration, a loopback web location service as its only source, and, where the test
needs one, a test agent. GeoClue sees the tool and the agent as the same user, the one
running the tests (root), so the agent speaks for the tool.
"""

import pytest

from build_config import config
from geoclue_fixture import DISALLOWED_APP, RealGeoClue, assertNearTheWebAnswer
from markers import needsRoot
from system_fixture import WRAPPER_ALLOWANCE, assertCode, runTool

pytestmark = needsRoot


@pytest.fixture
def geoclue(session, daemons):
    return RealGeoClue(session, daemons)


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

"""The tool against the real GeoClue daemon on a private bus, 2.6, 2.7 and 2.8 (the `daemons`
fixture); against 2.8 the tool runs on that generation's C library and libsystemd too
(`daemons.tool`), the newest, under its own confinement.

Each test gets a fresh daemon (GeoClue caches fixes between clients) with its own
configuration, a loopback web location service as its source (with /etc/geolocation beside it
where a test gives one), and, where the test needs one, a test agent. GeoClue sees the tool and
the agent as the same user, the one running the tests (root), so the agent speaks for the tool.
"""

import pytest

from build_config import config
from geoclue_fixture import (DISALLOWED_APP, PRIVACY_SHIFT_METRES, RealGeoClue,
                             assertNearTheWebAnswer, distanceMetres)
from markers import needsRoot
from system_fixture import WRAPPER_ALLOWANCE, assertCode, runTool

pytestmark = needsRoot


@pytest.fixture
def geoclue(session, daemons):
    return RealGeoClue(session, daemons)


def testLocationFromTheWebSource(session, geoclue, daemons):
    geoclue.start()
    geoclue.startAgent(maxAccuracyLevel=8)
    assertNearTheWebAnswer(runTool(session, 30, prefix=daemons.tool), daemons.generation)


def testStartedByTheBusOnDemand(session, geoclue, daemons):
    # As on a desktop where GeoClue has exited while idle: the tool's first call starts it, and
    # the desktop's agent registers again once GeoClue is back on the bus.
    session.makeActivatable(geoclue.command())

    def agentRegistersOnceGeoClueRuns(tool):
        session.waitForService(tool)
        geoclue.startAgent(maxAccuracyLevel=8)

    assertNearTheWebAnswer(runTool(session, 30, meanwhile=agentRegistersOnceGeoClueRuns,
                                   prefix=daemons.tool), daemons.generation)


@pytest.mark.parametrize("extraConfig,agentLevel", [
    ("", 0),
    (DISALLOWED_APP.format(desktop_id=config.desktop_id), 8),
], ids=["location switched off by the agent", "tool disallowed by configuration"])
def testRefusal(session, geoclue, daemons, extraConfig, agentLevel):
    geoclue.start(extraConfig)
    geoclue.startAgent(maxAccuracyLevel=agentLevel)
    run = runTool(session, 30, prefix=daemons.tool)
    assertCode(run, 1)
    assert run.seconds < 10


def testNoAgentTimesOut(session, geoclue, daemons):
    # Without an agent GeoClue never answers CreateClient: only the deadline ends the run.
    geoclue.start()
    run = runTool(session, 2, prefix=daemons.tool)
    assertCode(run, 3)
    assert 2 <= run.seconds < 2 + 3 + WRAPPER_ALLOWANCE


# /etc/geolocation, where an administrator writes the position of a computer that does not move:
# somewhere in Sydney, far from the web source's answer.
STATIC_LATITUDE = -33.8568
STATIC_LONGITUDE = 151.2153
GEOLOCATION = "{latitude}\n{longitude}\n0\n{accuracy}\n"  # the last two: altitude, accuracy


@pytest.mark.parametrize("accuracy", [10.0, 20000.0],
                         ids=["finer than the web source", "coarser than the web source"])
def testStaticLocation(session, geoclue, daemons, accuracy):
    if daemons.generation == "forky":
        # Its main thread, making the static source's GFile, starts GIO's VFS and waits for a
        # lock of GIO's module loading, which a worker thread holds while the web source's proxy
        # resolver (GSettings, dconf) waits for that VFS: it never takes its name on the bus.
        pytest.xfail("GeoClue 2.8.2 on GLib 2.90.1 deadlocks as it starts with its static "
                     "source on")
    # GeoClue's static source (from 2.7) serves the file at once, and GeoClue passes the web
    # source's answer on only when it is finer: when it is, it comes some milliseconds after the
    # static one, and the tool reports the first it reads. GeoClue 2.6 has no static source.
    geoclue.start(geolocation=GEOLOCATION.format(latitude=STATIC_LATITUDE,
                                                 longitude=STATIC_LONGITUDE, accuracy=accuracy))
    geoclue.startAgent(maxAccuracyLevel=8)
    run = runTool(session, 30, prefix=daemons.tool)
    if daemons.generation == "debian12":
        assertNearTheWebAnswer(run)
        return
    assert sorted(run.record) == ["accuracy", "latitude", "longitude"], run.line
    assert distanceMetres(STATIC_LATITUDE, STATIC_LONGITUDE, run.record["latitude"],
                          run.record["longitude"]) < PRIVACY_SHIFT_METRES, run.line
    # GeoClue's privacy adds to the accuracy.
    assert run.record["accuracy"] > accuracy, run.line

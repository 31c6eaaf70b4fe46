"""The opt-in trace (PEMBERIX_LOCATE_DEBUG=1): it tells a person why a run ended as it did,
and never where the computer is."""

import pytest

from geoclue_fixture import FIX_LINE, RealGeoClue, startStandIn
from markers import needsRoot
from portal_fixture import startStandIn as startPortalStandIn
from system_fixture import assertCode, runTool


@needsRoot
def testTraceTellsWhyGeoClueRefused(session, daemons):
    geoclue = RealGeoClue(session, daemons)
    geoclue.start()
    geoclue.startAgent(maxAccuracyLevel=0)
    run = runTool(session, 30, trace=True)
    assertCode(run, 1)
    assert "connected to the system bus at unix:path=%s" % session.socket in run.trace, run.trace
    assert "org.freedesktop.DBus.Error.AccessDenied: Geolocation disabled for UID" in run.trace, \
        run.trace
    assert 'result: {"code":1}' in run.trace, run.trace


def geoClueFix(session, desktop):
    startStandIn(session, "fix")
    return {}, "outside any sandbox: asking GeoClue"


def portalFix(session, desktop):
    startPortalStandIn(desktop, "fix")
    return {"prefix": desktop.sandbox()}, "inside a Flatpak: asking the desktop's Location portal"


@pytest.mark.parametrize("serveFix", [geoClueFix, portalFix], ids=["GeoClue", "portal"])
def testTraceNeverCarriesThePosition(session, desktop, serveFix):
    options, way = serveFix(session, desktop)
    run = runTool(session, 30, trace=True, **options)
    assert run.line == FIX_LINE
    assert way in run.trace, run.trace
    assert "result: a position" in run.trace, run.trace
    for value in (run.record["latitude"], run.record["longitude"]):
        # The coordinates as printed, and rounded as a person might write them. (The trace's
        # times have one decimal, so they cannot pass for these.)
        for text in {repr(value), "%.4f" % value, "%.2f" % value}:
            assert text not in run.trace, (text, run.trace)

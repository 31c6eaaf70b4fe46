"""The tool where there is no GeoClue to ask, and where nobody reads its answer."""

import os

import pytest

from system_fixture import assertCode, runTool

DEADLINE = 30  # seconds, far beyond an answer given at once
PROMPTLY = 10


@pytest.mark.parametrize("noBus", [False, True], ids=["bus without GeoClue", "no bus at all"])
def testLocationServicesOff(session, noBus):
    address = "unix:path=" + session.path("no_such_socket") if noBus else None
    run = runTool(session, DEADLINE, address=address)
    assertCode(run, 1)
    assert run.seconds < PROMPTLY


def testClosedStandardOutput(session):
    # The reader has gone away: the write fails, but the exit status and standard error must
    # not tell of it.
    readEnd, writeEnd = os.pipe()
    os.close(readEnd)
    try:
        runTool(session, DEADLINE, stdout=writeEnd)
    finally:
        os.close(writeEnd)
